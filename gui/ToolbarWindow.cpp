// The shared part of the toolbar windows.
#include "gui/ToolbarWindow.h"

#include <algorithm>
#include <cstdio>

#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "gui/PopupCommandMenu.h"
#include "gui/ToolbarPage.h"
#include "gui/ToolbarView.h"
#include "gui/WxHyperTextView.h"
#include "gui/WxText.h"
#include "shell/Workspace.h"

// Keys, size and mouse events reach this window's handlers, and choices from the popup menu arrive
// as menu commands within the identifier range the popup uses.
wxBEGIN_EVENT_TABLE(ToolbarWindow, wxWindow)
    EVT_KEY_DOWN(ToolbarWindow::OnKeyDown)
    EVT_CHAR(ToolbarWindow::OnChar)
    EVT_SIZE(ToolbarWindow::OnSize)
    EVT_TEXT(wxID_ANY, ToolbarWindow::OnText)
    EVT_TEXT_URL(wxID_ANY, ToolbarWindow::OnTextUrl)
    EVT_TEXT_MAXLEN(wxID_ANY, ToolbarWindow::OnTextMaxLen)
    EVT_MOUSE_EVENTS(ToolbarWindow::OnMouseEvent)
    EVT_CONTEXT_MENU(ToolbarWindow::OnContextMenu)
    EVT_MENU_RANGE(kFirstMenuItemId, kLastMenuItemId, ToolbarWindow::OnMenuCommand)
wxEND_EVENT_TABLE()

ToolbarWindow::ToolbarWindow(HyperTextView *view, ToolbarViewLink *link, wxWindow *parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxString::FromAscii("panel")),
      outerView_(view), link_(link)
{
    // The toolbar starts empty: derived windows add their labels and entry boxes, then must call
    // FinishToolbar, which lays the toolbar out and creates the inner view.
    toolBar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxNO_BORDER,
                             wxString::FromAscii("toolbar"));
}

ToolbarWindow::~ToolbarWindow()
{
    // The text control, a child, outlives this body; it forgets the view.
    delete innerView_;
    innerView_ = nullptr;
    // The outer view is told that the window is gone, so it stops forwarding to Inner() and
    // Window().
    if (link_)
        link_->ToolbarWindowGone();
    outerView_ = nullptr;
    link_ = nullptr;
}

void ToolbarWindow::FinishToolbar()
{
    // Realize lays out the tools added so far, so each label and box must be added before this
    // call.
    toolBar_->Realize();
    innerView_ = new WxHyperTextView("", this);
    // The outer view owns the inner view's menus, so the text area's context-menu items run
    // through the outer view.
    innerView_->SetMenuOwner(outerView_);
}

void ToolbarWindow::ViewGone()
{
    // Reached from the outer view's destructor: both links are dropped so that no later event or
    // the window's own destructor reaches the freed view, and the inner view stops using it as
    // menu owner.
    outerView_ = nullptr;
    link_ = nullptr;
    if (innerView_)
        innerView_->SetMenuOwner(nullptr);
    OnViewGone();
}

void ToolbarWindow::RunCommand(const char *line)
{
    // A null line runs as an empty command.
    const String command(line ? line : "");
    gWorkspace.ExecuteInCommandView(command);
}

void ToolbarWindow::RememberEntry(wxComboBox *box, const wxString &text)
{
    // Entries are compared without regard to case, so "Main" is not added when "main" is listed; a
    // new entry goes at the end.
    const unsigned count = box->GetCount();
    for (unsigned i = 0; i < count; ++i)
        if (box->GetString(i).IsSameAs(text, false))
            return;
    box->Append(text);
}

void ToolbarWindow::AddLabel(const char *text)
{
    toolBar_->AddControl(new wxStaticText(toolBar_, wxID_ANY, wxString::FromAscii(text), wxDefaultPosition,
                                          wxDefaultSize, 0, wxString::FromAscii("staticText")));
}

wxComboBox *ToolbarWindow::AddEntryBox(int id, const wxSize &size)
{
    // Without wxTE_PROCESS_ENTER a GTK combo box reports no Enter.
    wxComboBox *box = new wxComboBox(toolBar_, id, wxEmptyString, wxDefaultPosition, size, 0, nullptr,
                                     wxTE_PROCESS_ENTER, wxDefaultValidator, wxString::FromAscii("comboBox"));
    toolBar_->AddControl(box);
    return box;
}

void ToolbarWindow::OnKeyDown(wxKeyEvent &event)
{
    // Page Up and Page Down (main or numeric pad) and the up and down arrows run the outer view's
    // paging commands in the command view; without a view, with another key or with an empty
    // command, the key is skipped on.
    const char *command = nullptr;
    if (outerView_) {
        switch (event.GetKeyCode()) {
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP: command = outerView_->GetPageUpCommand(); break;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN: command = outerView_->GetPageDownCommand(); break;
        case WXK_UP: command = outerView_->GetLineUpCommand(); break;
        case WXK_DOWN: command = outerView_->GetLineDownCommand(); break;
        default: break;
        }
    }
    if (!command || !*command) {
        event.Skip();
        return;
    }
    const String line(command);
    gWorkspace.ExecuteInCommandView(line);
}

void ToolbarWindow::OnChar(wxKeyEvent &event) { event.Skip(); }

void ToolbarWindow::OnSize(wxSizeEvent &event)
{
    const wxSize client = GetClientSize();
    const int width = client.GetWidth(), height = client.GetHeight();
    // A window smaller than the toolbar row gives its parts no room
    // rather than sizes the toolkit would read as "keep the size".
    toolBar_->SetSize(4, 4, std::max(0, width - 4), 36);
    // The text area starts below the toolbar's 4 plus 36 pixels: a 300 by 200 window gives the
    // toolbar 296 by 36 at (4,4) and the text area 300 by 160 at (0,40).
    if (innerView_ && innerView_->Window())
        innerView_->Window()->SetSize(0, 40, std::max(0, width), std::max(0, height - 40));
    // Skipping lets the default size handling run as well.
    event.Skip();
}

void ToolbarWindow::OnText(wxCommandEvent &) {}

void ToolbarWindow::OnTextUrl(wxTextUrlEvent &) {}

void ToolbarWindow::OnTextMaxLen(wxCommandEvent &) {}

void ToolbarWindow::OnMouseEvent(wxMouseEvent &event) { event.Skip(); }

void ToolbarWindow::OnContextMenu(wxContextMenuEvent &) {}

void ToolbarWindow::OnMenuCommand(wxCommandEvent &event)
{
    // The item's index is its identifier minus kFirstMenuItemId, so command 1003 runs item 3 of
    // the kept context-menu line.
    if (outerView_)
        outerView_->RunMenuItem(nullptr, contextMenuLine_, event.GetId() - kFirstMenuItemId);
}

void ToolbarWindow::ShowPagePosition(const ToolbarPageState &page, wxComboBox *addressBox, wxComboBox *offsetBox)
{
    if (page.noPage) {
        // A cleared page shows no position of a file that may be gone.
        addressBox->SetValue(wxEmptyString);
        offsetBox->SetValue(wxEmptyString);
    } else if (page.addressValid) {
        // Only one box changes: an address page leaves the offset box as it was, and an offset
        // page leaves the address box.
        String text;
        page.address.ToString(text);
        addressBox->SetValue(ToWx(text.Text()));
    } else {
        char text[16];
        // Only the low 32 bits of the offset are shown, in hexadecimal: offset 0x100001000 shows
        // as 0x1000, and "0x" with 8 digits fits the 16 bytes.
        std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(page.offset & 0xFFFFFFFFu));
        offsetBox->SetValue(wxString::FromAscii(text));
    }
}
