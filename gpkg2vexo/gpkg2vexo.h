// gpkg2vexo.h - a GeoPackage written by vexo2gpkg, perhaps edited in QGIS,
// back into the job's element files: untouched features give back the very
// bytes of their elements, edited and new ones are written by the element
// writer's rules, and nothing is written when any feature has to be refused.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace g2v {

struct Options {
    std::string gpkg;          ///< the GeoPackage
    bool check = false;        ///< list the refusals, write nothing
    bool quiet = false;        ///< no summary
    bool progress = false;     ///< the sheet being written, on a terminal
    volatile std::sig_atomic_t* stop = nullptr;  ///< cleared by Ctrl-C; null: never
};

/// What became of one sheet's elements.
struct SheetCounts {
    std::string file;  ///< element-file name
    long kept = 0;     ///< untouched: their bytes as they were
    long rebuilt = 0;  ///< edited: written again by the writer's rules
    long added = 0;    ///< new features
    long deleted = 0;  ///< elements of the file that are no longer there
};

struct Summary {
    std::vector<SheetCounts> sheets;
    long refusals = 0;
};

enum class RunResult {
    Written,    ///< every element file replaced
    Checked,    ///< --check found nothing to refuse
    Refused,    ///< features refused; nothing written
    Failed,     ///< the GeoPackage or an element file could not be read or written; nothing written
    Cancelled,  ///< Ctrl-C; nothing written
};

/// Runs in the current directory; refusals and problems go to `err` (UTF-8).
RunResult run_gpkg2vexo(const Options& o, std::FILE* err, Summary& summary);

/// Per sheet: elements kept, rebuilt, added, deleted.
void print_summary(const Summary& s, RunResult r, std::FILE* err);

}  // namespace g2v
