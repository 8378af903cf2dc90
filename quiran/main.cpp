// main.cpp - start of QUIRAN: the command line, or the dialog with --gui.
#include "quiran/command_line.h"

int main(int argc, char** argv) {
    cad::QuiranOptions options;
    return cad::command_line_main(argc, argv, cad::quiran_command_line(options));
}
