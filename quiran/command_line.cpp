// command_line.cpp - the command line of QUIRAN.
#include "quiran/command_line.h"

#include <memory>

namespace cad {

static const char* const kHelp = R"HELP(Uso: QUIRAN [-C DIR] [-q] [--gui] [FICHERO] [--table NOMBRE] [--db DIR]
              [--record-length L] [--yes]

Traduce un fichero de intercambio de tramos, superficies, puntos o textos a
ficheros de elementos, uno por hoja, y añade los registros de parcela de un
fichero de superficies a la tabla activa. Lee y escribe en el directorio
actual (después de -C); una ejecución es lo mismo que pulsar OK en el
diálogo "Traducción de Catastro a Vexo".

Argumentos:
  FICHERO             el fichero de catastro. Por defecto: ninguno.

Opciones:
  --table NOMBRE      la tabla activa, que recibe los registros de parcela.
                      Por defecto: TAB.
  --db DIR            directorio de las bases de datos (CATDBS.DBF y la tabla
                      activa); --db= deja el campo vacío.
                      Por defecto: el directorio actual.
  --record-length L   caracteres por registro; un número entero (-1 es 80;
                      81 para registros con fin de línea). Por defecto: 80.
  --yes               responde sí a "CONTINUAR ?" sin preguntar, en un
                      terminal o no. Sin --yes se pregunta en un terminal
                      (sí es s, S, y o Y); sin terminal la respuesta es no.
  -C DIR              entra en DIR antes de nada (como make -C).
                      Por defecto: el directorio actual.
  -q, --quiet         no muestra la línea de estado, el progreso ni el pitido
                      en un terminal, ni el resumen del final.
                      Por defecto: se muestran (estado y progreso sólo si la
                      salida de errores es un terminal).
  --gui               abre el diálogo "Traducción de Catastro a Vexo"
                      en lugar de ejecutar, con los campos tomados de
                      los demás argumentos.
  --help              muestra esta ayuda y termina.
  --version           muestra la versión y termina.

Ficheros leídos:
  FICHERO             el fichero de intercambio (T, S, P o X).
  QUIRAN.TAB          la tabla de traducción de símbolos.
  DIR/CATDBS.DBF      el catálogo de tablas; DIR/NOMBRE.DBF, la tabla activa.

Ficheros escritos:
  HOJA.T, HOJA.S, HOJA.P, HOJA.X
                      un fichero de elementos por hoja.
  QUIRAN.ERR          el registro de errores, en la página de códigos 850.
  DIR/NOMBRE.DBF      registros de parcela añadidos (fichero S).

Salida estándar: los datos de la cabecera, las hojas y el cuadro final
"Fin del proceso".

Estado de salida:
  0  el proceso llegó a su fin; los problemas de los datos están en
     QUIRAN.ERR.
  1  el proceso terminó antes de tiempo: un fichero que no se puede abrir,
     falta el catálogo o la tabla, una respuesta no, o Ctrl-C.
  2  error de uso (opción desconocida, valor no válido, demasiados argumentos).

Al final, salvo con -q, un resumen en la salida de errores: líneas con
problemas de QUIRAN.ERR.

Ejemplo:
  QUIRAN -C /datos/villanueva T.1 --table PARCELAS --yes
)HELP";

CliProgram quiran_command_line(QuiranOptions& options) {
    struct Given {
        std::string db;
        bool db_given = false, yes = false;
    };
    auto given = std::make_shared<Given>();
    CliProgram p;
    p.spec = {"QUIRAN",
              "QUIRAN [-C DIR] [-q] [--gui] [FICHERO] [--table NOMBRE] [--db DIR] [--record-length L] [--yes]",
              1,
              {{"table", true, &options.table},
               {"db", true, &given->db, nullptr, &given->db_given},
               {"record-length", true, &options.record_length},
               {"yes", false, nullptr, &given->yes}},
              kHelp};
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
