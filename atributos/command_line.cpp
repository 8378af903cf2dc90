// command_line.cpp - the command line of atributos.
#include "atributos/command_line.h"

namespace cad {

static const char* const kHelp = R"HELP(Uso: atributos [-C DIR] [-q] [--gui] [ATRIBUTOS [CALLES]]

Completa el fichero de atributos que escribe tramos con los nombres de
calle de un fichero de calles, y lo deja en registros de 80 caracteres.
Lee y escribe en el directorio actual (después de -C); una ejecución es lo
mismo que pulsar OK en el diálogo "Fichero de Atributos".

Argumentos:
  ATRIBUTOS           el fichero de atributos. Por defecto: A.
  CALLES              el fichero de calles. Por defecto: CALLES.

Opciones:
  -C DIR              entra en DIR antes de nada (como make -C).
                      Por defecto: el directorio actual.
  -q, --quiet         no muestra la línea de estado, el progreso ni el pitido
                      en un terminal, ni el resumen del final.
                      Por defecto: se muestran (estado y progreso sólo si la
                      salida de errores es un terminal).
  --gui               abre el diálogo "Fichero de Atributos"
                      en lugar de ejecutar, con los campos tomados de
                      los demás argumentos.
  --help              muestra esta ayuda y termina.
  --version           muestra la versión y termina.

Ficheros leídos:
  ATRIBUTOS           tal como lo escribe tramos.
  CALLES              una calle por línea: código, texto corto, texto largo.

Ficheros escritos:
  ATRIBUTOS           reescrito a través de tempo.$$$ en el mismo directorio.

Estado de salida:
  0  el proceso llegó a su fin.
  1  el proceso terminó antes de tiempo (un fichero que no se puede abrir).
  2  error de uso (opción desconocida, demasiados argumentos).

Al final, salvo con -q, un resumen en la salida de errores: registros
escritos.

Ejemplo:
  atributos -C /datos/villanueva A CALLES
)HELP";

CliProgram atributos_command_line(AtributosOptions& options) {
    CliProgram p;
    p.spec = {"atributos", "atributos [-C DIR] [-q] [--gui] [ATRIBUTOS [CALLES]]", 2, {}, kHelp};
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
