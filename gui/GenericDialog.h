// GenericDialog: a form of labelled text fields with "&Ok" and "&Cancel",
// driven by the caller's list of fields and run through a holder that owns
// it. The fields show the values they are given; nothing is copied back.
#pragma once

#include <wx/dialog.h>

#include "foundation/String.h"

class GenericDialog;
class wxSizer;
class wxTextCtrl;

// One row of the form. A list of rows ends with a row whose label is null.
struct GenericDialogField {
    const char *label;   // the row's label; null ends the list
    String *value;       // the text the field shows; may be none
    wxTextCtrl *control; // the row's field, set by Build
};

// Owns the generic dialog while its opener runs it.
struct GenericDialogHolder {
    GenericDialogField *fields = nullptr; // the rows, as given to Build
    GenericDialog *dialog = nullptr;      // none when empty
};

class GenericDialog : public wxDialog {
public:
    // The bare dialog with the title, which is also its window name.
    GenericDialog(wxWindow *parent, const char *title);

    // Makes the dialog into the holder (deleting one it held) with one row
    // per field of the list (none for a null list) and the buttons.
    static void Build(GenericDialogHolder &holder, wxWindow *parent, const char *title, GenericDialogField *fields);
    // Fills each field from its value, focuses the first, centres and runs
    // the held dialog; true when it ended with OK (false when none).
    static bool ShowModal(GenericDialogHolder &holder);
    // Deletes the held dialog, when there is one; the holder is empty.
    static void DeleteOwned(GenericDialogHolder &holder);
    using wxDialog::ShowModal;

    // Adds a row of the label and a text field to the sizer; the field.
    wxTextCtrl *AddField(wxSizer *sizer, const char *label);
    // Adds the row of the "&Ok" and "&Cancel" buttons to the sizer.
    void AddButtons(wxSizer *sizer);

protected:
    // A dialog of another form, with a window name of its own.
    GenericDialog(wxWindow *parent, const char *title, const char *name);
};
