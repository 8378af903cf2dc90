// command_line.cpp - the command line of textos.
#include "textos/command_line.h"

#include "textos/textos.h"

namespace cad {

static const char* const kHelp = R"HELP(Uso: textos [-C DIR] [-q] [--gui] [HOJAS]

Escribe el fichero de intercambio de textos X de un trabajo: los textos
de cada hoja.
Lee y escribe en el directorio actual (después de -C); una ejecución es lo
mismo que pulsar OK en el diálogo "Fichero de Textos".

Argumentos:
  HOJAS               la lista de hojas (fichero DbVexo). Por defecto: TREN.

Opciones:
  -C DIR              entra en DIR antes de nada (como make -C).
                      Por defecto: el directorio actual.
  -q, --quiet         no muestra la línea de estado, el progreso ni el pitido
                      en un terminal, ni el resumen del final.
                      Por defecto: se muestran (estado y progreso sólo si la
                      salida de errores es un terminal).
  --gui               abre el diálogo "Fichero de Textos"
                      en lugar de ejecutar, con los campos tomados de
                      los demás argumentos.
  --help              muestra esta ayuda y termina.
  --version           muestra la versión y termina.

Ficheros leídos:
  HOJAS               cabecera del trabajo y una línea por hoja.
  HOJA.bin            el fichero de elementos de cada hoja.
  CATASTRO.TAB        la tabla de códigos (sin ella, los códigos por defecto).

Ficheros escritos (de nuevo en cada ejecución):
  X                   el fichero de textos (registros de 80 caracteres).
  X.err               el registro de errores, en la página de códigos 850.

Estado de salida:
  0  el proceso llegó a su fin; los problemas de los datos están en
     X.err.
  1  el proceso terminó antes de tiempo: un fichero que no se puede abrir,
     un nombre de hoja sin origen, o Ctrl-C.
  2  error de uso (opción desconocida, valor no válido, demasiados argumentos).

Al final, salvo con -q, un resumen en la salida de errores: registros
escritos y líneas con problemas de X.err.

Ejemplo:
  textos -C /datos/villanueva TREN
)HELP";

CliProgram textos_command_line(std::string& sheet_list) {
    return sheet_list_command_line("textos", "textos [-C DIR] [-q] [--gui] [HOJAS]", kHelp, textos_run, sheet_list, "X");
}

}  // namespace cad
