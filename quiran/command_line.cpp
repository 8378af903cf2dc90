// command_line.cpp - the command line of QUIRAN.
#include "quiran/command_line.h"

#include <memory>

namespace cad {

CliProgram quiran_command_line(QuiranOptions& options) {
    struct Given {
        std::string db;
        bool db_given = false, yes = false;
    };
    auto given = std::make_shared<Given>();
    CliProgram p;
    p.spec = {"QUIRAN",
              "QUIRAN [-C DIR] [--gui] [EXCHANGE] [--table NAME] [--db DIR] [--record-length L] [--yes]",
              1,
              {{"table", true, &options.table},
               {"db", true, &given->db, nullptr, &given->db_given},
               {"record-length", true, &options.record_length},
               {"yes", false, nullptr, &given->yes}}};
    p.complete = [&options, given](const CliArgs& args) {
        if (!args.positional.empty()) options.exchange = args.positional[0];
        options.db_directory = given->db_given ? given->db : current_directory();
        return -1;
    };
    p.run = [&options](Hooks& hooks) { return quiran_run(hooks, options); };
    // The import sounds its own beep. On a terminal the overwrite question is
    // asked; elsewhere --yes answers it.
    p.beep_after_run = false;
    p.assume_yes = &given->yes;
    return p;
}

}  // namespace cad
