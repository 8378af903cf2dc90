// main.cpp - start of puntos: the command line, or the dialog with --gui.
#include "puntos/command_line.h"

int main(int argc, char** argv) {
    std::string sheet_list;
    return cad::command_line_main(argc, argv, cad::puntos_command_line(sheet_list));
}
