// The trace dialog.
#include "gui/TraceDialog.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/WxText.h"
#include "foundation/Trace.h"
#include "shell/Project.h"

// Only the radio box and the browse button are routed here. OK and Cancel use the standard ids, so
// the base dialog ends ShowModal in Run with wxID_OK or wxID_CANCEL on its own.
wxBEGIN_EVENT_TABLE(TraceDialog, wxDialog)
    EVT_RADIOBOX(TraceDialog::kTraceBoxId, TraceDialog::OnTraceChoice)
    EVT_BUTTON(TraceDialog::kBrowseId, TraceDialog::OnBrowse)
wxEND_EVENT_TABLE()

TraceDialog::TraceDialog(wxWindow *parent, const char *title)
    : wxDialog(parent, 0, ToWx(title), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               wxString::FromAscii("dialog"))
{
    wxBoxSizer *top = new wxBoxSizer(wxVERTICAL);

    // Index 0 is "&Disabled" and index 1 is "&Enabled". The initial selection, UpdateControls and
    // Run all rely on this order.
    const wxString choices[2] = {wxString::FromAscii("&Disabled"), wxString::FromAscii("&Enabled")};
    wxBoxSizer *choiceRow = new wxBoxSizer(wxHORIZONTAL);
    // With two choices and wxRA_SPECIFY_ROWS set to 2, the choices are stacked one above the other
    // in a single column.
    traceBox_ = new wxRadioBox(this, kTraceBoxId, wxString::FromAscii(" Trace to file "), wxDefaultPosition,
                               wxDefaultSize, 2, choices, 2, wxRA_SPECIFY_ROWS, wxDefaultValidator,
                               wxString::FromAscii("radioBox"));
    // The selection is taken once, when the dialog is built; later changes to tracing are not
    // reflected while the dialog is open.
    traceBox_->SetSelection(IsTracing() ? 1 : 0);
    // The box is the only item in its row, so the proportion of 40 just lets it take the row's
    // full width.
    choiceRow->Add(traceBox_, 40, wxEXPAND | wxLEFT | wxRIGHT, 3);

    wxBoxSizer *fileRow = new wxBoxSizer(wxHORIZONTAL);
    fileRow->Add(new wxStaticText(this, wxID_ANY, wxString::FromAscii("Trace &file: "), wxDefaultPosition,
                                  wxDefaultSize, 0, wxString::FromAscii("staticText")),
                 0, wxALL, 4);
    fileField_ = new wxTextCtrl(this, wxID_ANY, ToWx(gTraceFile), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxString::FromAscii("text"));
    fileRow->Add(fileField_, 0, wxEXPAND | wxALL, 6);
    browseButton_ = new wxButton(this, kBrowseId, wxString::FromAscii(" &... "), wxDefaultPosition, wxDefaultSize,
                                 0, wxDefaultValidator, wxString::FromAscii("button"));
    fileRow->Add(browseButton_, 0, wxALL, 4);

    wxBoxSizer *buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(new wxButton(this, wxID_OK, wxString::FromAscii("&OK"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxString::FromAscii("button")),
                   0, wxALL, 4);
    buttonRow->Add(new wxButton(this, wxID_CANCEL, wxString::FromAscii("&Cancel"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, wxString::FromAscii("button")),
                   0, wxALL, 4);

    // (Right alignment has no effect on an expanding row.)
    top->Add(choiceRow, 0, wxEXPAND | wxALL, 6);
    top->Add(fileRow, 0, wxEXPAND | wxALL, 6);
    top->Add(buttonRow, 0, wxEXPAND | wxALL, 6);
    SetSizer(top);
    // Fit sizes the dialog to its controls, and SetSizeHints then makes that size the smallest one
    // the user can shrink it to.
    top->Fit(this);
    top->SetSizeHints(this);
    // This runs after every control exists. A dialog opened while no trace is kept therefore
    // starts with the file field and browse button disabled.
    UpdateControls();
    Centre(wxBOTH);
}

void TraceDialog::UpdateControls()
{
    const bool enabled = traceBox_->GetSelection() != 0;
    fileField_->Enable(enabled);
    browseButton_->Enable(enabled);
}

void TraceDialog::OnTraceChoice(wxCommandEvent &) { UpdateControls(); }

void TraceDialog::OnBrowse(wxCommandEvent &)
{
    const wxFileName current(fileField_->GetValue());
    // wxFD_SAVE accepts a name that does not exist yet. The chooser starts from the field split
    // into folder and name, e.g. "logs/run.txt" gives "logs" and "run.txt".
    wxFileDialog chooser(this, wxString::FromAscii("Trace file"), current.GetPath(), current.GetFullName(),
                         wxString::FromAscii("All Files (*.*)|*"), wxFD_SAVE, wxDefaultPosition, wxDefaultSize,
                         wxString::FromAscii("filedlg"));
    // On cancel the field keeps its text.
    if (chooser.ShowModal() == wxID_OK)
        fileField_->SetValue(ToWx(PathFromWx(chooser.GetPath()).c_str()));
}

int TraceDialog::Run()
{
    if (ShowModal() != wxID_OK)
        return -1;
    // "&Disabled" leaves the stored trace-file name untouched, even if the field was edited before
    // OK.
    if (traceBox_->GetSelection() == 0)
        return 0;
    // The name is stored only on OK at "&Enabled"; the opener then acts on the returned 1.
    gTraceFile.Assign(FromWx(fileField_->GetValue()).c_str());
    return 1;
}
