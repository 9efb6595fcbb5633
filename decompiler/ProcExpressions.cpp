// Walks over a procedure's statements and expressions: the expression
// visitor, the statement and node collections and the node counting of the
// statistics.
#include <cstdint>
#include <vector>

#include "binfile/Symbol.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/ExpressionWalk.h"
#include "decompiler/Proc.h"
#include "foundation/SmallStack.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/NodeSet.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"
#include "ir/StatementWalk.h"

namespace {

// Pushes the list's statements so that the first is taken first.
void PushReversed(SmallStack<Statement *> &stack, const StatementList *list)
{
    if (!list)
        return;
    for (int i = list->Count() - 1; i >= 0; --i)
        if (Statement *s = list->At(i))
            stack.push_back(s);
}

// Hands `visit` the statements of `top` and, depth first, those nested in
// them (a statement, its else list, then its body). A statement met twice
// (a list shared by mistake) is handed over once.
template <typename Visit>
void VisitNested(const GrowableArray<Statement *> &top, NodeSet &seen, Visit &&visit)
{
    SmallStack<Statement *> stack;
    for (int i = top.Count() - 1; i >= 0; --i)
        if (Statement *s = top.At(i))
            stack.push_back(s);
    while (!stack.empty()) {
        Statement *s = stack.back();
        stack.pop_back();
        if (!seen.Insert(s))
            continue;
        visit(s);
        // The body is taken after the else list: pushed first.
        if (s->kind >= kStmtIf && s->kind <= kStmtCase)
            PushReversed(stack, s->body);
        else if (s->kind == kStmtBlock)
            PushReversed(stack, s->body);
        if (s->kind == kStmtIf)
            PushReversed(stack, s->elseList);
    }
}

// The statements VisitNested hands over, appended to `out`.
void CollectNested(const GrowableArray<Statement *> &top, GrowableArray<Statement *> &out, NodeSet &seen)
{
    VisitNested(top, seen, [&out](Statement *s) {
        // Room for twice as many at a time: no copy per 128 statements.
        if (out.Count() == out.Capacity() && out.Count() < INT32_MAX / 2)
            out.Reserve(out.Count() * 2);
        out.Append(s);
    });
}

// Counts one location by its kind.
void CountLocation(Statistics &stats, const Location *location)
{
    if (!location)
        return;
    if (location->kind == kLocRegister)
        CountOne(stats.registerNodes);
    else if (location->kind == kLocTemp)
        CountOne(stats.tempNodes);
}

// Labels and gotos of a statement list, nested lists included.
void CountLabelsAndGotos(const GrowableArray<Statement *> &top, Statistics &stats)
{
    NodeSet seen;
    VisitNested(top, seen, [&stats](const Statement *s) {
        if (s->kind == kStmtGoto)
            CountOne(stats.gotos);
        else if (s->kind == kStmtLabel)
            CountOne(stats.labels);
    });
}

} // namespace

void ForEachExpressionInStatement(Statement *statement, const std::function<ExprNode *(ExprNode *)> &rewrite)
{
    expression_walk_detail::RewriteNestedTrees(statement, rewrite);
}

void ForEachExpression(Proc &proc, const std::function<ExprNode *(ExprNode *)> &rewrite)
{
    // The template's walk, its rewrite called through the std::function.
    ForEachExpression<const std::function<ExprNode *(ExprNode *)> &>(proc, rewrite);
}

int Proc::CollectCalls(GrowableArray<Statement *> &list)
{
    NodeSet seen;
    for (int b = 0; b < analysis_.blocks.Count(); ++b)
        if (BasicBlock *block = analysis_.blocks.At(b))
            CollectNested(block->statements, list, seen);
    return list.Count();
}

int Proc::BuildCallTree(GrowableArray<ExprNode *> &list)
{
    // The statements CollectCalls lists, in its order, each handed over
    // as it is met. The nodes are gathered first, then appended with room
    // made once: a list of a few hundred thousand nodes grown 128 entries
    // at a time would be copied thousands of times.
    std::vector<ExprNode *> nodes;
    NodeSet seen;
    for (int b = 0; b < analysis_.blocks.Count(); ++b)
        if (BasicBlock *block = analysis_.blocks.At(b))
            VisitNested(block->statements, seen, [&nodes](const Statement *s) {
                if (s->kind == kStmtExpression && s->expr)
                    ExprNode::AppendPreOrder(s->expr->root, nodes);
            });
    if (nodes.size() > static_cast<size_t>(INT32_MAX - list.Count()))
        return list.Count();
    list.Reserve(list.Count() + static_cast<int>(nodes.size()));
    for (ExprNode *node : nodes)
        list.Append(node);
    return list.Count();
}

ExprNode *CountNodeStatistics(ExprNode *root)
{
    if (!gCurrentProc)
        return root;
    Statistics &stats = gCurrentProc->stats;
    ExprNode::VisitPreOrder(root, [&stats](ExprNode *node) {
        CountOne(stats.nodes);
        switch (node->kind) {
        case kExprParamLocation:
        case kExprLocation:
            CountLocation(stats, node->GetLocation());
            return ExprNode::Walk::kSkip;
        case kExprSymbol: {
            const Symbol *symbol = node->GetSymbol();
            if (symbol && symbol->kind == kSymVariable) {
                const Variable *variable = static_cast<const Variable *>(symbol);
                const VarLocation *first = variable->locations.IsEmpty() ? nullptr : variable->locations.At(0);
                CountLocation(stats, first ? first->location : nullptr);
            }
            return ExprNode::Walk::kSkip;
        }
        case kExprCast:
            CountOne(stats.casts);
            break;
        case kExprAssembly:
            CountOne(stats.asmNodes);
            break;
        default:
            break;
        }
        return ExprNode::Walk::kDescend;
    });
    return root;
}

void Proc::CollectStatistics()
{
    stats.Clear();
    ProcScope current(this);
    ForEachExpression(*this, CountNodeStatistics);
    if (analysis_.entryBlock)
        CountLabelsAndGotos(analysis_.entryBlock->statements, stats);
}
