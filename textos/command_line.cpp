// command_line.cpp - the command line of textos.
#include "textos/command_line.h"

#include "textos/textos.h"

namespace cad {

CliProgram textos_command_line(std::string& sheet_list) {
    return sheet_list_command_line("textos", "textos [-C DIR] [--gui] [SHEETLIST]", textos_run, sheet_list);
}

}  // namespace cad
