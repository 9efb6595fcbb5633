// The project view and its window.
#include "gui/WxProjectView.h"

#include <vector>

#include <wx/stattext.h>

#include "gui/PopupCommandMenu.h"
#include "gui/WxTreeView.h"
#include "shell/TreeStream.h"

// --- WxProjectView ---

WxProjectView::WxProjectView(const char *name, wxWindow *parent) : ProjectView(name)
{
    projectWindow_ = new ProjectWindow(this, parent);
    window_ = projectWindow_;
}

WxProjectView::~WxProjectView()
{
    // The window belongs to the toolkit; it only forgets this view. The
    // view keeps its window until the base has removed the page.
    // The base frees the tree next: the inner view and its control let
    // go of it first.
    if (projectWindow_) {
        projectWindow_->ownerView_ = nullptr;
        projectWindow_->treeView_->SetTree(nullptr);
    }
    projectWindow_ = nullptr;
}

WxProjectView &WxProjectView::Assign(const char *text) { return Append(text); }

WxProjectView &WxProjectView::Append(const char *text)
{
    ShowTreeViewText(text);
    Rebuild();
    return *this;
}

void WxProjectView::Reset()
{
    if (projectWindow_)
        projectWindow_->treeView_->Reset();
}

void WxProjectView::SetTree(TreeStream *tree)
{
    tree_ = tree;
    if (projectWindow_)
        projectWindow_->treeView_->SetTree(tree);
}

void WxProjectView::Rebuild()
{
    if (projectWindow_)
        projectWindow_->treeView_->Rebuild();
}

// --- ProjectWindow ---

wxBEGIN_EVENT_TABLE(ProjectWindow, wxWindow)
    EVT_KEY_DOWN(ProjectWindow::OnKeyDown)
    EVT_CHAR(ProjectWindow::OnChar)
    EVT_SIZE(ProjectWindow::OnSize)
    EVT_MOUSE_EVENTS(ProjectWindow::OnMouseEvent)
    EVT_CONTEXT_MENU(ProjectWindow::OnContextMenu)
    EVT_MENU_RANGE(kFirstMenuItemId, kLastMenuItemId, ProjectWindow::OnMenuCommand)
    EVT_COMBOBOX(ProjectWindow::kSearchBoxId, ProjectWindow::OnSearchSelected)
    EVT_TEXT(ProjectWindow::kSearchBoxId, ProjectWindow::OnSearchText)
    EVT_TEXT_ENTER(ProjectWindow::kSearchBoxId, ProjectWindow::OnSearchEnter)
wxEND_EVENT_TABLE()

ProjectWindow::ProjectWindow(WxProjectView *owner, wxWindow *parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxString::FromAscii("panel")),
      ownerView_(owner)
{
    toolBar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxNO_BORDER,
                             wxString::FromAscii("toolbar"));
    toolBar_->AddControl(new wxStaticText(toolBar_, wxID_ANY, wxString::FromAscii("Search: "), wxDefaultPosition,
                                          wxDefaultSize, 0, wxString::FromAscii("staticText")));
    // Without wxTE_PROCESS_ENTER the toolkit's combo box reports no Enter.
    searchBox_ = new wxComboBox(toolBar_, kSearchBoxId, wxEmptyString, wxDefaultPosition, wxSize(120, 30), 0,
                                nullptr, wxTE_PROCESS_ENTER, wxDefaultValidator, wxString::FromAscii("comboBox"));
    toolBar_->AddControl(searchBox_);
    toolBar_->Realize();
    treeView_ = new WxTreeView("", this);
    PlaceChildren(GetClientSize());
}

ProjectWindow::~ProjectWindow()
{
    if (ownerView_)
        ownerView_->WindowGone();
    ownerView_ = nullptr;
    // The inner view goes now; its control is destroyed with the other
    // children after this body. The tree it shows is the project view's,
    // which frees it: the inner view forgets it first.
    treeView_->SetTree(nullptr);
    delete treeView_;
    treeView_ = nullptr;
}

void ProjectWindow::PlaceChildren(const wxSize &client)
{
    const int w = client.GetWidth(), h = client.GetHeight();
    toolBar_->SetSize(4, 4, w > 4 ? w - 4 : 0, 36);
    if (wxWindow *tree = static_cast<wxWindow *>(treeView_->GetWindow()))
        tree->SetSize(0, 40, w > 0 ? w : 0, h > 40 ? h - 40 : 0);
}

bool ProjectWindow::FindItem(const wxString &text, const wxTreeItemId &parent)
{
    TreeWindow *tree = treeView_->Window();
    if (!tree || !parent.IsOk())
        return false;
    // Pre-order, depth first, with a stack of the items still to visit
    // (a project tree may be deep).
    std::vector<wxTreeItemId> pending;
    auto pushChildren = [&](const wxTreeItemId &item) {
        std::vector<wxTreeItemId> children;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    };
    pushChildren(parent);
    while (!pending.empty()) {
        const wxTreeItemId item = pending.back();
        pending.pop_back();
        if (tree->GetItemText(item).find(text) != wxString::npos) {
            tree->SelectItem(item);
            tree->SetFocus();
            tree->EnsureVisible(item);
            return true;
        }
        if (tree->ItemHasChildren(item))
            pushChildren(item);
    }
    return false;
}

void ProjectWindow::OnKeyDown(wxKeyEvent &event) { event.Skip(); }

void ProjectWindow::OnChar(wxKeyEvent &event) { event.Skip(); }

void ProjectWindow::OnSize(wxSizeEvent &event)
{
    PlaceChildren(GetClientSize());
    event.Skip();
}

void ProjectWindow::OnMouseEvent(wxMouseEvent &event) { event.Skip(); }

void ProjectWindow::OnContextMenu(wxContextMenuEvent &) {}

void ProjectWindow::OnMenuCommand(wxCommandEvent &) {}

void ProjectWindow::OnSearchSelected(wxCommandEvent &) {}

void ProjectWindow::OnSearchText(wxCommandEvent &) {}

void ProjectWindow::OnSearchEnter(wxCommandEvent &event)
{
    if (event.GetId() != kSearchBoxId)
        return;
    const wxString text = searchBox_->GetValue();
    bool known = false;
    for (unsigned i = 0; i < searchBox_->GetCount() && !known; ++i)
        known = searchBox_->GetString(i).IsSameAs(text, false);
    if (!known)
        searchBox_->Append(text);
    TreeWindow *tree = treeView_->Window();
    if (tree && tree->GetRootItem().IsOk())
        FindItem(text, tree->GetRootItem());
}
