// Statement and tree tests shared by the frame-reference, flags,
// stack-pointer and return steps.
#include "decompiler/FrameStatements.h"

#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/Statement.h"

namespace frame_statements {

const ExprNode *SkipCasts(const ExprNode *node)
{
    // At most 64 casts are passed. A longer chain returns a node that is still a cast.
    for (int depth = 0; node && node->kind == kExprCast && depth < 64; ++depth)
        node = node->left;
    return node;
}

bool IsEmptyExpression(const Statement *statement)
{
    // A null statement is not counted as empty.
    return statement && statement->kind == kStmtExpression && (!statement->expr || !statement->expr->root);
}

Statement *NewTempAssignment(Proc &proc, const Statement *at, ExprNode *value, int size, ExprNode *&temp)
{
    // The temporary's location, its node and the assignment all take `size`, cut to one byte. The
    // new statement takes the address and stack offset of `at`.
    Location *location = proc.NewTempLocation();
    location->size = static_cast<uint8_t>(size);
    temp = proc.NewExprNode(kExprLocation);
    temp->payload.location = location;
    temp->size = location->size;
    ExprNode *assign = proc.NewExprNode(kExprAssign);
    assign->left = temp;
    assign->right = value;
    assign->size = temp->size;
    Statement *statement = proc.NewStatement(kStmtExpression);
    statement->address = at->address;
    statement->stackOffset = at->stackOffset;
    statement->expr = proc.NewExprTree(assign);
    return statement;
}

bool ReadsPlace(ExprNode *root, const ExprNode *place)
{
    bool reads = false;
    ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
        // A register or temporary destination is skipped, so "r = 1" does not read r. A memory
        // destination such as *p is still walked, because its address is read.
        if ((n->kind == kExprAssign || n->kind == kExprPop) && n->left != n && ExprNode::IsPlaceNode(n->left) &&
            !ExprNode::IsMemoryReference(n->left))
            return ExprNode::Walk::kSkipLeft;
        if (ExprNode::IsPlaceNode(n) && ExprNode::SameTree(n, place))
            reads = true;
        // The walk does not descend into a place node and stops once a read is found.
        return reads || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return reads;
}

bool UsesStackPointer(ExprNode *root)
{
    bool uses = false;
    ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
        // A push or pop counts because it moves the stack pointer without naming it.
        if (n->kind == kExprPush || n->kind == kExprPop || ExprNode::IsStackPointer(n))
            uses = true;
        return uses || ExprNode::IsPlaceNode(n) ? ExprNode::Walk::kSkip : ExprNode::Walk::kDescend;
    });
    return uses;
}

} // namespace frame_statements
