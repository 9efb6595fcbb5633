// GenericFileAreaDialog: the "Define File Area" form (name, file offset,
// size, memory address and the area's type). It is shown and deleted
// through a holder that owns it; nothing is read back from it.
#pragma once

#include "gui/GenericDialog.h"

class GenericFileAreaDialog;
class wxTextCtrl;

// Owns the file-area dialog while its opener runs it.
struct FileAreaDialogHolder {
    GenericFileAreaDialog *dialog = nullptr; // none when empty
};

// A form of the generic dialog's rows and buttons, with a row of type
// check boxes between them.
class GenericFileAreaDialog : public GenericDialog {
public:
    // Text-field slots; the rows use the first four.
    static constexpr int kMaxFields = 20;

    // The bare dialog, titled "Define File Area", without rows.
    explicit GenericFileAreaDialog(wxWindow *parent);

    // Makes the dialog into the holder (deleting one it held) and lays out
    // its rows, the type row of four check boxes and the buttons.
    static void Build(FileAreaDialogHolder &holder, wxWindow *parent);
    // Empties the fields, focuses the first, centres and runs the held
    // dialog; true when it ended with OK (false when none is held).
    static bool ShowModal(FileAreaDialogHolder &holder);
    // Deletes the held dialog, when there is one; the holder is empty.
    static void DeleteOwned(FileAreaDialogHolder &holder);
    using wxDialog::ShowModal;

    // The text field of row `index`, or none past the last row.
    wxTextCtrl *Field(int index) const;

private:
    wxTextCtrl *controls_[kMaxFields] = {}; // the rows' fields; the first null ends them
};
