// EditLine: the console's input line, with a history of the last 200 lines
// that Up and Down recall.
#pragma once

#include <string>
#include <vector>

#include <wx/textctrl.h>

class CommandView;

class EditLine : public wxTextCtrl {
public:
    // Lines the history keeps.
    static constexpr int kHistorySize = 200;

    EditLine(CommandView *owner, wxWindowID id);

    // Up and Down recall the history and go no further; every other key
    // goes on to the control.
    void OnChar(wxKeyEvent &event);
    // Records the line, then has the console run it.
    void OnTextEnter(wxCommandEvent &event);

    int Count() const { return static_cast<int>(history_.size()); }
    int Position() const { return position_; }
    // History entry `index` (0 the oldest), "" outside the history.
    const std::string &Entry(int index) const;

private:
    void OnTextUrl(wxTextUrlEvent &event);
    void OnTextMaxLen(wxCommandEvent &event);
    void OnMouseEvent(wxMouseEvent &event);
    void OnSetFocus(wxFocusEvent &event);
    void OnKillFocus(wxFocusEvent &event);
    // The control's text := the entry at the recall position ("" past the
    // newest).
    void ShowRecalled();

    std::vector<std::string> history_;  // entered lines, oldest first
    int position_ = 0;                  // recall position, 0 to count
    CommandView *owner_;                // runs the entered line

    wxDECLARE_EVENT_TABLE();
};
