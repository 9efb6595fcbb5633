// ToolbarWindow: what the toolbar windows (decompiled code, disassembly,
// hex dump) share: a toolbar row on top of a hypertext area, the layout,
// the paging keys and menu commands that reach the window itself, and the
// entry boxes that run a command line and remember what was typed.
#pragma once

#include <wx/textctrl.h>
#include <wx/window.h>

class HyperTextView;
class ToolbarViewLink;
class WxHyperTextView;
struct ToolbarPageState;
class wxComboBox;
class wxToolBar;

class ToolbarWindow : public wxWindow {
public:
    // First toolbar control id of every toolbar window.
    static constexpr int kFirstControlId = 6000;

    // The outer view whose commands the keys and menu items run, and its
    // link, told when this window goes.
    ToolbarWindow(HyperTextView *view, ToolbarViewLink *link, wxWindow *parent);
    // Deletes the inner view; tells the outer view that its window is gone.
    ~ToolbarWindow() override;

    wxToolBar *ToolBar() const { return toolBar_; }
    // The text area's view; none before FinishToolbar.
    WxHyperTextView *InnerView() const { return innerView_; }
    HyperTextView *OuterView() const { return outerView_; }
    // Told by the outer view as it is destroyed.
    void ViewGone();

    // Runs a command line at once in the global workspace. The command may
    // rewrite, or close, this very window: nothing of it is used after.
    static void RunCommand(const char *line);
    // Appends `text` to the box's list when no item there equals it,
    // compared without regard to case.
    static void RememberEntry(wxComboBox *box, const wxString &text);
    // A combo box of the toolbar that reports Enter.
    wxComboBox *AddEntryBox(int id, const wxSize &size);
    // A static text of the toolbar.
    void AddLabel(const char *text);
    // Shows the outer view's parsed page in the toolbar; nothing here.
    virtual void UpdateToolbar() {}

    void OnKeyDown(wxKeyEvent &event);
    void OnChar(wxKeyEvent &event);
    void OnSize(wxSizeEvent &event);
    void OnText(wxCommandEvent &event);
    void OnTextUrl(wxTextUrlEvent &event);
    void OnTextMaxLen(wxCommandEvent &event);
    void OnMouseEvent(wxMouseEvent &event);
    void OnContextMenu(wxContextMenuEvent &event);
    void OnMenuCommand(wxCommandEvent &event);

protected:
    // Realizes the toolbar, then makes the text area; the derived window
    // calls it once its controls are added.
    void FinishToolbar();
    // The derived window's hook for the outer view's end.
    virtual void OnViewGone() {}
    // Shows where the page starts: its address in the address box when it
    // has one, else its file offset ("0x%x") in the offset box; both
    // boxes empty for a cleared page.
    static void ShowPagePosition(const ToolbarPageState &page, wxComboBox *addressBox, wxComboBox *offsetBox);

private:
    wxToolBar *toolBar_ = nullptr;            // child of this window
    WxHyperTextView *innerView_ = nullptr;    // owned; its window is our child
    HyperTextView *outerView_ = nullptr;      // not owned; none once gone
    ToolbarViewLink *link_ = nullptr;         // the same view
    int contextMenuLine_ = 0;                 // this window opens no menu

    wxDECLARE_EVENT_TABLE();
};
