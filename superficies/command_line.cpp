// command_line.cpp - the command line of superficies.
#include "superficies/command_line.h"

#include <memory>

namespace cad {

static const char* const kHelp = R"HELP(Uso: superficies [-C DIR] [-q] [--gui] [HOJAS] [--db DIR] [--refs FICHERO]
                   [--manzana-duplicada] [--ref-catastral] [--calle-cero]
                   [--portal-cero]

Escribe el fichero de intercambio de superficies S de un trabajo: un
registro por rótulo de superficie, con los datos de manzana, parcela y calle
leídos de las tablas dBase. Lee y escribe en el directorio actual (después
de -C); una ejecución es lo mismo que pulsar OK en el diálogo "Fichero de
Superficies".

Argumentos:
  HOJAS               la lista de hojas (fichero DbVexo). Por defecto: TREN.

Opciones:
  --db DIR            directorio de las bases de datos (CATDBS.DBF y sus
                      tablas); --db= deja el campo vacío.
                      Por defecto: el directorio actual.
  --refs FICHERO      fichero de referencias catastrales.
                      Por defecto: REFCAT.TXT en el directorio actual.
  --manzana-duplicada mensajes de manzana duplicada. Por defecto: no.
  --ref-catastral     mensajes de referencia catastral errónea. Por defecto: no.
  --calle-cero        mensajes de parcelas con calle a cero. Por defecto: no.
  --portal-cero       mensajes de parcelas con portal a cero. Por defecto: no.
  -C DIR              entra en DIR antes de nada (como make -C).
                      Por defecto: el directorio actual.
  -q, --quiet         no muestra la línea de estado, el progreso ni el pitido
                      en un terminal, ni el resumen del final.
                      Por defecto: se muestran (estado y progreso sólo si la
                      salida de errores es un terminal).
  --gui               abre el diálogo "Fichero de Superficies"
                      en lugar de ejecutar, con los campos tomados de
                      los demás argumentos.
  --help              muestra esta ayuda y termina.
  --version           muestra la versión y termina.

Ficheros leídos:
  HOJAS               cabecera del trabajo y una línea por hoja.
  HOJA.bin            el fichero de elementos de cada hoja.
  CATASTRO.TAB        la tabla de códigos (sin ella, los códigos por defecto).
  DIR/CATDBS.DBF      el catálogo de tablas y las tablas que lista.
  REFCAT.TXT          las referencias catastrales.

Ficheros escritos (de nuevo en cada ejecución):
  S                   el fichero de superficies (registros de 80 caracteres).
  S.err               el registro de errores, en la página de códigos 850.
  HOJA.S              las marcas de error de cada hoja.

Estado de salida:
  0  el proceso llegó a su fin; los problemas de los datos están en
     S.err y en HOJA.S.
  1  el proceso terminó antes de tiempo: un fichero que no se puede abrir,
     falta el directorio de bases de datos, o Ctrl-C.
  2  error de uso (opción desconocida, valor no válido, demasiados argumentos).

Al final, salvo con -q, un resumen en la salida de errores: registros
escritos y líneas con problemas de S.err.

Ejemplo:
  superficies -C /datos/villanueva --db /datos/villanueva/bd --calle-cero
)HELP";

CliProgram superficies_command_line(SuperficiesOptions& options) {
    struct Paths {
        std::string db, refs;
        bool db_seen = false, refs_seen = false;
    };
    auto paths = std::make_shared<Paths>();
    CliProgram p;
    p.spec = {"superficies",
              "superficies [-C DIR] [-q] [--gui] [HOJAS] [--db DIR] [--refs FICHERO]\n"
              "                   [--manzana-duplicada] [--ref-catastral] [--calle-cero] [--portal-cero]",
              1,
              {
                  {"db", true, &paths->db, nullptr, &paths->db_seen},
                  {"refs", true, &paths->refs, nullptr, &paths->refs_seen},
                  {"manzana-duplicada", false, nullptr, &options.manzana_duplicada},
                  {"ref-catastral", false, nullptr, &options.ref_catastral},
                  {"calle-cero", false, nullptr, &options.calle_cero},
                  {"portal-cero", false, nullptr, &options.portal_cero},
              },
              kHelp};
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
