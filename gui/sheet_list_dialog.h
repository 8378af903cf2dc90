// sheet_list_dialog.h - the one-field dialog of the points and texts exports:
// the sheet list with Browse, OK/Cancel, status line and progress bar.
#pragma once

#include <string_view>

#include "gui/frame.h"

namespace cad::gui {

/// The dialog and its sheet-list field.
struct SheetListDialog {
    Frame frame;
    FileField sheets;
};

/// Builds the dialog with its caption (Windows-1252) and the field's initial
/// sheet list; OK runs `run` on the field's name.
void build_sheet_list_dialog(SheetListDialog& d, std::string_view caption, SheetListRun run,
                             std::string_view sheet_list);

/// OK in a dialog whose options begin with the sheet list of `d.sheets`:
/// runs `run` with the options that `options_of` reads from the fields, the
/// sheet list taken becoming the field's name buffer. The focus goes to the
/// sheet-list field.
template <class Dialog, class Options>
void run_options_on_ok(Dialog& d, Options (*options_of)(const Dialog&), RunEnd (*run)(Hooks&, const Options&)) {
    run_on_ok(d.frame, [&d, options_of, run](Hooks& hooks) {
        Options options = options_of(d);
        d.sheets.buffer = options.sheet_list;
        return run(hooks, options);
    });
    focus_field(d.sheets);
}

}  // namespace cad::gui
