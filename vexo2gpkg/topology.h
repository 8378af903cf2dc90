// topology.h - blocks, parcels and rural polygons rebuilt from a sheet's
// boundary lines, their labels, and the problems a receiving office rejects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OGRPolygon;

namespace v2g {

/// Polygon kinds: which boundary lines close them and which label names them.
enum PolygonKind { kManzana, kParcela, kPoligono, kParcelaRustica, kPolygonKinds };

struct PolygonKindInfo {
    const char* layer;        ///< GeoPackage layer
    const char* name;         ///< Spanish name in messages
    int label_group, label_subgroup, label_class;
};
extern const PolygonKindInfo kPolygonKindInfo[kPolygonKinds];

/// Bit mask of the polygon kinds that a line code bounds (0: not a boundary).
unsigned boundary_kinds(int group, int subgroup);
/// The polygon kind a label code names, or -1.
int label_kind(int group, int subgroup, int cls);

struct XY {
    std::int32_t x, y;  ///< centimetres
};

struct BoundaryLine {
    long orden;
    unsigned kinds;
    char code[8];
    std::vector<XY> pts;
};

struct Label {
    long orden;
    int kind;
    XY at;
    std::string text;  ///< UTF-8, trimmed
};

enum ProblemType { kSinRotulo, kRotulosRepetidos, kRotuloFuera, kExtremoSuelto, kCruceSinVertice, kFueraDeHoja, kProblemTypes };
extern const char* const kProblemTypeName[kProblemTypes];

struct Problem {
    ProblemType type;
    double x, y;  ///< metres
    std::string message;
};

struct BuiltPolygon {
    int kind;
    std::unique_ptr<OGRPolygon> polygon;  ///< metres
    std::vector<const Label*> labels;
};

/// What one sheet gives the topology: its boundary lines and surface labels,
/// and for 1:1000 jobs its window (centimetres).
struct SheetTopology {
    std::vector<BoundaryLine> lines;
    std::vector<Label> labels;
    bool has_window = false;
    std::int64_t wx0 = 0, wy0 = 0, wx1 = 0, wy1 = 0;
    void clear() {
        lines.clear();
        labels.clear();
        has_window = false;
    }
};

/// Builds the polygons of every kind from the sheet's lines, joins labels to
/// them and finds the problems. `polygon` and `problem` receive the results.
/// False when the geometry engine is missing (nothing is built).
bool build_sheet_topology(const SheetTopology& sheet, const std::function<void(BuiltPolygon&)>& polygon,
                          const std::function<void(const Problem&)>& problem);

}  // namespace v2g
