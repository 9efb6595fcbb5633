// The expression trees statements hold, and the shapes of temporary
// nodes: small questions many passes ask of a statement or a node.
#pragma once

#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ircore/Location.h"

// The root of an expression statement's tree; none for any other statement
// or one without a tree.
inline ExprNode *RootOf(const Statement *statement)
{
    return statement && statement->kind == kStmtExpression && statement->expr ? statement->expr->root : nullptr;
}

// The root of an expression or if statement's tree (an if's condition);
// none for any other statement or one without a tree.
inline ExprNode *ExpressionOrConditionRoot(const Statement *statement)
{
    return statement && (statement->kind == kStmtExpression || statement->kind == kStmtIf) && statement->expr
               ? statement->expr->root
               : nullptr;
}

// A node that reads or writes a temporary's value: its location node, not
// a memory reference through it.
inline bool IsTempNode(const ExprNode *node)
{
    return node && node->kind == kExprLocation && node->payload.location &&
           node->payload.location->kind == kLocTemp && !(node->payload.location->flags & kLocMemory);
}

// A location node of a temporary, also a memory reference through it (the
// node names the temporary either way).
inline bool IsTempPlaceNode(const ExprNode *node)
{
    return node && node->kind == kExprLocation && node->payload.location &&
           node->payload.location->kind == kLocTemp;
}
