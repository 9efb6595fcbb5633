// TreeStream: a node of the trees that tree views show (the project tree).
#pragma once

#include "foundation/GrowableArray.h"
#include "foundation/String.h"
#include "foundation/TStream.h"

// One tree node with its children in display order. The builder allocates
// the nodes; a node frees its label, command and child array, not its
// children.
class TreeStream : public TStream {
public:
    TreeStream() = default;
    TreeStream(const TreeStream &) = delete;
    TreeStream &operator=(const TreeStream &) = delete;

    // The first node below this one (children first, then each child's
    // subtree, depth first) whose host handle is `handle`; none when no
    // node has it. The node's own handle is not compared.
    TreeStream *FindNode(const void *handle);

    GrowableArray<TreeStream *> children; // in display order
    void *hostHandle = nullptr;           // set by a host to find the node
    void *object = nullptr;               // program object the node shows
    String label;                         // text shown for the node
    String command;                       // run when the node is activated
};
