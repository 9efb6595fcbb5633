// The views of a tree.
#include "shell/TreeView.h"

#include "shell/Project.h"

// Remembers the tree a view shows and, when the view is destroyed, hands that last tree back to
// its project.
TreeView::~TreeView()
{
    TreeStream *tree = tree_;
    tree_ = nullptr;
    ReleaseShownTree(tree);
}

void TreeView::Reset() {}
void TreeView::SetTree(TreeStream *tree) { tree_ = tree; }
TreeStream *TreeView::GetTree() { return tree_; }
void TreeView::Rebuild() {}

void ProjectView::SetTree(TreeStream *tree) { tree_ = tree; }
void ProjectView::Rebuild() {}
void ProjectView::Reset() {}
