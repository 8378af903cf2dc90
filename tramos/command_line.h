// command_line.h - the command line of tramos, read alike by its main() and by the dialog executable.
#pragma once

#include "kernel/cli.h"
#include "tramos/tramos.h"

namespace cad {

/// "tramos [-C DIR] [--gui] [SHEETLIST] [--size TEXT] [--codes LIST]": the
/// segments export with the options kept in `options`.
CliProgram tramos_command_line(TramosOptions& options);

}  // namespace cad
