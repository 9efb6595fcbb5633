// TraceDialog: the modal dialog that switches the trace log on or off and
// edits the trace-file name; its opener runs "trace" accordingly.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxCommandEvent;
class wxRadioBox;
class wxTextCtrl;

class TraceDialog : public wxDialog {
public:
    // Ids of the trace choice and of the browse button.
    static constexpr int kTraceBoxId = 5125;
    static constexpr int kBrowseId = 5050;

    // The choice at "&Enabled" while a trace log is kept, else at
    // "&Disabled"; the file field holds the current trace-file name.
    TraceDialog(wxWindow *parent, const char *title);

    // Runs the dialog: -1 when cancelled; 0 at "&Disabled"; 1 at
    // "&Enabled", with the file field's text stored as the trace-file
    // name.
    int Run();
    // The file field and the browse button are enabled only at
    // "&Enabled".
    void UpdateControls();
    void OnTraceChoice(wxCommandEvent &event);
    // Chooses the trace file in a file dialog that starts at the field's
    // path; the chosen path replaces the field's text.
    void OnBrowse(wxCommandEvent &event);

    wxRadioBox *TraceBox() const { return traceBox_; }
    wxTextCtrl *FileField() const { return fileField_; }
    wxButton *BrowseButton() const { return browseButton_; }

private:
    wxRadioBox *traceBox_ = nullptr;   // " Trace to file "
    wxTextCtrl *fileField_ = nullptr;  // the trace-file name
    wxButton *browseButton_ = nullptr; // " &... "

    wxDECLARE_EVENT_TABLE();
};
