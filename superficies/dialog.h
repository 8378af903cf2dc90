// dialog.h - the surfaces export dialog of superficies (opened by cadastro-dialogo for --gui).
#pragma once

#include <array>

#include "gui/sheet_list_dialog.h"
#include "superficies/superficies.h"

class QCheckBox;
class QLineEdit;

namespace cad {

/// The dialog "Fichero de Superficies": the sheet-list dialog's frame and
/// field, database directory, references file and the four message options.
struct SuperficiesDialog : gui::SheetListDialog {
    QLineEdit* db_dir = nullptr;
    QLineEdit* refs = nullptr;
    /// "Manzana duplicada", "Ref. catastral errónea", "Parcelas con calle a
    /// cero", "Parcelas con portal a cero", top to bottom.
    std::array<QCheckBox*, 4> options{};
};

/// The references file of a database directory as the dialog proposes it.
std::string refs_in(const std::string& dir);

/// Builds the dialog with the initial field values and option flags.
void build_superficies_dialog(SuperficiesDialog& d, const SuperficiesOptions& initial);

/// The run's options as the fields and boxes hold them now.
SuperficiesOptions superficies_dialog_options(const SuperficiesDialog& d);

}  // namespace cad
