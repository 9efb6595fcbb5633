// NestedListIterator: backward walk over each block's statements.
#include "decompiler/dataflow/NestedListIterator.h"

#include <cstdint>

#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"

NestedListIterator::NestedListIterator(const Proc &proc) : blocks_(proc.Analysis().blocks) {}

// Settle clamps the start index to the block's last statement and steps down past null entries. An
// empty block makes the index -1, so that block is skipped.
Statement *NestedListIterator::Settle()
{
    for (; blockIndex_ < blocks_.Count(); ++blockIndex_) {
        BasicBlock *block = blocks_.Items()[blockIndex_];
        if (block) {
            if (statementIndex_ >= block->statements.Count())
                statementIndex_ = block->statements.Count() - 1;
            for (; statementIndex_ >= 0; --statementIndex_) {
                Statement *s = block->statements.Items()[statementIndex_];
                if (s) {
                    block_ = block;
                    return s;
                }
            }
        }
        // The next block starts at its last statement.
        statementIndex_ = INT32_MAX;
    }
    block_ = nullptr;
    return nullptr;
}

Statement *NestedListIterator::Last()
{
    blockIndex_ = 0;
    statementIndex_ = INT32_MAX;
    return Settle();
}

Statement *NestedListIterator::Prev()
{
    // Once the walk has ended, block_ is null and every further Prev answers none.
    if (!block_)
        return nullptr;
    // Stepping below 0 lets Settle move on to the next block, starting from its last statement.
    --statementIndex_;
    return Settle();
}
