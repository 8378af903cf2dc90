// command_line.cpp - the command line of textos.
#include "textos/command_line.h"

#include "textos/textos.h"

namespace cad {

CliProgram textos_command_line(std::string& sheet_list) {
    return sheet_list_command_line("textos", "Fichero de Textos",
                                   "Escribe el fichero de intercambio de textos X de un trabajo: los textos\n"
                                   "de cada hoja.\n",
                                   "  X                   el fichero de textos (registros de 80 caracteres).\n",
                                   textos_run, sheet_list, "X");
}

}  // namespace cad
