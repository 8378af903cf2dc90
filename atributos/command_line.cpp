// command_line.cpp - the command line of atributos.
#include "atributos/command_line.h"

namespace cad {

// Both lambdas keep a reference to `options`, so the caller's options must outlive the returned
// program; a missing positional leaves the name already held in `options` unchanged.
CliProgram atributos_command_line(AtributosOptions& options) {
    CliProgram p;
    p.spec = {"atributos", "atributos [-C DIR] [--gui] [ATTRIBUTES [STREETS]]", 2, {}};
    p.complete = [&options](const CliArgs& args) {
        if (args.positional.size() > 0) options.attributes = args.positional[0];
        if (args.positional.size() > 1) options.streets = args.positional[1];
        return -1;
    };
    p.run = [&options](Hooks& hooks) { return atributos_run(hooks, options); };
    return p;
}

}  // namespace cad
