// main.cpp - start of textos: the command line, or the dialog with --gui.
#include "textos/command_line.h"

int main(int argc, char** argv) {
    std::string sheet_list;
    return cad::command_line_main(argc, argv, cad::textos_command_line(sheet_list));
}
