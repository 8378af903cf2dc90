// command_line.cpp - the command line of superficies.
#include "superficies/command_line.h"

#include <memory>

namespace cad {

// Builds the superficies command line: the message flags write straight into `options`, while --db
// and --refs go to a shared Paths held by the completion hook, so the strings the spec points into
// outlive this call.
CliProgram superficies_command_line(SuperficiesOptions& options) {
    struct Paths {
        std::string db, refs;
        bool db_seen = false, refs_seen = false;
    };
    auto paths = std::make_shared<Paths>();
    CliProgram p;
    p.spec = {"superficies",
              "superficies [-C DIR] [--gui] [SHEETLIST] [--db DIR] [--refs FILE] [--manzana-duplicada]\n"
              "                   [--ref-catastral] [--calle-cero] [--portal-cero]",
              1,
              {
                  {"db", true, &paths->db, nullptr, &paths->db_seen},
                  {"refs", true, &paths->refs, nullptr, &paths->refs_seen},
                  {"manzana-duplicada", false, nullptr, &options.manzana_duplicada},
                  {"ref-catastral", false, nullptr, &options.ref_catastral},
                  {"calle-cero", false, nullptr, &options.calle_cero},
                  {"portal-cero", false, nullptr, &options.portal_cero},
              }};
    // Runs once the arguments are parsed, so the defaults are taken in the folder -C moved to; a
    // path given on the line wins even when it is empty.
    p.complete = [&options, paths](const CliArgs& args) {
        SuperficiesOptions initial = superficies_defaults();
        options.sheet_list = args.positional.empty() ? initial.sheet_list : args.positional[0];
        options.db_dir = paths->db_seen ? paths->db : initial.db_dir;
        options.refs_path = paths->refs_seen ? paths->refs : initial.refs_path;
        return -1;
    };
    // `options` is captured by reference, so it must outlive the returned program.
    p.run = [&options](Hooks& hooks) { return superficies_run(hooks, options); };
    return p;
}

}  // namespace cad
