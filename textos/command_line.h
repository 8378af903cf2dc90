// command_line.h - the command line of textos, read alike by its main() and by the dialog executable.
#pragma once

#include <string>

#include "kernel/cli.h"

namespace cad {

/// "textos [-C DIR] [--gui] [SHEETLIST]": the texts export of the sheet list
/// kept in `sheet_list` (TREN when none is given).
CliProgram textos_command_line(std::string& sheet_list);

}  // namespace cad
