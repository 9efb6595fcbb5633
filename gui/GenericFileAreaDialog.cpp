// The file-area dialog.
#include "gui/GenericFileAreaDialog.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Row labels in order; the null after them stops the loop in Build, so each label before it gets
// one text-field slot, up to kMaxFields.
const char *const kRowLabels[] = {"Area Name:", "File Offset:", "Area Size (bytes):", "Memory Address:", nullptr};
// Build keeps no pointer to these check boxes, so their state is never read back through this
// class.
const char *const kTypeBoxes[] = {"R (Read)", "W (Write)", "X (eXecute)", "I (Info)"};

} // namespace

GenericFileAreaDialog::GenericFileAreaDialog(wxWindow *parent)
    : GenericDialog(parent, "Define File Area", "Define file area")
{}

void GenericFileAreaDialog::Build(FileAreaDialogHolder &holder, wxWindow *parent)
{
    // Deleting any held dialog first means a second Build leaves only one dialog; the holder owns
    // the new one until DeleteOwned.
    DeleteOwned(holder);
    GenericFileAreaDialog *dialog = new GenericFileAreaDialog(parent);
    holder.dialog = dialog;
    wxBoxSizer *top = new wxBoxSizer(wxVERTICAL);
    int slot = 0;
    // With four labels, slots 0 to 3 get fields and the rest stay null; ShowModal and Field rely
    // on that null to find the end.
    for (const char *const *label = kRowLabels; *label && slot < kMaxFields; ++label)
        dialog->controls_[slot++] = dialog->AddField(top, *label);

    wxBoxSizer *typeRow = new wxBoxSizer(wxHORIZONTAL);
    typeRow->Add(new wxStaticText(dialog, 0, wxString::FromAscii("Area Type:"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxString::FromAscii("staticText")),
                 50, wxRIGHT, 5);
    for (const char *box : kTypeBoxes)
        typeRow->Add(new wxCheckBox(dialog, wxID_ANY, wxString::FromAscii(box), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, wxString::FromAscii("check")),
                     0, 0, 0);
    top->Add(typeRow, 1, wxEXPAND | wxALL, 5);
    dialog->AddButtons(top);
    dialog->SetSizer(top);
}

bool GenericFileAreaDialog::ShowModal(FileAreaDialogHolder &holder)
{
    GenericFileAreaDialog *dialog = holder.dialog;
    if (!dialog)
        return false;
    // Stops at the first null slot, so only built rows are emptied and every run starts with blank
    // fields.
    for (int i = 0; i < kMaxFields && dialog->controls_[i]; ++i)
        dialog->controls_[i]->SetValue(wxEmptyString);
    if (dialog->controls_[0])
        dialog->controls_[0]->SetFocus();
    dialog->Centre(wxBOTH);
    // With no arguments this resolves to wxDialog::ShowModal through the using-declaration, not to
    // the static overload.
    return dialog->ShowModal() == wxID_OK;
}

void GenericFileAreaDialog::DeleteOwned(FileAreaDialogHolder &holder)
{
    delete holder.dialog;
    holder.dialog = nullptr;
}

wxTextCtrl *GenericFileAreaDialog::Field(int index) const
{
    // An index outside 0 to kMaxFields-1 gives null instead of reading past the array; slots after
    // the last row are null as well.
    return index >= 0 && index < kMaxFields ? controls_[index] : nullptr;
}
