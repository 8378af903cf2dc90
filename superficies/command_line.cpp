// command_line.cpp - the command line of superficies.
#include "superficies/command_line.h"

#include <memory>

namespace cad {

namespace {

// The parts of the help that are the program's own.
const HelpText kHelp = {
    "superficies [-C DIR] [-q] [--gui] [HOJAS] [--db DIR] [--refs FICHERO]\n"
    "                   [--manzana-duplicada] [--ref-catastral] [--calle-cero]\n"
    "                   [--portal-cero]",
    "Escribe el fichero de intercambio de superficies S de un trabajo: un\n"
    "registro por rótulo de superficie, con los datos de manzana, parcela y calle\n"
    "leídos de las tablas dBase.\n",
    "Fichero de Superficies",
    "  HOJAS               la lista de hojas (fichero DbVexo). Por defecto: TREN.\n",
    "  --db DIR            directorio de las bases de datos (CATDBS.DBF y sus\n"
    "                      tablas); --db= deja el campo vacío.\n"
    "                      Por defecto: el directorio actual.\n"
    "  --refs FICHERO      fichero de referencias catastrales.\n"
    "                      Por defecto: REFCAT.TXT en el directorio actual.\n"
    "  --manzana-duplicada mensajes de manzana duplicada. Por defecto: no.\n"
    "  --ref-catastral     mensajes de referencia catastral errónea. Por defecto: no.\n"
    "  --calle-cero        mensajes de parcelas con calle a cero. Por defecto: no.\n"
    "  --portal-cero       mensajes de parcelas con portal a cero. Por defecto: no.\n",
    nullptr,  // the files every export reads, and more below
    "Ficheros escritos (de nuevo en cada ejecución):\n"
    "  S                   el fichero de superficies (registros de 80 caracteres).\n"
    "  S.err               el registro de errores, en la página de códigos 850.\n"
    "  HOJA.S              las marcas de error de cada hoja.\n",
    "S.err y en HOJA.S",
    "falta el directorio de bases de datos o una tabla, ",
    "registros\n"
    "escritos y líneas con problemas de S.err.",
    "superficies -C /datos/villanueva --db /datos/villanueva/bd --calle-cero",
};

// Besides the files every export reads.
const char* const kMoreReads =
    "  DIR/CATDBS.DBF      el catálogo de tablas y las tablas que lista.\n"
    "  REFCAT.TXT          las referencias catastrales.\n";

}  // namespace

CliProgram superficies_command_line(SuperficiesOptions& options) {
    struct Paths {
        std::string db, refs;
        bool db_seen = false, refs_seen = false;
    };
    auto paths = std::make_shared<Paths>();
    CliProgram p;
    p.spec = {"superficies", kHelp.usage,
              1,
              {
                  {"db", true, &paths->db, nullptr, &paths->db_seen},
                  {"refs", true, &paths->refs, nullptr, &paths->refs_seen},
                  {"manzana-duplicada", false, nullptr, &options.manzana_duplicada},
                  {"ref-catastral", false, nullptr, &options.ref_catastral},
                  {"calle-cero", false, nullptr, &options.calle_cero},
                  {"portal-cero", false, nullptr, &options.portal_cero},
              },
              help_with_reads(kHelp, std::string(kExportReadsHelp) + kMoreReads)};
    p.complete = [&options, paths](const CliArgs& args) {
        SuperficiesOptions initial = superficies_defaults();
        options.sheet_list = args.positional.empty() ? initial.sheet_list : args.positional[0];
        options.db_dir = paths->db_seen ? paths->db : initial.db_dir;
        options.refs_path = paths->refs_seen ? paths->refs : initial.refs_path;
        return -1;
    };
    p.run = [&options](Hooks& hooks) { return superficies_run(hooks, options); };
    p.outputs = [] { return std::vector<RunOutput>{{"S", RunOutput::Records}, {"S.err", RunOutput::Log}}; };
    p.sheets = [&options] { return count_sheet_lines(options.sheet_list); };
    return p;
}

}  // namespace cad
