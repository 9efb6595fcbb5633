// NestedListIterator: walks every top-level statement of a procedure's
// blocks, blocks in order but each block's statements from the last to the
// first (the order in which liveness summarises a block).
#pragma once

#include "foundation/GrowableArray.h"

class BasicBlock;
class Proc;
class Statement;

// Blocks without statements and missing entries are skipped. Neither the
// block list nor the statement lists may change during the walk.
class NestedListIterator {
public:
    explicit NestedListIterator(const GrowableArray<BasicBlock *> &blocks) : blocks_(blocks) {}
    explicit NestedListIterator(const Proc &proc);

    // The last statement of the first block that has one, or none.
    Statement *Last();
    // The statement before the current one in its block; after a block's
    // first statement, the last statement of the next block; none at the
    // end.
    Statement *Prev();
    // The block of the current statement; none before Last and at the end.
    BasicBlock *Block() const { return block_; }

private:
    // From block blockIndex_ onwards, starting at statementIndex_ in that
    // block (counting down): the first statement there is.
    Statement *Settle();

    const GrowableArray<BasicBlock *> &blocks_;
    BasicBlock *block_ = nullptr;
    int blockIndex_ = 0;
    int statementIndex_ = -1;
};
