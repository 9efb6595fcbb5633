// Statement tests of the prologue and epilogue recognition: stack slots,
// stack allocations and releases, and the last statement with content.
#pragma once

#include <cstdint>
#include <climits>

class BasicBlock;
class ExprNode;
class Statement;

// value + delta kept within 32 bits: stack offsets come from the
// constants of the program's own code, which may be anything.
inline int32_t AddOffset(int32_t value, int64_t delta)
{
    const int64_t sum = static_cast<int64_t>(value) + delta;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

// A dereference whose operand, after any casts, is the stack pointer plus
// or minus a constant: *(T *)(sp + 8).
bool IsStackSlot(const ExprNode *node);
// An address, after any casts, that is the stack pointer plus or minus a
// constant.
bool IsStackAddress(const ExprNode *address);
// "sp = sp - n" or "sp = fp - n" (n: the constant; its negation for "+");
// true when n is 0 or more.
bool IsStackAllocation(const Statement *statement, int32_t &n);
// "sp = sp + n" (n: the constant; its negation for "-"; true when n is 0 or
// more), or "sp = &v" for a variable on a frame slot (n: the slot offset
// plus the statement's stack offset; true).
bool IsStackRelease(const Statement *statement, int32_t &n);
// From `index` downwards, the first statement that is not an empty
// expression statement (no tree, or a tree without a root); `index` is
// left at it. None (index -1) when there is none.
Statement *LastRealStatementAt(const BasicBlock *block, int &index);
