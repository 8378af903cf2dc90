// command_line.cpp - the command line of tramos.
#include "tramos/command_line.h"

#include <memory>

namespace cad {

// The code text and its given flag sit in a shared object. The spec's --codes entry writes into
// it, and the complete lambda, which outlives this call, reads it after parsing.
CliProgram tramos_command_line(TramosOptions& options) {
    struct Codes {
        std::string text;
        bool given = false;
    };
    auto codes = std::make_shared<Codes>();
    CliProgram p;
    p.spec = {"tramos",
              "tramos [-C DIR] [--gui] [SHEETLIST] [--size TEXT] [--codes LIST]",
              1,
              {{"size", true, &options.size_text}, {"codes", true, &codes->text, nullptr, &codes->given}}};
    // Takes only the first positional as the sheet list. The code list is parsed only when --codes
    // was given, so an absent option leaves options.codes as it was; an unknown code returns the
    // usage error (status 2 in the tests), otherwise -1.
    p.complete = [&options, codes, spec = p.spec](const CliArgs& args) {
        if (!args.positional.empty()) options.sheet_list = args.positional[0];
        std::string bad;
        if (codes->given && !parse_code_selection(codes->text, options.codes, bad))
            return usage_error(spec, "'" + bad + "' is not in the linear-entity code list");
        return -1;
    };
    p.run = [&options](Hooks& hooks) { return tramos_run(hooks, options); };
    return p;
}

}  // namespace cad
