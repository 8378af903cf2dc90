// main.cpp - start of gpkg2vexo: parses the command line and runs the conversion.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "gpkg2vexo/adapter.h"
#include "gpkg2vexo/gpkg2vexo.h"

namespace {

const char kUsage[] = "gpkg2vexo [-C DIR] [-q] [--check] FICHERO.gpkg";

const char kHelp[] =
    "Escribe de nuevo los ficheros de elementos de un trabajo a partir del\n"
    "GeoPackage que escribi\u00F3 vexo2gpkg, despu\u00E9s de editarlo en QGIS (o con las\n"
    "herramientas de GDAL). S\u00F3lo lee el GeoPackage y la tabla de c\u00F3digos: los\n"
    "ficheros de elementos anteriores no hacen falta.\n"
    "\n"
    "Un elemento que sigue como lo escribi\u00F3 vexo2gpkg devuelve los mismos bytes;\n"
    "uno editado se escribe de nuevo (sin puntos iguales seguidos, con la extensi\u00F3n\n"
    "recalculada, fecha y hora nuevas en las l\u00EDneas y la caja del texto seg\u00FAn su\n"
    "altura y \u00E1ngulo). Los elementos van en el orden del campo orden; uno nuevo\n"
    "(orden vac\u00EDo) va al final de la hoja que dice su campo hoja o, si est\u00E1 vac\u00EDo,\n"
    "de la hoja en cuya ventana cae; uno borrado desaparece. Alturas (metros) y\n"
    "\u00E1ngulos (grados) se redondean a cent\u00EDmetros y cent\u00E9simas.\n"
    "\n"
    "Se rechaza un elemento editado o nuevo cuyo c\u00F3digo no est\u00E1 en la tabla de\n"
    "c\u00F3digos, una l\u00EDnea de m\u00E1s de 15000 puntos o de m\u00E1s de 255 referencias, un\n"
    "texto con caracteres que la p\u00E1gina de c\u00F3digos 850 no tiene, una geometr\u00EDa de\n"
    "otra clase que la de su capa o un elemento fuera de todas las hojas. Cada\n"
    "rechazo se lista (capa, elemento, qu\u00E9 corregir) y entonces no se escribe\n"
    "ning\u00FAn fichero de elementos.\n"
    "\n"
    "Lee y escribe en el directorio actual (despu\u00E9s de -C).\n"
    "\n"
    "Argumentos:\n"
    "  FICHERO.gpkg        el GeoPackage de vexo2gpkg (capas hojas, lineas, puntos,\n"
    "                      textos y otros). Obligatorio.\n"
    "\n"
    "Opciones:\n"
    "  --check             s\u00F3lo lista lo que se rechazar\u00EDa; no escribe nada.\n"
    "                      Por defecto: se escriben los ficheros de elementos.\n"
    "  -C DIR              entra en DIR antes de nada (como make -C); los ficheros\n"
    "                      de elementos se escriben all\u00ED.\n"
    "                      Por defecto: el directorio actual.\n"
    "  -q, --quiet         no muestra el progreso en un terminal ni el resumen del\n"
    "                      final. Por defecto: se muestran (el progreso s\u00F3lo si la\n"
    "                      salida de errores es un terminal).\n"
    "  --help              muestra esta ayuda y termina.\n"
    "  --version           muestra la versi\u00F3n y termina.\n"
    "\n"
    "Ficheros le\u00EDdos:\n"
    "  FICHERO.gpkg        el GeoPackage.\n"
    "  CATASTRO.TAB        la tabla de c\u00F3digos (sin ella, los c\u00F3digos por defecto).\n"
    "\n"
    "Ficheros escritos:\n"
    "  HOJA.bin            el fichero de elementos de cada hoja de la capa hojas;\n"
    "                      se escribe al lado y se pone en su sitio al final, s\u00F3lo\n"
    "                      si no hay nada que rechazar.\n"
    "\n"
    "Estado de salida:\n"
    "  0  ficheros de elementos escritos (con --check: nada que rechazar).\n"
    "  1  nada escrito: elementos rechazados, un fichero que no se puede leer o\n"
    "     escribir, o Ctrl-C; todos los ficheros de elementos quedan como estaban.\n"
    "  2  error de uso (opci\u00F3n desconocida, falta el GeoPackage, demasiados\n"
    "     argumentos).\n"
    "\n"
    "Al final, salvo con -q, un resumen en la salida de errores: por hoja, los\n"
    "elementos conservados, rehechos, a\u00F1adidos y borrados.\n"
    "\n"
    "Ejemplo:\n"
    "  gpkg2vexo -C /datos/villanueva TREN.gpkg --check\n";

int usage_error(const std::string& what) {
    std::fprintf(stderr, "gpkg2vexo: %s\nusage: %s\nTry 'gpkg2vexo --help'.\n", what.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    g2v::Options o;
    std::string dir;
    bool have_dir = false, have_file = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("Uso: %s\n\n%s", kUsage, kHelp);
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
