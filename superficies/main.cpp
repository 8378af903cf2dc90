// main.cpp - start of superficies: the command line, or the dialog with --gui.
#include "superficies/command_line.h"

int main(int argc, char** argv) {
    cad::SuperficiesOptions options;
    return cad::command_line_main(argc, argv, cad::superficies_command_line(options));
}
