// main.cpp - start of gpkg2vexo: parses the command line and runs the conversion.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "gpkg2vexo/adapter.h"
#include "gpkg2vexo/gpkg2vexo.h"

namespace {

const char kUsage[] = "gpkg2vexo [-C DIR] FILE.gpkg [--check] [-q]";

const char kHelp[] =
    "Writes the element files of a job back from the GeoPackage that vexo2gpkg\n"
    "wrote, after it was edited in QGIS (or with GDAL's tools).\n"
    "\n"
    "  -C DIR       change into DIR first; the element files are written there\n"
    "  FILE.gpkg    the GeoPackage (layers hojas, lineas, puntos, textos, otros)\n"
    "  --check      only list what would be refused; write nothing\n"
    "  -q, --quiet  no progress and no summary\n"
    "  --help, --version\n"
    "\n"
    "For every sheet of the layer hojas, its element file (hoja + .bin) is written\n"
    "beside and moved into place at the end. A feature as vexo2gpkg wrote it gives\n"
    "back the very bytes of its element; an edited one is written again (repeated\n"
    "points dropped, extent recomputed, new date and time for lines, the text box\n"
    "from height and angle); elements go in the order of the field orden; a new\n"
    "feature (orden empty) goes to the end of the sheet its field hoja names or,\n"
    "when that is empty, of the sheet whose window holds it; a deleted feature\n"
    "disappears. Heights (metres) and angles (degrees) are rounded to whole\n"
    "centimetres and hundredths. Codes are checked against CATASTRO.TAB of the\n"
    "directory (or the built-in list).\n"
    "\n"
    "An edited or new feature is refused when its code is not in the code table,\n"
    "a line has more than 15000 points or more than 255 references, a text has\n"
    "characters that code page 850 lacks, its geometry is of the wrong type for\n"
    "its layer, or it lies outside every sheet. Every refusal is listed (layer,\n"
    "feature id, what to fix) and then no element file is written at all.\n"
    "\n"
    "Exit status: 0 written (or nothing to refuse with --check), 1 refused or not\n"
    "written (every element file left as it was), 2 usage error.\n"
    "\n"
    "Example: gpkg2vexo -C trabajo TREN.gpkg --check\n";

int usage_error(const std::string& what) {
    std::fprintf(stderr, "gpkg2vexo: %s\nusage: %s\nTry 'gpkg2vexo --help'.\n", what.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    g2v::Options o;
    std::string dir;
    bool have_dir = false, have_file = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("usage: %s\n\n%s", kUsage, kHelp);
            return 0;
        }
        if (a == "--version") {
            std::printf("gpkg2vexo %s\n", CADASTRO_VERSION);
            return 0;
        }
        if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a == "--check") {
            o.check = true;
        } else if (a == "-C" || (a.rfind("-C", 0) == 0 && a.size() > 2)) {
            if (a.size() > 2) dir = a.substr(2);
            else if (i + 1 < argc) dir = argv[++i];
            else return usage_error("-C needs a directory");
            have_dir = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error("unknown option '" + a + "'");
        } else if (!have_file) {
            o.gpkg = a;
            have_file = true;
        } else {
            return usage_error("too many arguments");
        }
    }
    if (!have_file) return usage_error("the GeoPackage is missing");
    if (have_dir && ::chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "gpkg2vexo: -C %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    o.progress = !o.quiet && ::isatty(2);
    o.stop = g2v::install_cancel();
    g2v::Summary summary;
    g2v::RunResult r = g2v::run_gpkg2vexo(o, stderr, summary);
    if (!o.quiet) g2v::print_summary(summary, r, stderr);
    return r == g2v::RunResult::Written || r == g2v::RunResult::Checked ? 0 : 1;
}
