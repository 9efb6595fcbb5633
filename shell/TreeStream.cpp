// Tree nodes of the tree views.
#include "shell/TreeStream.h"

namespace {
// Trees are built by the engine and are shallow; the bound only keeps a
// host that links a node into its own subtree from recursing forever.
constexpr int kMaxDepth = 1000;

TreeStream *FindBelow(TreeStream *node, const void *handle, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    for (TreeStream *child : node->children) {
        if (!child)
            break;
        if (child->hostHandle == handle)
            return child;
    }
    for (TreeStream *child : node->children) {
        if (!child)
            break;
        if (TreeStream *found = FindBelow(child, handle, depth + 1))
            return found;
    }
    return nullptr;
}
} // namespace

TreeStream *TreeStream::FindNode(const void *handle) { return FindBelow(this, handle, 0); }
