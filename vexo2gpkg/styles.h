// styles.h - the QGIS layer styles (QML) that vexo2gpkg stores with its layers.
#pragma once

#include <bitset>
#include <string>

namespace v2g {

/// Groups of the line codes met in the job (0-99), for the line colours.
using GroupSet = std::bitset<100>;

/// The QML of each styled layer; empty for a layer without a style.
std::string style_qml(const std::string& layer, const GroupSet& line_groups);

/// Colour of a line group as "r,g,b,255".
std::string group_colour(int group);

}  // namespace v2g
