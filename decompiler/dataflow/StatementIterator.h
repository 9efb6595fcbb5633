// StatementIterator: walks every top-level statement of a procedure's
// blocks, blocks in order and each block's statements in list order.
#pragma once

#include "foundation/GrowableArray.h"

class BasicBlock;
class Proc;
class Statement;

// Blocks without statements and missing entries are skipped. The block
// list must not change while the walk runs (the statements of the current
// block may, through EraseAndNext).
class StatementIterator {
public:
    explicit StatementIterator(const GrowableArray<BasicBlock *> &blocks) : blocks_(blocks) {}
    explicit StatementIterator(const Proc &proc);

    // The first statement, or none.
    Statement *First();
    // The statement after the current one, or none at the end.
    Statement *Next();
    // Removes the current statement from its block's list and answers the
    // one that follows it (none at the end).
    Statement *EraseAndNext();
    // The block of the current statement; none before First and at the end.
    BasicBlock *Block() const { return block_; }

private:
    // From (blockIndex_, statementIndex_) onwards: the first statement
    // there is, making it current.
    Statement *Settle();

    const GrowableArray<BasicBlock *> &blocks_;
    BasicBlock *block_ = nullptr;
    int blockIndex_ = 0;
    int statementIndex_ = 0;
};
