// vexo2gpkg.h - a job (sheet list, element files, tables, error markers) as
// one styled GeoPackage, with blocks and parcels rebuilt and checked.
#pragma once

#include <csignal>
#include <cstdio>
#include <map>
#include <string>

namespace v2g {

enum class Datum { Etrs89, Ed50 };

struct Options {
    std::string sheet_list = "TREN";
    std::string output;             ///< empty: the sheet list's name with ".gpkg"
    std::string db_dir = ".";       ///< CATDBS.DBF and the attribute tables
    std::string refs = "REFCAT.TXT";
    bool refs_given = false;        ///< a missing references file is said only when asked for
    Datum datum = Datum::Etrs89;
    bool quiet = false;             ///< no progress and no summary
    bool progress = false;          ///< show progress (standard error is a terminal)
    volatile std::sig_atomic_t* stop = nullptr;  ///< cleared by Ctrl-C; null: never
};

/// Default output name: the sheet list's extension replaced by ".gpkg".
std::string default_output(const std::string& sheet_list);

/// Counts of a finished run.
struct Summary {
    std::map<std::string, long> features;  ///< by layer
    long problems[6] = {};                 ///< topology problems by kind
    long said = 0;                         ///< problems said on standard error
};

enum class RunResult { Written, Failed, Cancelled };

/// Writes the GeoPackage of the job; problems go to `err` (UTF-8, one per line).
RunResult run_vexo2gpkg(const Options& o, std::FILE* err, Summary& summary);

/// The summary lines: features per layer, topology problems per kind.
void print_summary(const Summary& s, const std::string& output, std::FILE* err);

}  // namespace v2g
