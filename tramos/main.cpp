// main.cpp - start of tramos: the command line, or the dialog with --gui.
#include "tramos/command_line.h"

int main(int argc, char** argv) {
    cad::TramosOptions options;
    return cad::command_line_main(argc, argv, cad::tramos_command_line(options));
}
