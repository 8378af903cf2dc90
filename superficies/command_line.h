// command_line.h - the command line of superficies, read alike by its main() and by the dialog executable.
#pragma once

#include "kernel/cli.h"
#include "superficies/superficies.h"

namespace cad {

/// "superficies [-C DIR] [--gui] [SHEETLIST] [--db DIR] [--refs FILE] and
/// the four message flags": the surfaces export with the options kept in
/// `options`; the defaults are taken in the folder that -C moved to.
CliProgram superficies_command_line(SuperficiesOptions& options);

}  // namespace cad
