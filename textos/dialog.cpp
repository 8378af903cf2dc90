// dialog.cpp - the texts export dialog of textos.
#include "textos/dialog.h"

#include "textos/textos.h"

namespace cad {

void build_textos_dialog(gui::SheetListDialog& d, std::string_view sheet_list) {
    gui::build_sheet_list_dialog(d, "Fichero de Textos", textos_run, sheet_list);
}

}  // namespace cad
