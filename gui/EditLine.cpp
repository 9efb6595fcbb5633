// The console's input line and its history.
#include "gui/EditLine.h"

#include "gui/CmdView.h"
#include "gui/WxText.h"

wxBEGIN_EVENT_TABLE(EditLine, wxTextCtrl)
    EVT_CHAR(EditLine::OnChar)
    EVT_TEXT_ENTER(wxID_ANY, EditLine::OnTextEnter)
    EVT_TEXT_URL(wxID_ANY, EditLine::OnTextUrl)
    EVT_TEXT_MAXLEN(wxID_ANY, EditLine::OnTextMaxLen)
    EVT_MOUSE_EVENTS(EditLine::OnMouseEvent)
    EVT_SET_FOCUS(EditLine::OnSetFocus)
    EVT_KILL_FOCUS(EditLine::OnKillFocus)
wxEND_EVENT_TABLE()

EditLine::EditLine(CommandView *owner, wxWindowID id)
    : wxTextCtrl(owner, id, wxEmptyString, wxPoint(0, 230), wxSize(200, 30),
                 wxTE_PROCESS_ENTER | wxTE_RICH, wxDefaultValidator, wxString::FromAscii("text")),
      owner_(owner)
{
    SetFont(GetConsoleFont());
}

const std::string &EditLine::Entry(int index) const
{
    static const std::string none;
    // Any index outside the history gives the shared empty string, such as position_ equal to
    // Count after a line is entered.
    return index >= 0 && index < Count() ? history_[index] : none;
}

void EditLine::ShowRecalled()
{
    ChangeValue(ToWx(Entry(position_).c_str()));
    SetInsertionPointEnd();
}

void EditLine::OnChar(wxKeyEvent &event)
{
    switch (event.GetKeyCode()) {
    case WXK_UP:
        // Up at the oldest entry stays there and shows it again.
        if (position_ > 0)
            --position_;
        ShowRecalled();
        return;
    case WXK_DOWN:
        // Down stops at the newest entry and never goes back past it to an empty line. With no
        // history, Count()-1 is -1, so position_ stays 0 and "" is shown.
        if (position_ < Count() - 1)
            ++position_;
        ShowRecalled();
        return;
    default:
        event.Skip();
    }
}

void EditLine::OnTextEnter(wxCommandEvent &event)
{
    // Every line is recorded, empty lines and repeats included.
    if (Count() >= kHistorySize)
        history_.erase(history_.begin());
    history_.push_back(FromWx(GetValue()));
    // The position is set past the newest entry, so the next Up shows the line just entered.
    position_ = Count();
    // The line is recorded before this because the console's OnChar reads the control's value and
    // empties it before running the line.
    wxKeyEvent enter;
    enter.m_keyCode = WXK_RETURN;
    owner_->OnChar(enter);
    event.Skip();
}

void EditLine::OnTextUrl(wxTextUrlEvent &) {}

void EditLine::OnTextMaxLen(wxCommandEvent &) {}

void EditLine::OnMouseEvent(wxMouseEvent &event) { event.Skip(); }

void EditLine::OnSetFocus(wxFocusEvent &event) { event.Skip(); }

void EditLine::OnKillFocus(wxFocusEvent &event) { event.Skip(); }
