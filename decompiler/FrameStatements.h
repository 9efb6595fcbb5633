// Statement and tree tests shared by the frame-reference, flags,
// stack-pointer and return steps: the root of a statement, casts passed
// over, "reg +/- c", empty statements, new temporaries, and whether a tree
// reads a place or touches the stack pointer.
#pragma once

#include <climits>
#include <cstdint>

#include "ir/ExprNode.h"
#include "ir/StatementRoots.h"

class Proc;
class Statement;

namespace frame_statements {

// The node under any casts (bounded in depth).
const ExprNode *SkipCasts(const ExprNode *node);

// "reg + c" / "reg - c" with `isReg` accepting the register: the constant
// and whether it is added.
template <class IsReg>
bool RegisterArithmetic(const ExprNode *node, IsReg isReg, int64_t &c, bool &added)
{
    if (!node || (node->kind != kExprAdd && node->kind != kExprSub) || !isReg(node->left) ||
        !ExprNode::IsConstant(node->right))
        return false;
    c = ExprNode::ConstantValue(node->right);
    if (c < INT32_MIN || c > INT32_MAX)
        return false;
    added = node->kind == kExprAdd;
    return true;
}

// An expression statement without a tree, or with a tree without a root.
bool IsEmptyExpression(const Statement *statement);

// "t = value" with a new temporary t of `size` bytes, at the address and
// stack offset of `at`; `temp` is t's node in it. The caller notes the
// location and the nodes it keeps.
Statement *NewTempAssignment(Proc &proc, const Statement *at, ExprNode *value, int size, ExprNode *&temp);

// Whether the tree reads the place (a register or temporary node):
// an assignment's or pop's destination register is written, not read.
bool ReadsPlace(ExprNode *root, const ExprNode *place);

// Whether the tree touches the stack pointer: reads or writes it, pushes
// or pops.
bool UsesStackPointer(ExprNode *root);

} // namespace frame_statements
