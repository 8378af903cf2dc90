// main.cpp - start of atributos: the command line, or the dialog with --gui.
#include "atributos/command_line.h"

int main(int argc, char** argv) {
    cad::AtributosOptions options;
    return cad::command_line_main(argc, argv, cad::atributos_command_line(options));
}
