// RepeatableWalk: ExprNode::VisitPreOrder for visitors whose effects are
// the same when a node is handed over twice (they only set flags, note a
// first find or forget definitions). It first walks without a record of
// the nodes met, so a node reached along two paths is visited twice; past
// kMaxUnrecordedVisits visits (a tree sharing many nodes, or a cycle) it
// calls `restart` and walks the tree again as VisitPreOrder does.
#pragma once

#include "foundation/SmallStack.h"
#include "ir/ExprNode.h"

namespace repeatable_walk_detail {

// Most node visits of the walk without a record.
constexpr int kMaxUnrecordedVisits = 1024;

template <typename Visit>
bool VisitUnrecorded(ExprNode *root, Visit &visit)
{
    SmallStack<ExprNode *, 64> stack;
    stack.push_back(root);
    int visits = 0;
    return exprnode_detail::WalkPreOrder(
        stack,
        [&visits](ExprNode *) {
            return ++visits > kMaxUnrecordedVisits ? exprnode_detail::Take::kStop : exprnode_detail::Take::kVisit;
        },
        visit);
}

} // namespace repeatable_walk_detail

// Hands the nodes of the tree to `visit` in pre-order (see above); before
// the walk with a record, `restart()` undoes what the first walk found.
template <typename Visit, typename Restart>
void VisitPreOrderRepeatable(ExprNode *root, Visit &&visit, Restart &&restart)
{
    if (!root || repeatable_walk_detail::VisitUnrecorded(root, visit))
        return;
    restart();
    ExprNode::VisitPreOrder(root, visit);
}

template <typename Visit, typename Restart>
void VisitPreOrderRepeatable(const ExprNode *root, Visit &&visit, Restart &&restart)
{
    auto constVisit = [&visit](ExprNode *node) { return visit(static_cast<const ExprNode *>(node)); };
    VisitPreOrderRepeatable(const_cast<ExprNode *>(root), constVisit, restart);
}
