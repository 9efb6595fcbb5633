// DataFlow liveness: block sets, statement use and definition sets, the
// block summaries, the fixed point over the blocks and each statement's
// live-out set.
//
// Per statement s (last to first in its block), with U = uses(s),
// K = defs(s) minus U (computed on the way, not kept):
//   block USE := (USE - K) | U      block DEF := (DEF - U) | K
// Per block, passes from the last block to the first until nothing changes:
//   OUT := union of the successors' IN      IN := USE | (OUT - DEF)
// Per statement, last to first, from live = OUT of its block:
//   liveout(s) := live                      live := U | (live - K)
#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "foundation/PoolAllocator.h"
#include "ir/AnalysisLimit.h"
#include "ir/FlatMap.h"
#include "ircore/BitSet.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "decompiler/dataflow/NestedListIterator.h"
#include "ir/Statement.h"
#include "decompiler/dataflow/StatementIterator.h"
#include "decompiler/dataflow/UsesDefs.h"

ExprTree *DataFlow::StatementTree(Statement *statement)
{
    if (!statement || !statement->expr)
        return nullptr;
    switch (statement->kind) {
    case kStmtExpression:
    case kStmtIf:
        return statement->expr->root ? statement->expr : nullptr;
    case kStmtAssembly:
        return statement->expr;
    default:
        return nullptr;
    }
}

void DataFlow::ForgetSets()
{
    if (!proc)
        return;
    for (BasicBlock *block : proc->Analysis().blocks) {
        if (!block)
            continue;
        block->useRegs = block->defRegs = block->liveIn = block->liveOut = nullptr;
    }
    StatementIterator it(*proc);
    for (Statement *s = it.First(); s; s = it.Next())
        for (ExprTree *tree : {s->expr, s->init, s->step})
            if (tree)
                tree->Clear();
}

void DataFlow::AllocateBlockSets()
{
    if (!usable_)
        return;
    ForgetSets();
    MakeBlockSets();
}

void DataFlow::MakeBlockSets()
{
    // Four sets per block and three per statement (uses, defs, live-out);
    // the records fit the procedure (nested statements only add records).
    uint64_t expected = 0;
    for (BasicBlock *block : proc->Analysis().blocks)
        if (block)
            expected += 4 + 3 * static_cast<uint64_t>(block->statements.Count());
    ReplaceSetPools("proc.liveset", expected);
    for (BasicBlock *block : proc->Analysis().blocks) {
        if (!block)
            continue;
        block->useRegs = NewBitSet();
        block->defRegs = NewBitSet();
        block->liveIn = NewBitSet();
        block->liveOut = NewBitSet();
    }
}

void DataFlow::ComputeStatementUseDef()
{
    if (!usable_ || !proc)
        return;
    StatementIterator it(*proc);
    for (Statement *s = it.First(); s; s = it.Next()) {
        // Sets of a former pool are forgotten on the way (as ForgetSets
        // does for the statements).
        for (ExprTree *each : {s->expr, s->init, s->step})
            if (each)
                each->Clear();
        ExprTree *tree = StatementTree(s);
        if (!tree)
            continue;
        if (s->kind == kStmtAssembly) {
            // An instruction the processor did not translate may read and
            // write any register.
            tree->uses = NewBitSet();
            tree->defs = NewBitSet();
            AddAllRegisters(*tree->uses);
            AddAllRegisters(*tree->defs);
        } else {
            ComputeUsesDefs(*tree, this);
        }
    }
}

void DataFlow::SummariseBlocks()
{
    // Member by member: a statement costs its own few members, not a pass
    // over every location of the procedure. With K = defs - U (never
    // kept), (USE - K) | U equals (USE - defs) | U, and the live-out step
    // below needs only defs.
    NestedListIterator it(*proc);
    for (Statement *s = it.Last(); s; s = it.Prev()) {
        ExprTree *tree = StatementTree(s);
        BasicBlock *block = it.Block();
        if (!tree || !tree->uses || !tree->defs || !block->useRegs)
            continue;
        // The live-out set is made here and filled once the blocks are
        // solved.
        tree->liveout = NewBitSet();
        const BitSet &uses = *tree->uses;
        const BitSet &defs = *tree->defs;
        BitSet &use = *block->useRegs;
        BitSet &def = *block->defRegs;
        if (uses.nbits != use.nbits || defs.nbits != use.nbits || def.nbits != use.nbits)
            throw BitSetMismatch();
        defs.ForEachMember([&](uint32_t i) {
            if (uses.Test(i))
                return;
            use.Reset(i);
            def.Set(i);
        });
        uses.ForEachMember([&](uint32_t i) {
            use.Set(i);
            def.Reset(i);
        });
    }
}

void DataFlow::SolveBlocks()
{
    // Past kSparseSetWords the working sets are sparse ones, as the blocks'
    // own sets are: each block then costs the few locations live at its
    // ends, not the words of every location of the procedure (a procedure
    // of many blocks and many locations would cost their product per pass).
    const uint32_t members = static_cast<uint32_t>(nLocs);
    const bool sparse = BitSet::WordsFor(members) > kSparseSetWords;
    BitSet out(members);
    BitSet in(members);
    BitSet none(members);
    if (sparse) {
        out.InitSparse(members);
        in.InitSparse(members);
        none.InitSparse(members);
    }
    const int count = proc->Analysis().blocks.Count();
    BasicBlock *const *blocks = proc->Analysis().blocks.Items();
    // A block is worked out again only while a successor's IN changed
    // since it was last worked out: any other block would come out as it
    // stands. The passes and their order are those of working every block
    // in every pass, and so is each change; a pass merely skips blocks
    // that would not change. Each block's predecessors by position come
    // from the successor lists the equations read (a block listed twice
    // is worked in every pass).
    std::vector<uint8_t> pending(static_cast<size_t>(count), 1);
    std::vector<std::vector<int>> readers(static_cast<size_t>(count));
    bool everyPass = false;
    {
        FlatMap<const BasicBlock *, int> position;
        position.Reserve(static_cast<size_t>(count));
        for (int b = 0; b < count && !everyPass; ++b)
            if (blocks[b] && !position.Insert(blocks[b], b + 1).second)
                everyPass = true;
        for (int b = 0; b < count && !everyPass; ++b) {
            if (!blocks[b] || !blocks[b]->liveIn)
                continue;
            for (BasicBlock *next : blocks[b]->successors)
                if (const int *at = next && next->liveIn ? position.Find(next) : nullptr)
                    readers[static_cast<size_t>(*at - 1)].push_back(b);
        }
    }
    bool changed = true;
    PassLimit passes("liveness", PassLimit::ForSize(count));
    while (changed) {
        passes.Next();
        changed = false;
        // Last block first: liveness flows backwards, so a procedure whose
        // blocks mostly follow their flow settles in few passes.
        for (int b = count - 1; b >= 0; --b) {
            BasicBlock *block = blocks[b];
            if (!block || !block->liveIn || (!everyPass && !pending[static_cast<size_t>(b)]))
                continue;
            pending[static_cast<size_t>(b)] = 0;
            // A set grown dense at a former block starts sparse again.
            if (sparse && !out.sparse)
                out.InitSparse(members);
            if (sparse && !in.sparse)
                in.InitSparse(members);
            out.ClearAll();
            for (BasicBlock *next : block->successors)
                if (next && next->liveIn)
                    BitSet::Liveness(out, out, none, *next->liveIn);
            BitSet::Liveness(in, out, *block->defRegs, *block->useRegs);
            const bool inChanged = !in.Equals(*block->liveIn);
            if (inChanged || !out.Equals(*block->liveOut)) {
                block->liveIn->CopyFrom(in);
                block->liveOut->CopyFrom(out);
                changed = true;
            }
            if (inChanged && !everyPass)
                for (int reader : readers[static_cast<size_t>(b)])
                    pending[static_cast<size_t>(reader)] = 1;
        }
    }
}

void DataFlow::ComputeStatementLiveOut()
{
    // Past kSparseSetWords the running set is a sparse one, so that each
    // statement's copy and update cost its members (a block's few live
    // locations), not the words of every location.
    const bool sparse = BitSet::WordsFor(static_cast<uint32_t>(nLocs)) > kSparseSetWords;
    BitSet live(static_cast<uint32_t>(nLocs));
    for (BasicBlock *block : proc->Analysis().blocks) {
        if (!block || !block->liveOut)
            continue;
        // A set grown dense in a former block starts sparse again.
        if (sparse && !live.sparse)
            live.InitSparse(static_cast<uint32_t>(nLocs));
        live.CopyFrom(*block->liveOut);
        for (int i = block->statements.Count() - 1; i >= 0; --i) {
            ExprTree *tree = StatementTree(block->statements.Items()[i]);
            if (!tree || !tree->liveout || !tree->uses || !tree->defs)
                continue;
            tree->liveout->CopyFrom(live);
            // U | (live - K) equals U | (live - defs).
            BitSet::Liveness(live, live, *tree->defs, *tree->uses);
        }
    }
}

bool DataFlow::ComputeLiveness()
{
    if (!usable_ || !proc)
        return false;
    // The block sets replace the former ones, and the walk that computes
    // the statements' sets clears their former ones first: one walk over
    // the statements instead of two.
    MakeBlockSets();
    ComputeStatementUseDef();
    SummariseBlocks();
    SolveBlocks();
    ComputeStatementLiveOut();
    return true;
}
