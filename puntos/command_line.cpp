// command_line.cpp - the command line of puntos.
#include "puntos/command_line.h"

#include "puntos/puntos.h"

namespace cad {

CliProgram puntos_command_line(std::string& sheet_list) {
    return sheet_list_command_line("puntos", "puntos [-C DIR] [--gui] [SHEETLIST]", puntos_run, sheet_list);
}

}  // namespace cad
