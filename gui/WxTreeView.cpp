// The tree view and its window.
#include "gui/WxTreeView.h"

#include <unordered_set>
#include <vector>

#include "gui/WxText.h"
#include "shell/BaseView.h"
#include "shell/TreeStream.h"
#include "shell/Workspace.h"

void ShowTreeViewText(const char *text)
{
    if (!text || !*text)
        return;
    if (BaseView *console = gWorkspace.GetCommandView())
        console->Append(text);
}

// --- WxTreeView ---

WxTreeView::WxTreeView(const char *name, wxWindow *parent) : TreeView(name)
{
    treeWindow_ = new TreeWindow(this, parent);
    window_ = treeWindow_;
}

WxTreeView::~WxTreeView()
{
    // The window belongs to the toolkit; it only forgets this view. The
    // view keeps its window until the base has removed the page.
    // The base frees the tree next: the window lets go of its nodes
    // first.
    if (treeWindow_) {
        treeWindow_->ownerView_ = nullptr;
        treeWindow_->SetTree(nullptr);
    }
    treeWindow_ = nullptr;
}

WxTreeView &WxTreeView::Assign(const char *text)
{
    return Append(text);
}

WxTreeView &WxTreeView::Append(const char *text)
{
    ShowTreeViewText(text);
    Rebuild();
    return *this;
}

void WxTreeView::Reset()
{
    if (treeWindow_)
        treeWindow_->SetFocus();
}

void WxTreeView::SetTree(TreeStream *tree)
{
    tree_ = tree;
    if (treeWindow_)
        treeWindow_->SetTree(tree);
}

void WxTreeView::Rebuild()
{
    if (treeWindow_)
        treeWindow_->Rebuild();
}

// --- TreeWindow ---

wxBEGIN_EVENT_TABLE(TreeWindow, wxTreeCtrl)
    EVT_CONTEXT_MENU(TreeWindow::OnContextMenu)
    EVT_TREE_ITEM_ACTIVATED(wxID_ANY, TreeWindow::OnItemActivated)
    EVT_CHAR(TreeWindow::OnChar)
wxEND_EVENT_TABLE()

TreeWindow::TreeWindow(WxTreeView *owner, wxWindow *parent)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT,
                 wxDefaultValidator, wxString::FromAscii("treeCtrl")),
      ownerView_(owner)
{
}

TreeWindow::~TreeWindow()
{
    if (ownerView_)
        ownerView_->WindowGone();
    ownerView_ = nullptr;
}

void TreeWindow::SetTree(TreeStream *root)
{
    // The items refer to the nodes of the old tree, which its owner may
    // free as soon as this returns: they all go first.
    DeleteAllItems();
    treeRoot_ = root;
    Rebuild();
}

void TreeWindow::Rebuild()
{
    if (!treeRoot_)
        return;
    Freeze();
    DeleteAllItems();
    CTreeWindowItem *record = new CTreeWindowItem(treeRoot_);
    treeRoot_->hostHandle = record;
    const wxTreeItemId rootItem = AddRoot(ToWx(treeRoot_->label), -1, -1, record);
    AppendChildren(treeRoot_, rootItem);
    Expand(rootItem);
    Thaw();
    Refresh(true);
}

void TreeWindow::AppendChildren(TreeStream *node, const wxTreeItemId &item)
{
    struct Level {
        TreeStream *node;
        wxTreeItemId item;
        int next; // the child to append next
    };
    std::vector<Level> path{Level{node, item, 0}};
    std::unordered_set<const TreeStream *> onPath{node};
    while (!path.empty()) {
        Level &top = path.back();
        if (top.next >= top.node->children.Count()) {
            // Unfolded once its own children are in (the first level's
            // item is the caller's to unfold).
            if (path.size() > 1)
                Expand(top.item);
            onPath.erase(top.node);
            path.pop_back();
            continue;
        }
        TreeStream *child = top.node->children.At(top.next++);
        if (!child || onPath.count(child))
            continue;
        CTreeWindowItem *record = new CTreeWindowItem(child);
        child->hostHandle = record;
        const wxTreeItemId childItem = AppendItem(top.item, ToWx(child->label), -1, -1, record);
        path.push_back(Level{child, childItem, 0});
        onPath.insert(child);
    }
}

TreeStream *TreeWindow::NodeOf(const wxTreeItemId &item) const
{
    if (!item.IsOk())
        return nullptr;
    CTreeWindowItem *record = static_cast<CTreeWindowItem *>(GetItemData(item));
    return record ? record->itemNode : nullptr;
}

void TreeWindow::OnContextMenu(wxContextMenuEvent &) {}

void TreeWindow::OnItemActivated(wxTreeEvent &event)
{
    // Consumed: the activation does not also fold or unfold the item.
    TreeStream *node = NodeOf(event.GetItem());
    if (!node)
        return;
    const String line(node->command.Text());
    gWorkspace.ExecuteInCommandView(line);
}

void TreeWindow::OnChar(wxKeyEvent &event) { event.Skip(); }
