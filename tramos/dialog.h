// dialog.h - the segments export dialog of tramos (opened by cadastro-dialogo for --gui).
#pragma once

#include "gui/sheet_list_dialog.h"
#include "tramos/tramos.h"

class QLineEdit;
class QListWidget;

namespace cad {

/// The dialog "Fichero de Tramos": the sheet-list dialog's frame and field,
/// the size field and the multiple-selection list of the linear-entity codes.
struct TramosDialog : gui::SheetListDialog {
    QLineEdit* size = nullptr;
    QListWidget* codes = nullptr;
};

/// Builds the dialog with the initial field values (sheet list, size text,
/// the selected codes).
void build_tramos_dialog(TramosDialog& d, const TramosOptions& initial);

/// The run's options as the fields hold them now.
TramosOptions tramos_dialog_options(const TramosDialog& d);

}  // namespace cad
