// The decompiled-code view and its window.
#include "gui/WxDecompView.h"

#include <wx/combobox.h>
#include <wx/hyperlink.h>
#include <wx/toolbar.h>

#include "gui/WxText.h"


wxBEGIN_EVENT_TABLE(DecompWindow, ToolbarWindow)
    EVT_COMBOBOX(DecompWindow::kAddressBoxId, DecompWindow::OnAddressSelected)
    EVT_TEXT(DecompWindow::kAddressBoxId, DecompWindow::OnAddressText)
    EVT_TEXT_ENTER(DecompWindow::kAddressBoxId, DecompWindow::OnAddressEnter)
    EVT_HYPERLINK(DecompWindow::kBackId, DecompWindow::OnBack)
    EVT_HYPERLINK(DecompWindow::kForwardId, DecompWindow::OnForward)
    EVT_HYPERLINK(DecompWindow::kPreviousId, DecompWindow::OnPrevious)
    EVT_HYPERLINK(DecompWindow::kNextId, DecompWindow::OnNext)
    EVT_HYPERLINK(DecompWindow::kDisassembleId, DecompWindow::OnDisassemble)
wxEND_EVENT_TABLE()

DecompWindow::DecompWindow(DecompToolbarView *view, wxWindow *parent)
    : ToolbarWindow(view, view, parent), view_(view)
{
    // Controls are added left to right in the order they appear in the row: label, address box,
    // then each link preceded by a separator.
    wxToolBar *toolBar = ToolBar();
    AddLabel("Address: ");
    toolBar->AddSeparator();
    addressBox_ = AddEntryBox(kAddressBoxId, wxSize(120, 30));
    // Each id here must match an EVT_HYPERLINK entry in the event table; otherwise a click on that
    // link reaches no handler.
    const struct {
        int id;
        const char *label;
    } links[] = {
        {kPreviousId, "Previous"}, {kNextId, "Next"}, {kBackId, "<<"}, {kForwardId, ">>"}, {kDisassembleId, "Disassemble"},
    };
    for (const auto &link : links) {
        toolBar->AddSeparator();
        // With an empty URL the toolkit takes the label as the URL; the
        // handlers below consume the event, so no browser opens.
        toolBar->AddControl(new wxHyperlinkCtrl(toolBar, link.id, wxString::FromAscii(link.label), wxEmptyString,
                                                wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE));
    }
    // This must come after every control is added, because it realizes the toolbar and only then
    // makes the text area.
    FinishToolbar();
}

// The text is copied before running because RunCommand may rewrite or close this window. A pointer
// into history_ or into the view could then dangle while the command still reads it.
void DecompWindow::RunIfAny(const char *command)
{
    if (command && *command) {
        const std::string line(command);
        RunCommand(line.c_str());
    }
}

void DecompWindow::OnAddressSelected(wxCommandEvent &) {}

void DecompWindow::OnAddressText(wxCommandEvent &) {}

void DecompWindow::OnAddressEnter(wxCommandEvent &event)
{
    // Guards against Enter events arriving from any other control.
    if (event.GetId() != kAddressBoxId)
        return;
    const wxString value = addressBox_->GetValue();
    // No blank after the value: "zav" would take it as part of a name.
    std::string typed = FromWx(value);
    // Blanks and tabs are trimmed at both ends; e.g. "  main " becomes "zav main", and an
    // all-blank entry becomes "zav ".
    const size_t first = typed.find_first_not_of(" \t");
    typed = first == std::string::npos ? std::string() : typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    const std::string line = "zav " + typed;
    // The untrimmed text is remembered, and before the run: the command may close this window, so
    // nothing of it is touched afterwards.
    RememberEntry(addressBox_, value);
    RunCommand(line.c_str());
}

void DecompWindow::OnBack(wxHyperlinkEvent &)
{
    // Stepping back needs an earlier entry inside the list. An index of 0, or one past the end,
    // does nothing.
    if (history_.empty() || historyIndex_ == 0 || historyIndex_ >= history_.size())
        return;
    --historyIndex_;
    RunIfAny(history_[historyIndex_].c_str());
}

void DecompWindow::OnForward(wxHyperlinkEvent &)
{
    // With an empty history, 0 + 1 >= 0 holds, so nothing runs. Otherwise the index stays at most
    // size - 1.
    if (historyIndex_ + 1 >= history_.size())
        return;
    ++historyIndex_;
    RunIfAny(history_[historyIndex_].c_str());
}

void DecompWindow::OnPrevious(wxHyperlinkEvent &)
{
    // view_ is cleared by OnViewGone once the view is destroyed. A null or empty command from the
    // view is skipped by RunIfAny.
    if (view_)
        RunIfAny(view_->GetPrevProcCommand());
}

void DecompWindow::OnNext(wxHyperlinkEvent &)
{
    if (view_)
        RunIfAny(view_->GetNextProcCommand());
}

void DecompWindow::OnDisassemble(wxHyperlinkEvent &)
{
    if (view_)
        RunIfAny(view_->GetDisasmCommand());
}
