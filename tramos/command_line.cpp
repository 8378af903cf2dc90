// command_line.cpp - the command line of tramos.
#include "tramos/command_line.h"

#include <memory>

namespace cad {

static const char* const kHelp = R"HELP(Uso: tramos [-C DIR] [-q] [--gui] [HOJAS] [--size MB] [--codes LISTA]

Escribe el fichero de intercambio de tramos, en volúmenes T.1, T.2, ...,
y el fichero de atributos A de un trabajo. Lee y escribe en el directorio
actual (después de -C); una ejecución es lo mismo que pulsar OK en el
diálogo "Fichero de Tramos".

Argumentos:
  HOJAS               la lista de hojas (fichero DbVexo). Por defecto: TREN.

Opciones:
  --size MB           tamaño de un volumen en megabytes (campo "Tamaño en
                      Mb"); un número entero. Por defecto: 500.
  --codes LISTA       códigos de entidad lineal, separados por comas, que
                      deben llevar atributo de calle; --codes= no elige
                      ninguno; un código fuera de la lista es un error de uso.
                      Por defecto: los dieciséis.
  -C DIR              entra en DIR antes de nada (como make -C).
                      Por defecto: el directorio actual.
  -q, --quiet         no muestra la línea de estado, el progreso ni el pitido
                      en un terminal, ni el resumen del final.
                      Por defecto: se muestran (estado y progreso sólo si la
                      salida de errores es un terminal).
  --gui               abre el diálogo "Fichero de Tramos"
                      en lugar de ejecutar, con los campos tomados de
                      los demás argumentos.
  --help              muestra esta ayuda y termina.
  --version           muestra la versión y termina.

Ficheros leídos:
  HOJAS               cabecera del trabajo y una línea por hoja.
  HOJA.bin            el fichero de elementos de cada hoja.
  CATASTRO.TAB        la tabla de códigos (sin ella, los códigos por defecto).

Ficheros escritos (de nuevo en cada ejecución):
  T.1, T.2, ...       los volúmenes del fichero de tramos.
  A                   el fichero de atributos (para atributos).
  T.err               el registro de errores, en la página de códigos 850.
  HOJA.T              las marcas de error de cada hoja.

Estado de salida:
  0  el proceso llegó a su fin; los problemas de los datos están en
     T.err y en HOJA.T.
  1  el proceso terminó antes de tiempo: un fichero que no se puede abrir,
     un nombre de hoja sin origen, o Ctrl-C.
  2  error de uso (opción desconocida, valor no válido, demasiados argumentos).

Al final, salvo con -q, un resumen en la salida de errores: registros
escritos y líneas con problemas de T.err.

Ejemplo:
  tramos -C /datos/villanueva TREN --size 650 --codes 030102,030202
)HELP";

CliProgram tramos_command_line(TramosOptions& options) {
    struct Codes {
        std::string text;
        bool given = false;
    };
    auto codes = std::make_shared<Codes>();
    CliProgram p;
    p.spec = {"tramos",
              "tramos [-C DIR] [-q] [--gui] [HOJAS] [--size MB] [--codes LISTA]",
              1,
              {{"size", true, &options.size_text}, {"codes", true, &codes->text, nullptr, &codes->given}},
              kHelp};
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
