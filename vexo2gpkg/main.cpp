// main.cpp - start of vexo2gpkg: parses the command line and runs the conversion.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "vexo2gpkg/adapter.h"
#include "vexo2gpkg/vexo2gpkg.h"

namespace {

// One-line syntax, printed after every usage error and at the top of --help.
const char kUsage[] = "vexo2gpkg [-C DIR] [SHEETLIST] [-o FILE.gpkg] [--db DIR] [--refs FILE] [--datum ETRS89|ED50] [-q]";

const char kHelp[] =
    "Writes a job (sheet list, element files, dBase tables, error markers) as one\n"
    "GeoPackage that QGIS opens styled, with blocks and parcels rebuilt as polygons\n"
    "and checked.\n"
    "\n"
    "  -C DIR           change into DIR first; every name below is relative to it\n"
    "  SHEETLIST        the sheet list (default: TREN)\n"
    "  -o FILE.gpkg     the GeoPackage (default: the sheet list's name with its\n"
    "                   extension replaced by .gpkg, TREN -> TREN.gpkg); written\n"
    "                   beside and renamed over the old file at the end\n"
    "  --db DIR         database directory with CATDBS.DBF (default: the current\n"
    "                   directory)\n"
    "  --refs FILE      references file (default: REFCAT.TXT; optional)\n"
    "  --datum D        ETRS89 (default; EPSG 25828-25831) or ED50 (EPSG 23028-23031),\n"
    "                   the UTM zone being the header's huso\n"
    "  -q, --quiet      no progress and no summary\n"
    "  --help, --version\n"
    "\n"
    "Reads: the sheet list, CATASTRO.TAB, each sheet's element file (.bin) and its\n"
    "error-marker files (.T, .S) with the logs T.err and S.err, CATDBS.DBF and the\n"
    "tables it lists. Layers: hojas, lineas, puntos, textos, otros, rotulos, marcas,\n"
    "manzanas, parcelas, poligonos, parcelas_rusticas, topologia, and the QGIS\n"
    "styles in layer_styles.\n"
    "\n"
    "Every problem met on the way is said on standard error; the GeoPackage is\n"
    "still written with what could be read.\n"
    "\n"
    "Exit status: 0 written, 1 not written (the old file is left as it was),\n"
    "2 usage error.\n"
    "\n"
    "Example: vexo2gpkg -C samples/job TREN -o /tmp/TREN.gpkg\n";

// Reports a command-line mistake on standard error with the usage line and returns 2, the
// usage-error status, which main returns as it is.
int usage_error(const std::string& what) {
    std::fprintf(stderr, "vexo2gpkg: %s\nusage: %s\nTry 'vexo2gpkg --help'.\n", what.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    v2g::Options o;
    std::string dir, datum = "ETRS89";
    bool have_dir = false, have_list = false, db_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Reads the value of a long option given as "--name VALUE" (the next argument; false when
        // none follows) or as "--name=VALUE" (the text after the "="): for "--db=/x" the cut
        // starts at the length of "--db" plus one, giving "/x".
        auto value = [&](const char* name, std::string& out) {
            std::string n = std::string("--") + name;
            if (a == n || a == "-o") {
                if (i + 1 >= argc) return false;
                out = argv[++i];
                return true;
            }
            out = a.substr(n.size() + 1);
            return true;
        };
        // --help and --version print to standard output and end with status 0 at once, so the
        // arguments after them are not parsed.
        if (a == "--help" || a == "-h") {
            std::printf("usage: %s\n\n%s", kUsage, kHelp);
            return 0;
        }
        if (a == "--version") {
            std::printf("vexo2gpkg %s\n", CADASTRO_VERSION);
            return 0;
        }
        if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a == "-C" || (a.rfind("-C", 0) == 0 && a.size() > 2)) {
            if (a.size() > 2) dir = a.substr(2);
            else if (i + 1 < argc) dir = argv[++i];
            else return usage_error("-C needs a directory");
            have_dir = true;
        } else if (a == "-o") {
            if (i + 1 >= argc) return usage_error("-o needs a file name");
            o.output = argv[++i];
        } else if (a == "--db" || a.rfind("--db=", 0) == 0) {
            if (!value("db", o.db_dir)) return usage_error("--db needs a directory");
            db_given = true;
        } else if (a == "--refs" || a.rfind("--refs=", 0) == 0) {
            if (!value("refs", o.refs)) return usage_error("--refs needs a file name");
            o.refs_given = true;
        } else if (a == "--datum" || a.rfind("--datum=", 0) == 0) {
            if (!value("datum", datum)) return usage_error("--datum needs ETRS89 or ED50");
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '" + a + "'");
        } else if (!have_list) {
            o.sheet_list = a;
            have_list = true;
        } else {
            return usage_error("too many arguments");
        }
    }
    // Only all upper or all lower case is accepted, so "Etrs89" is rejected.
    if (datum == "ETRS89" || datum == "etrs89") o.datum = v2g::Datum::Etrs89;
    else if (datum == "ED50" || datum == "ed50") o.datum = v2g::Datum::Ed50;
    else return usage_error("--datum must be ETRS89 or ED50, not '" + datum + "'");
    // "--db=" with nothing after the "=" leaves an empty directory, which is taken as the current
    // one.
    if (db_given && o.db_dir.empty()) o.db_dir = ".";
    // Runs before any file is opened, so every name, relative or given on the command line, is
    // resolved inside DIR; a failure ends with status 1, not 2.
    if (have_dir && ::chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "vexo2gpkg: -C %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    // Progress is shown only when standard error is a terminal and -q was not given.
    o.progress = !o.quiet && ::isatty(2);
    o.stop = v2g::install_cancel();
    v2g::Summary summary;
    v2g::RunResult r = v2g::run_vexo2gpkg(o, stderr, summary);
    // Any result other than Written ends with status 1 and no summary; without -o the summary
    // names default_output of the sheet list (TREN gives TREN.gpkg).
    if (r != v2g::RunResult::Written) return 1;
    if (!o.quiet) v2g::print_summary(summary, o.output.empty() ? v2g::default_output(o.sheet_list) : o.output, stderr);
    return 0;
}
