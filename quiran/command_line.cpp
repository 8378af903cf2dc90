// command_line.cpp - the command line of QUIRAN.
#include "quiran/command_line.h"

#include <memory>

namespace cad {

namespace {

// The parts of the help that are the program's own.
const HelpText kHelp = {
    "QUIRAN [-C DIR] [-q] [--gui] [FICHERO] [--table NOMBRE] [--db DIR]\n"
    "              [--record-length L] [--yes]",
    "Traduce un fichero de intercambio de tramos, superficies, puntos o textos a\n"
    "ficheros de elementos, uno por hoja, y añade los registros de parcela de un\n"
    "fichero de superficies a la tabla activa. Muestra en la salida estándar los\n"
    "datos de la cabecera, las hojas y el cuadro final \"Fin del proceso\".\n",
    "Traducción de Catastro a Vexo",
    "  FICHERO             el fichero de catastro. Por defecto: ninguno.\n",
    "  --table NOMBRE      la tabla activa, que recibe los registros de parcela.\n"
    "                      Por defecto: TAB.\n"
    "  --db DIR            directorio de las bases de datos (CATDBS.DBF y la tabla\n"
    "                      activa); --db= deja el campo vacío.\n"
    "                      Por defecto: el directorio actual.\n"
    "  --record-length L   caracteres por registro; un número entero (-1 es 80;\n"
    "                      81 para registros con fin de línea). Por defecto: 80.\n"
    "  --yes               responde sí a \"CONTINUAR ?\" sin preguntar, en un\n"
    "                      terminal o no. Sin --yes se pregunta en un terminal\n"
    "                      (sí es s, S, y o Y); sin terminal la respuesta es no.\n",
    "  FICHERO             el fichero de intercambio (T, S, P o X).\n"
    "  QUIRAN.TAB          la tabla de traducción de símbolos.\n"
    "  DIR/CATDBS.DBF      el catálogo de tablas; DIR/NOMBRE.DBF, la tabla activa.\n",
    "Ficheros escritos:\n"
    "  HOJA.T, HOJA.S, HOJA.P, HOJA.X\n"
    "                      un fichero de elementos por hoja.\n"
    "  QUIRAN.ERR          el registro de errores, en la página de códigos 850.\n"
    "  DIR/NOMBRE.DBF      registros de parcela añadidos (fichero S).\n",
    "QUIRAN.ERR",
    "falta el catálogo o la tabla, una respuesta no, ",
    "líneas con\n"
    "problemas de QUIRAN.ERR.",
    "QUIRAN -C /datos/villanueva T.1 --table PARCELAS --yes",
};

}  // namespace

CliProgram quiran_command_line(QuiranOptions& options) {
    struct Given {
        std::string db;
        bool db_given = false, yes = false;
    };
    auto given = std::make_shared<Given>();
    CliProgram p;
    p.spec = {"QUIRAN", kHelp.usage,
              1,
              {{"table", true, &options.table},
               {"db", true, &given->db, nullptr, &given->db_given},
               {"record-length", true, &options.record_length},
               {"yes", false, nullptr, &given->yes}},
              help_text(kHelp)};
    p.complete = [&options, given, spec = p.spec](const CliArgs& args) {
        long length = 0;
        if (!parse_whole_number(options.record_length, length))
            return usage_error(spec, "--record-length '" + options.record_length + "' is not a whole number");
        if (!args.positional.empty()) options.exchange = args.positional[0];
        options.db_directory = given->db_given ? given->db : current_directory();
        return -1;
    };
    p.run = [&options](Hooks& hooks) { return quiran_run(hooks, options); };
    p.outputs = [] { return std::vector<RunOutput>{{"QUIRAN.ERR", RunOutput::ImportLog}}; };
    // The import sounds its own beep. --yes answers the overwrite question;
    // without it the question is asked on a terminal.
    p.beep_after_run = false;
    p.assume_yes = &given->yes;
    return p;
}

}  // namespace cad
