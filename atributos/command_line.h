// command_line.h - the command line of atributos, read alike by its main() and by the dialog executable.
#pragma once

#include "atributos/atributos.h"
#include "kernel/cli.h"

namespace cad {

/// "atributos [-C DIR] [--gui] [ATTRIBUTES [STREETS]]": the street fill of
/// the files kept in `options`.
CliProgram atributos_command_line(AtributosOptions& options);

}  // namespace cad
