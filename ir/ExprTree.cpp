// ExprTree: allocation from the tree's pools, the label number and the
// printer with the liveness annotation. Building is in ExprTreeBuild.cpp,
// the rewrites in ExprTreeRewrite.cpp.
#include "ir/ExprTree.h"

#include <new>

#include "foundation/PoolAllocator.h"
#include "foundation/TStream.h"
#include "ircore/BitSet.h"
#include "ir/ExprNode.h"
#include "ircore/Location.h"
#include "ir/PrintSwitches.h"
#include "ir/ProcContext.h"

ExprNode *ExprTree::NewNode(uint32_t kind)
{
    // A missing pool, or one whose records are smaller than an ExprNode, cannot hold the node, so
    // the current procedure context makes it instead.
    if (!nodePool || nodePool->ObjectSize() < sizeof(ExprNode))
        return CurrentProcContext().NewNode(kind);
    ExprNode *node = new (*nodePool) ExprNode;
    node->Init(kind);
    return node;
}

ExprNode *ExprTree::NewConstant(int64_t value)
{
    ExprNode *node = NewNode(kExprConstant);
    node->payload.value = value;
    return node;
}

Location *ExprTree::NewLocation(const Location &from)
{
    // Unlike NewNode, there is no pool check here: the procedure context receives locPool as
    // given, even when it is none.
    return CurrentProcContext().NewLocationIn(locPool, from);
}

int ExprTree::LabelNumber(const ExprTree *tree)
{
    // The checks run in this order so a missing tree or root is never dereferenced.
    if (!tree || !tree->root || tree->root->kind != kExprLabel)
        return -1;
    return tree->root->payload.label;
}

void ExprTree::Print(TStream &out) const
{
    ExprNode::Print(root, out);
    // With the switch off only the expression prints, and the four sets are not read at all.
    if (!gShowLiveness)
        return;
    out.Append("   /* ");
    BitSet::Print(uses, "uses: ", out);
    BitSet::Print(defs, "defs: ", out);
    BitSet::Print(liveout, "liveout: ", out);
    out.Append("*/");
}
