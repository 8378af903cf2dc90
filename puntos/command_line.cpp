// command_line.cpp - the command line of puntos.
#include "puntos/command_line.h"

#include "puntos/puntos.h"

namespace cad {

CliProgram puntos_command_line(std::string& sheet_list) {
    return sheet_list_command_line("puntos", "Fichero de Puntos",
                                   "Escribe el fichero de intercambio de puntos P de un trabajo: puntos de\n"
                                   "levantamiento, símbolos y textos de símbolo de cada hoja.\n",
                                   "  P                   el fichero de puntos (registros de 80 caracteres).\n",
                                   puntos_run, sheet_list, "P");
}

}  // namespace cad
