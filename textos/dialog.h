// dialog.h - the texts export dialog of textos (opened by cadastro-dialogo for --gui).
#pragma once

#include <string_view>

#include "gui/sheet_list_dialog.h"

namespace cad {

/// Builds the dialog "Fichero de Textos" with the sheet list's initial name.
void build_textos_dialog(gui::SheetListDialog& d, std::string_view sheet_list);

}  // namespace cad
