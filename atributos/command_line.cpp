// command_line.cpp - the command line of atributos.
#include "atributos/command_line.h"

namespace cad {

namespace {

// The parts of the help that are the program's own.
const HelpText kHelp = {
    "atributos [-C DIR] [-q] [--gui] [ATRIBUTOS [CALLES]]",
    "Completa el fichero de atributos que escribe tramos con los nombres de\n"
    "calle de un fichero de calles, y lo deja en registros de 80 caracteres.\n",
    "Fichero de Atributos",
    "  ATRIBUTOS           el fichero de atributos. Por defecto: A.\n"
    "  CALLES              el fichero de calles. Por defecto: CALLES.\n",
    "",
    "  ATRIBUTOS           tal como lo escribe tramos.\n"
    "  CALLES              una calle por línea: código, texto corto, texto largo.\n",
    "Ficheros escritos:\n"
    "  ATRIBUTOS           reescrito a través de tempo.$$$ en el mismo directorio.\n",
    nullptr,
    nullptr,
    "registros\n"
    "escritos.",
    "atributos -C /datos/villanueva A CALLES",
};

}  // namespace

CliProgram atributos_command_line(AtributosOptions& options) {
    CliProgram p;
    p.spec = {"atributos", kHelp.usage, 2, {}, help_text(kHelp)};
    p.complete = [&options](const CliArgs& args) {
        if (args.positional.size() > 0) options.attributes = args.positional[0];
        if (args.positional.size() > 1) options.streets = args.positional[1];
        return -1;
    };
    p.run = [&options](Hooks& hooks) { return atributos_run(hooks, options); };
    p.outputs = [&options] { return std::vector<RunOutput>{{options.attributes, RunOutput::Records}}; };
    return p;
}

}  // namespace cad
