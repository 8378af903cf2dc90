// command_line.h - the command line of QUIRAN, read alike by its main() and by the dialog executable.
#pragma once

#include "kernel/cli.h"
#include "quiran/quiran.h"

namespace cad {

/// "QUIRAN [-C DIR] [--gui] [EXCHANGE] [--table NAME] [--db DIR]
/// [--record-length L] [--yes]": the import with the options kept in
/// `options`; the database directory defaults to the folder -C moved to.
CliProgram quiran_command_line(QuiranOptions& options);

}  // namespace cad
