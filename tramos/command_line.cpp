// command_line.cpp - the command line of tramos.
#include "tramos/command_line.h"

#include <memory>

namespace cad {

namespace {

// The parts of the help that are the program's own.
const HelpText kHelp = {
    "tramos [-C DIR] [-q] [--gui] [HOJAS] [--size MB] [--codes LISTA]",
    "Escribe el fichero de intercambio de tramos, en volúmenes T.1, T.2, ...,\n"
    "y el fichero de atributos A de un trabajo.\n",
    "Fichero de Tramos",
    "  HOJAS               la lista de hojas (fichero DbVexo). Por defecto: TREN.\n",
    "  --size MB           tamaño de un volumen en megabytes (campo \"Tamaño en\n"
    "                      Mb\"); un número entero. Por defecto: 500.\n"
    "  --codes LISTA       códigos de entidad lineal, separados por comas, que\n"
    "                      deben llevar atributo de calle; --codes= no elige\n"
    "                      ninguno; un código fuera de la lista es un error de uso.\n"
    "                      Por defecto: los dieciséis.\n",
    nullptr,  // the files every export reads, and more below
    "Ficheros escritos (de nuevo en cada ejecución):\n"
    "  T.1, T.2, ...       los volúmenes del fichero de tramos.\n"
    "  A                   el fichero de atributos (para atributos).\n"
    "  T.err               el registro de errores, en la página de códigos 850.\n"
    "  HOJA.T              las marcas de error de cada hoja.\n",
    "T.err y en HOJA.T",
    "un nombre de hoja sin origen, ",
    "registros\n"
    "escritos y líneas con problemas de T.err.",
    "tramos -C /datos/villanueva TREN --size 650 --codes 030102,030202",
};

}  // namespace

CliProgram tramos_command_line(TramosOptions& options) {
    struct Codes {
        std::string text;
        bool given = false;
    };
    auto codes = std::make_shared<Codes>();
    CliProgram p;
    p.spec = {"tramos", kHelp.usage,
              1,
              {{"size", true, &options.size_text}, {"codes", true, &codes->text, nullptr, &codes->given}},
              help_with_reads(kHelp, kExportReadsHelp)};
    p.complete = [&options, codes, spec = p.spec](const CliArgs& args) {
        if (!args.positional.empty()) options.sheet_list = args.positional[0];
        long size = 0;
        if (!parse_whole_number(options.size_text, size))
            return usage_error(spec, "--size '" + options.size_text + "' is not a whole number of megabytes");
        std::string bad;
        if (codes->given && !parse_code_selection(codes->text, options.codes, bad))
            return usage_error(spec, "'" + bad + "' is not in the linear-entity code list");
        return -1;
    };
    p.run = [&options](Hooks& hooks) { return tramos_run(hooks, options); };
    // The volumes T.1, T.2, ... that are there, and one more.
    p.outputs = [] {
        std::vector<RunOutput> files;
        for (int n = 1;; ++n) {
            std::string name = "T." + std::to_string(n);
            files.push_back({name, RunOutput::Records});
            if (!open_failure_reason(name).empty()) break;
        }
        files.push_back({"A", RunOutput::Lines});
        files.push_back({"T.err", RunOutput::Log});
        return files;
    };
    p.sheets = [&options] { return count_sheet_lines(options.sheet_list); };
    return p;
}

}  // namespace cad
