// command_line.h - the command line of puntos, read alike by its main() and by the dialog executable.
#pragma once

#include <string>

#include "kernel/cli.h"

namespace cad {

/// "puntos [-C DIR] [--gui] [SHEETLIST]": the points export of the sheet list
/// kept in `sheet_list` (TREN when none is given).
CliProgram puntos_command_line(std::string& sheet_list);

}  // namespace cad
