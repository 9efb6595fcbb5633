// TreeView and ProjectView: the views of a TreeStream tree.
#pragma once

#include "shell/BaseView.h"

class TreeStream;

// Shows a tree of TreeStream nodes. Remembers the tree and shows nothing
// itself; a host's subclass shows it.
class TreeView : public BaseView {
public:
    explicit TreeView(const char *name) : BaseView(name) {}
    // Hands its last tree back to the project that keeps it.
    ~TreeView() override;

    void Reset() override;
    // Shows a tree. Who owns it is one rule: the project that built the
    // tree (Project::ShowTree) keeps it and frees it; a view, and a host's
    // window, never frees a node. The project frees a view's old tree only
    // after the view has been given its replacement, and the view's last
    // tree when the view is destroyed. Here the tree is only remembered;
    // an override must keep it in `tree_` as well (GetTree returns it and
    // the destructor hands it back).
    virtual void SetTree(TreeStream *tree);
    // The tree last set, or none.
    virtual TreeStream *GetTree();
    virtual void Rebuild();

protected:
    TreeStream *tree_ = nullptr; // the tree shown, kept by its project
};

// The view of the project tree; a graphical host makes it for "prj".
class ProjectView : public TreeView {
public:
    explicit ProjectView(const char *name) : TreeView(name) {}

    void SetTree(TreeStream *tree) override;
    void Rebuild() override;
    void Reset() override;
};
