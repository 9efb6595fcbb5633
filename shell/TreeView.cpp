// The views of a tree.
#include "shell/TreeView.h"

void TreeView::Reset() {}
void TreeView::SetTree(TreeStream *) {}
TreeStream *TreeView::GetTree() { return tree_; }
void TreeView::Rebuild() {}

void ProjectView::SetTree(TreeStream *) {}
void ProjectView::Rebuild() {}
void ProjectView::Reset() {}
