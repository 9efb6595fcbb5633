// WxProjectView: the window-backed project view, and ProjectWindow, its
// window: a search box on a toolbar above an inner tree view that shows
// the project tree.
#pragma once

#include <wx/combobox.h>
#include <wx/toolbar.h>
#include <wx/treebase.h>
#include <wx/window.h>

#include "shell/TreeView.h"

class ProjectWindow;
class TreeStream;
class WxTreeView;

// The engine's ProjectView shown in a ProjectWindow. It keeps the tree it
// was last given (GetTree returns it) and hands every operation to the
// window's inner tree view. Text written to it goes on to the command
// console. The window belongs to the toolkit: once it is destroyed the
// view shows nothing.
class WxProjectView : public ProjectView {
public:
    WxProjectView(const char *name, wxWindow *parent);
    ~WxProjectView() override;

    // Both pass the text to the command console and rebuild the tree.
    WxProjectView &Assign(const char *text) override;
    WxProjectView &Append(const char *text) override;
    void Reset() override;
    void SetTree(TreeStream *tree) override;
    void Rebuild() override;

    ProjectWindow *Window() const { return projectWindow_; }

private:
    friend class ProjectWindow;
    // Told by the window that it is being destroyed.
    void WindowGone() { projectWindow_ = nullptr; window_ = nullptr; }

    ProjectWindow *projectWindow_ = nullptr;
};

// The project pane: toolbar with "Search: " and the search box (id 6000)
// at the top, the inner tree view's control below.
class ProjectWindow : public wxWindow {
public:
    // Identifier of the search box.
    static constexpr int kSearchBoxId = 6000;

    ProjectWindow(WxProjectView *owner, wxWindow *parent);
    // Deletes the inner tree view (its control goes with this window).
    ~ProjectWindow() override;

    // Selects, focuses and shows the first item below `parent`, depth
    // first in pre-order, whose label holds `text` (case counts; the
    // empty text is in every label); false when none does.
    bool FindItem(const wxString &text, const wxTreeItemId &parent);

    WxTreeView *TreeView() const { return treeView_; }
    wxComboBox *SearchBox() const { return searchBox_; }
    wxToolBar *ToolBar() const { return toolBar_; }

    void OnKeyDown(wxKeyEvent &event);
    void OnChar(wxKeyEvent &event);
    void OnSize(wxSizeEvent &event);
    void OnMouseEvent(wxMouseEvent &event);
    void OnContextMenu(wxContextMenuEvent &event);
    void OnMenuCommand(wxCommandEvent &event);
    void OnSearchSelected(wxCommandEvent &event);
    void OnSearchText(wxCommandEvent &event);
    // Remembers the text in the box's list (unless it holds it in any
    // letter case) and searches the tree for it.
    void OnSearchEnter(wxCommandEvent &event);

private:
    friend class WxProjectView;
    // Places the toolbar and the tree in the client area.
    void PlaceChildren(const wxSize &client);

    wxToolBar *toolBar_ = nullptr;
    wxComboBox *searchBox_ = nullptr;
    WxTreeView *treeView_ = nullptr;     // owned; not in the view registry
    WxProjectView *ownerView_ = nullptr; // none once the view is gone

    wxDECLARE_EVENT_TABLE();
};
