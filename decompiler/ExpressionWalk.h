// The walk over every expression of a procedure's statements as a
// template: the hot passes call their rewrite directly (inlined into the
// walk) instead of through a std::function per tree. ForEachExpression
// of Proc.h is this walk with a std::function.
#pragma once

#include <cstdint>

#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ir/StatementWalk.h"

namespace expression_walk_detail {

// Statements whose one tree is `expr`.
inline bool HasRootExpression(int32_t kind)
{
    switch (kind) {
    case kStmtAssembly:
    case kStmtExpression:
    case kStmtReturn:
    case kStmtIf:
    case kStmtDoWhile:
    case kStmtWhile:
    case kStmtSwitch:
        return true;
    default:
        return false;
    }
}

// Replaces the tree's root by the rewrite's answer.
template <typename Rewrite>
inline void RewriteTree(ExprTree *tree, Rewrite &rewrite)
{
    if (tree)
        tree->root = rewrite(tree->root);
}

// Rewrites the trees of `statement` and of the statements nested in it.
template <typename Rewrite>
void RewriteNestedTrees(Statement *statement, Rewrite &rewrite)
{
    ForEachNestedStatement(&statement, 1, [&rewrite](Statement *s) {
        if (HasRootExpression(s->kind)) {
            RewriteTree(s->expr, rewrite);
        } else if (s->kind == kStmtFor) {
            RewriteTree(s->init, rewrite);
            RewriteTree(s->step, rewrite);
            RewriteTree(s->expr, rewrite);
        }
    });
}

} // namespace expression_walk_detail

// Visits every expression of the procedure's statements (blocks in order,
// each top statement with the statements nested in it): each root, and a
// for statement's initialisation, step and condition, is replaced by
// `rewrite`'s answer (a callable taking and answering ExprNode *).
template <typename Rewrite>
void ForEachExpression(Proc &proc, Rewrite &&rewrite)
{
    GrowableArray<BasicBlock *> &blocks = proc.Analysis().blocks;
    for (int b = 0; b < blocks.Count(); ++b) {
        BasicBlock *block = blocks.At(b);
        if (!block)
            continue;
        for (int i = 0; i < block->statements.Count(); ++i)
            expression_walk_detail::RewriteNestedTrees(block->statements.At(i), rewrite);
    }
}

// The same for one statement and the statements nested in it.
template <typename Rewrite>
void ForEachExpressionInStatement(Statement *statement, Rewrite &&rewrite)
{
    expression_walk_detail::RewriteNestedTrees(statement, rewrite);
}
