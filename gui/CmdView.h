// The command console: CmdView, the engine view "cmd:CommandView" that
// collects everything written to the console, and CommandView, its window
// (an output area above the input line).
#pragma once

#include <wx/font.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "shell/BaseView.h"

class CommandView;
class EditLine;
class Workspace;

// The console's engine view. Whatever is assigned or appended to it is
// added to the console's output; the console never loses earlier output.
// The window belongs to the toolkit: when it is destroyed first, later
// writes are dropped.
class CmdView : public BaseView {
public:
    // Makes its CommandView as a child of `parent`.
    explicit CmdView(wxWindow *parent);
    ~CmdView() override;

    // Both append to the console output.
    CmdView &Assign(const char *text) override;
    CmdView &Append(const char *text) override;
    // Gives the console the keyboard focus (its input line).
    void Reset() override;

    // The console window, or none once it is destroyed.
    CommandView *Console() const { return console_; }

private:
    friend class CommandView;
    // Told by the console window that it is being destroyed.
    void ConsoleGone() { console_ = nullptr; window_ = nullptr; }

    CommandView *console_ = nullptr;
};

// The console window: a read-only output area and the input line below.
// A line entered there is echoed and run by the workspace's executor with
// the console view as its caller's stream.
class CommandView : public wxPanel {
public:
    CommandView(CmdView *owner, wxWindow *parent);
    ~CommandView() override;

    void SetWorkspace(Workspace *workspace) { workspace_ = workspace; }
    // Writes the engine text at the end of the output.
    void AppendText(const char *text);
    // Echoes the line and "\n", then runs it; the executor's answer.
    bool Execute(const String &line);
    // Runs the input line (whatever the key): takes its text, empties it
    // and executes it.
    void OnChar(wxKeyEvent &event);
    void OnSize(wxSizeEvent &event);
    // Gives the font to both controls.
    bool SetFont(const wxFont &font) override;

    // The focus goes to the input line.
    void SetFocus() override;
    // Repainting at once is not needed.
    void Update() override {}

    wxTextCtrl *Output() const { return output_; }
    EditLine *Input() const { return input_; }

private:
    friend class CmdView;

    void OnText(wxCommandEvent &event);
    void OnTextMaxLen(wxCommandEvent &event);
    void OnMouseEvent(wxMouseEvent &event);
    void OnSetFocus(wxFocusEvent &event);
    void OnKillFocus(wxFocusEvent &event);

    wxTextCtrl *output_ = nullptr;    // the output area
    Workspace *workspace_ = nullptr;  // runs the typed lines
    CmdView *owner_ = nullptr;        // caller's stream of typed lines
    EditLine *input_ = nullptr;       // the input line

    wxDECLARE_EVENT_TABLE();
};

// The console font: 10 points, teletype, bold; made once on first use.
const wxFont &GetConsoleFont();
