// The generic form dialog.
#include "gui/GenericDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/WxText.h"

GenericDialog::GenericDialog(wxWindow *parent, const char *title) : GenericDialog(parent, title, title) {}

GenericDialog::GenericDialog(wxWindow *parent, const char *title, const char *name)
    : wxDialog(parent, 0, ToWx(title), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, ToWx(name))
{}

wxTextCtrl *GenericDialog::AddField(wxSizer *sizer, const char *label)
{
    wxBoxSizer *row = new wxBoxSizer(wxHORIZONTAL);
    // Label and field both take proportion 50, so they split the row's width equally; the label
    // has a 5-pixel gap on its right.
    row->Add(
        new wxStaticText(this, 0, ToWx(label), wxDefaultPosition, wxDefaultSize, 0, wxString::FromAscii("staticText")),
        50, wxRIGHT, 5);
    wxTextCtrl *field = new wxTextCtrl(this, 0, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                       wxString::FromAscii("text"));
    // (Right alignment has no effect on an expanding field.)
    row->Add(field, 50, wxEXPAND);
    // Each row takes proportion 1 in the vertical sizer, so the rows share any extra height, with
    // a 5-pixel border all round.
    sizer->Add(row, 1, wxEXPAND | wxALL, 5);
    return field;
}

void GenericDialog::AddButtons(wxSizer *sizer)
{
    wxBoxSizer *buttonRow = new wxBoxSizer(wxHORIZONTAL);
    // The wxID_OK and wxID_CANCEL ids make each button end the modal loop with that id, which
    // ShowModal compares with wxID_OK.
    buttonRow->Add(new wxButton(this, wxID_OK, wxString::FromAscii("&Ok"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxString::FromAscii("button")),
                   0, wxALL, 4);
    buttonRow->Add(new wxButton(this, wxID_CANCEL, wxString::FromAscii("&Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxString::FromAscii("button")),
                   0, wxALL, 4);
    sizer->Add(buttonRow, 0, wxEXPAND | wxALL, 6);
}

void GenericDialog::Build(GenericDialogHolder &holder, wxWindow *parent, const char *title, GenericDialogField *fields)
{
    // Any dialog from an earlier Build is deleted first. Only the pointer to the caller's rows is
    // kept, and each row's control is written back into it, so that array must outlive the
    // holder's use of it.
    DeleteOwned(holder);
    holder.fields = fields;
    GenericDialog *dialog = new GenericDialog(parent, title);
    holder.dialog = dialog;
    wxBoxSizer *top = new wxBoxSizer(wxVERTICAL);
    for (GenericDialogField *field = fields; field && field->label; ++field)
        field->control = dialog->AddField(top, field->label);
    dialog->AddButtons(top);
    dialog->SetSizer(top);
    // Fit sizes the dialog to the sizer's minimum, and SetSizeHints keeps it from shrinking below
    // that.
    top->Fit(dialog);
    top->SetSizeHints(dialog);
}

bool GenericDialog::ShowModal(GenericDialogHolder &holder)
{
    GenericDialog *dialog = holder.dialog;
    if (!dialog)
        return false;
    // The fields are refilled on every call, so each run shows the values' current text; a row
    // with no value shows an empty field.
    for (GenericDialogField *field = holder.fields; field && field->label; ++field)
        if (field->control)
            field->control->SetValue(ToWx(field->value ? field->value->Text() : ""));
    if (holder.fields && holder.fields->label && holder.fields->control)
        holder.fields->control->SetFocus();
    dialog->Centre(wxBOTH);
    // Cancel or closing the dialog gives false.
    return dialog->ShowModal() == wxID_OK;
}

void GenericDialog::DeleteOwned(GenericDialogHolder &holder)
{
    delete holder.dialog;
    // holder.fields is left as it was.
    holder.dialog = nullptr;
}
