// TreeView and ProjectView: the views of a TreeStream tree.
#pragma once

#include "shell/BaseView.h"

class TreeStream;

// Shows a tree of TreeStream nodes. Keeps nothing itself; a host's
// subclass stores and shows the tree.
class TreeView : public BaseView {
public:
    explicit TreeView(const char *name) : BaseView(name) {}

    void Reset() override;
    // Shows a tree.
    virtual void SetTree(TreeStream *tree);
    virtual TreeStream *GetTree();
    virtual void Rebuild();

protected:
    TreeStream *tree_ = nullptr; // the tree shown, set by a host's subclass
};

// The view of the project tree; a graphical host makes it for "prj".
class ProjectView : public TreeView {
public:
    explicit ProjectView(const char *name) : TreeView(name) {}

    void SetTree(TreeStream *tree) override;
    void Rebuild() override;
    void Reset() override;
};
