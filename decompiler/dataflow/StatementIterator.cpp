// StatementIterator: forward walk over a procedure's block statements.
#include "decompiler/dataflow/StatementIterator.h"

#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"

StatementIterator::StatementIterator(const Proc &proc) : blocks_(proc.Analysis().blocks) {}

Statement *StatementIterator::Settle()
{
    // The step resets statementIndex_ to 0 only when moving to a later block, so a call from Next
    // or EraseAndNext resumes inside the current block.
    for (; blockIndex_ < blocks_.Count(); ++blockIndex_, statementIndex_ = 0) {
        BasicBlock *block = blocks_.Items()[blockIndex_];
        if (!block)
            continue;
        for (; statementIndex_ < block->statements.Count(); ++statementIndex_) {
            Statement *s = block->statements.Items()[statementIndex_];
            if (s) {
                block_ = block;
                return s;
            }
        }
    }
    // A null block_ marks the end, so later Next and EraseAndNext calls answer none without moving
    // the indices.
    block_ = nullptr;
    return nullptr;
}

Statement *StatementIterator::First()
{
    blockIndex_ = 0;
    statementIndex_ = 0;
    return Settle();
}

Statement *StatementIterator::Next()
{
    if (!block_)
        return nullptr;
    ++statementIndex_;
    return Settle();
}

Statement *StatementIterator::EraseAndNext()
{
    if (!block_)
        return nullptr;
    // Settle runs without advancing the index: removing statement 2 of 5 leaves the old statement
    // 3 at index 2, which becomes current.
    block_->statements.RemoveAt(statementIndex_);
    return Settle();
}
