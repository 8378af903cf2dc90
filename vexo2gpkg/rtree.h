// rtree.h - the GeoPackage's spatial indexes, built in one pass once every
// feature is written, instead of one R*tree insertion per feature.
#pragma once

#include <string>
#include <vector>

namespace v2g {

/// Adds to the GeoPackage at `path` (closed by GDAL, its layers created
/// without spatial index) the spatial index of each table in `tables`
/// (geometry column "geom", key "fid") as GDAL makes it: the R*tree virtual
/// table, its six triggers and its gpkg_extensions row. The tree is packed
/// from the rows in fid order, a node at a time, in memory bounded by the
/// tree's height. False with `error` set when it cannot be done.
bool build_spatial_indexes(const std::string& path, const std::vector<std::string>& tables, std::string& error);

}  // namespace v2g
