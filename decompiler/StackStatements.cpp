// Statement tests of the prologue and epilogue recognition: stack slots,
// stack allocations and releases, and the last statement with content.
#include "decompiler/StackStatements.h"

#include "binfile/Symbol.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/FrameStatements.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/Statement.h"

using namespace frame_statements;

// The constant and its sign that RegisterArithmetic reports are thrown away: only whether the
// dereferenced operand, after casts, is the stack pointer plus or minus a constant matters here.
bool IsStackSlot(const ExprNode *node)
{
    if (!node || node->kind != kExprDeref)
        return false;
    int64_t c = 0;
    bool added = false;
    return RegisterArithmetic(SkipCasts(node->left), ExprNode::IsStackPointer, c, added);
}

bool IsStackAddress(const ExprNode *address)
{
    int64_t c = 0;
    bool added = false;
    return address && RegisterArithmetic(SkipCasts(address), ExprNode::IsStackPointer, c, added);
}

// The source may start from the frame register as well, but only the stack pointer may be
// assigned. `n` is written even when the answer is false: "sp = sp - 16" gives n 16 (true), "sp =
// sp + 16" gives n -16 (false).
bool IsStackAllocation(const Statement *statement, int32_t &n)
{
    const ExprNode *root = RootOf(statement);
    if (!root || root->kind != kExprAssign || !ExprNode::IsStackPointer(root->left))
        return false;
    int64_t c = 0;
    bool added = false;
    auto stackOrFrame = [](const ExprNode *reg) {
        return ExprNode::IsStackPointer(reg) || ExprNode::IsFrameRegister(reg);
    };
    // Unlike IsStackRelease, the source is matched as it stands, without skipping casts.
    if (!RegisterArithmetic(root->right, stackOrFrame, c, added))
        return false;
    n = static_cast<int32_t>(added ? -c : c);
    return n >= 0;
}

// Mirror of IsStackAllocation: "sp = sp + 32" gives n 32 (true), "sp = sp - 8" gives n -8 (false).
bool IsStackRelease(const Statement *statement, int32_t &n)
{
    const ExprNode *root = RootOf(statement);
    if (!root || root->kind != kExprAssign || !ExprNode::IsStackPointer(root->left))
        return false;
    const ExprNode *source = SkipCasts(root->right);
    int64_t c = 0;
    bool added = false;
    if (RegisterArithmetic(source, ExprNode::IsStackPointer, c, added)) {
        n = static_cast<int32_t>(added ? c : -c);
        return n >= 0;
    }
    // Only the variable's first location counts. For a frame slot the answer is true whatever the
    // sign of the sum: a slot at -24 with stack offset 40 gives n 16.
    if (source && source->kind == kExprAddressOf && source->left && source->left->kind == kExprSymbol) {
        const Symbol *symbol = source->left->GetSymbol();
        if (!symbol || symbol->kind != kSymVariable)
            return false;
        const Variable *variable = static_cast<const Variable *>(symbol);
        const VarLocation *first = variable->locations.IsEmpty() ? nullptr : variable->locations.At(0);
        if (!first || !first->location || first->location->kind != kLocFrame)
            return false;
        n = static_cast<int32_t>(first->location->value + statement->stackOffset);
        return true;
    }
    return false;
}

// A null block returns none and leaves `index` untouched. An index past the end starts at the last
// statement, and an empty block leaves it at -1.
Statement *LastRealStatementAt(const BasicBlock *block, int &index)
{
    if (!block)
        return nullptr;
    if (index >= block->statements.Count())
        index = block->statements.Count() - 1;
    for (; index >= 0; --index) {
        Statement *statement = block->statements.At(index);
        if (statement && !IsEmptyExpression(statement))
            return statement;
    }
    return nullptr;
}
