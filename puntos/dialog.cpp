// dialog.cpp - the points export dialog of puntos.
#include "puntos/dialog.h"

#include "puntos/puntos.h"

namespace cad {

void build_puntos_dialog(gui::SheetListDialog& d, std::string_view sheet_list) {
    gui::build_sheet_list_dialog(d, "Fichero de Puntos", puntos_run, sheet_list);
}

}  // namespace cad
