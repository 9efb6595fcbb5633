// WxTreeView: the window-backed tree view, and TreeWindow, its window, a
// tree control showing a TreeStream tree fully unfolded; activating an
// item runs its node's command line in the command console.
#pragma once

#include <wx/treectrl.h>

#include "shell/TreeView.h"

class TreeStream;
class TreeWindow;
class wxWindow;

// The record of one item: the node it shows. The tree belongs to the
// engine; the control deletes the record with its item.
class CTreeWindowItem : public wxTreeItemData {
public:
    explicit CTreeWindowItem(TreeStream *node) : itemNode(node) {}

    TreeStream *itemNode; // not owned
};

// The engine's TreeView shown in a TreeWindow. It keeps the tree it was
// last given (GetTree returns it). Text written to it, such as a
// command's failure, goes on to the command console. The window belongs
// to the toolkit: once it is destroyed the view shows nothing.
class WxTreeView : public TreeView {
public:
    WxTreeView(const char *name, wxWindow *parent);
    ~WxTreeView() override;

    // Both pass the text to the command console and rebuild the tree.
    WxTreeView &Assign(const char *text) override;
    WxTreeView &Append(const char *text) override;
    // Gives the window the keyboard focus.
    void Reset() override;
    // Keeps the tree and shows it (none empties the control).
    void SetTree(TreeStream *tree) override;
    // Shows the kept tree again.
    void Rebuild() override;

    TreeWindow *Window() const { return treeWindow_; }

private:
    friend class TreeWindow;
    // Told by the window that it is being destroyed.
    void WindowGone() { treeWindow_ = nullptr; window_ = nullptr; }

    TreeWindow *treeWindow_ = nullptr;
};

// The tree control of a tree view.
class TreeWindow : public wxTreeCtrl {
public:
    TreeWindow(WxTreeView *owner, wxWindow *parent);
    ~TreeWindow() override;

    // Forgets the items of the tree shown so far, then shows the root
    // (none: the control is emptied).
    void SetTree(TreeStream *root);
    // Makes every item afresh from the tree, every level unfolded;
    // nothing without a tree.
    void Rebuild();
    // The node an item shows, or none.
    TreeStream *NodeOf(const wxTreeItemId &item) const;
    TreeStream *Root() const { return treeRoot_; }

    void OnContextMenu(wxContextMenuEvent &event);
    void OnItemActivated(wxTreeEvent &event);
    void OnChar(wxKeyEvent &event);

private:
    friend class WxTreeView;
    // Appends the node's children under its item, each unfolded once its
    // own children are in. Walks the tree with its own stack: a tree of
    // any depth is shown, and a node met again on its own path is not
    // entered twice.
    void AppendChildren(TreeStream *node, const wxTreeItemId &item);

    WxTreeView *ownerView_ = nullptr; // none once the view is gone
    TreeStream *treeRoot_ = nullptr;  // the tree shown; not owned

    wxDECLARE_EVENT_TABLE();
};

// Passes text written to a tree view on to the command console.
void ShowTreeViewText(const char *text);
