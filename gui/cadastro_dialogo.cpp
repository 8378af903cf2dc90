// cadastro_dialogo.cpp - the dialogs of the six graphical programs in one
// executable, the only one that links Qt: "cadastro-dialogo PROGRAM ARGS…",
// started by "PROGRAM --gui ARGS…" with the same arguments.
#include <cstdio>
#include <cstring>

#include "atributos/command_line.h"
#include "atributos/dialog.h"
#include "puntos/command_line.h"
#include "puntos/dialog.h"
#include "quiran/command_line.h"
#include "quiran/dialog.h"
#include "superficies/command_line.h"
#include "superficies/dialog.h"
#include "textos/command_line.h"
#include "textos/dialog.h"
#include "tramos/command_line.h"
#include "tramos/dialog.h"

namespace {

using namespace cad;

// Reads the program's command line, then shows its dialog.
template <class Dialog, auto command_line, auto build>
int open(int argc, char** argv) {
    return gui::open_dialog<Dialog>(argc, argv, command_line, build);
}

struct Entry {
    const char* program;
    int (*open)(int argc, char** argv);
};

const Entry kDialogs[] = {
    {"puntos", open<gui::SheetListDialog, puntos_command_line, build_puntos_dialog>},
    {"textos", open<gui::SheetListDialog, textos_command_line, build_textos_dialog>},
    {"tramos", open<TramosDialog, tramos_command_line, build_tramos_dialog>},
    {"superficies", open<SuperficiesDialog, superficies_command_line, build_superficies_dialog>},
    {"atributos", open<AtributosDialog, atributos_command_line, build_atributos_dialog>},
    {"QUIRAN", open<QuiranDialog, quiran_command_line, build_quiran_dialog>},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        for (const Entry& e : kDialogs)
            if (std::strcmp(argv[1], e.program) == 0) return e.open(argc - 1, argv + 1);
    std::fputs("usage: cadastro-dialogo PROGRAM [ARGUMENTS...]\n"
               "Opens the dialog of PROGRAM (puntos, textos, tramos, superficies, atributos or QUIRAN)\n"
               "with the program's own arguments; the programs start it for --gui.\n",
               stderr);
    return cad::kExitUsage;
}
