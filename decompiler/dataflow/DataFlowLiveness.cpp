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
#include <algorithm>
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

namespace {

// to := from, for a set `to` from the pools. A sparse list longer than the
// room `to` has (a list of at most a set's words: a longer one is kept as
// words) moves to room from `room` (a callable answering that many words
// of the word pool) instead of a list on the heap: room for its length,
// at least twice the former room up to a set's words, so that a set grown
// again and again (a block's, pass after pass) takes few rooms.
template <typename Room>
void CopyIntoRoom(BitSet &to, const BitSet &from, Room room)
{
    if (from.sparse && to.sparse && to.nbits == from.nbits && from.count > to.capacity && from.count <= from.nwords) {
        const uint32_t bytes = from.wide ? 4 : 2;
        const uint32_t needed = (from.count * bytes + 3) / 4;
        const uint32_t words = std::min(std::max(needed, to.capacity * bytes / 2), from.nwords);
        to.InitSparse(from.nbits, room(words), words);
    }
    to.CopyFrom(from);
}

} // namespace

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
        if (!uses.sparse && !defs.sparse && !use.sparse && !def.sparse) {
            // A word at a time, the same steps: with K = defs - uses,
            // USE := (USE - K) | uses and DEF := (DEF | K) - uses.
            for (uint32_t w = 0; w < use.nwords; ++w) {
                const uint32_t u = uses.words[w];
                const uint32_t k = defs.words[w] & ~u;
                use.words[w] = (use.words[w] & ~k) | u;
                def.words[w] = (def.words[w] | k) & ~u;
            }
            continue;
        }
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
    // The readers of block b (the blocks listing it as a successor) are
    // readers[firstReader[b] .. firstReader[b + 1]).
    std::vector<uint8_t> pending(static_cast<size_t>(count), 1);
    std::vector<int> firstReader(static_cast<size_t>(count) + 1, 0);
    std::vector<int> readers;
    bool everyPass = false;
    {
        FlatMap<const BasicBlock *, int> position;
        position.Reserve(static_cast<size_t>(count));
        for (int b = 0; b < count && !everyPass; ++b)
            if (blocks[b] && !position.Insert(blocks[b], b + 1).second)
                everyPass = true;
        // The edges (successor position, block position), in the order of
        // the blocks and their lists, filed by successor.
        std::vector<std::pair<int, int>> edges;
        for (int b = 0; b < count && !everyPass; ++b) {
            if (!blocks[b] || !blocks[b]->liveIn)
                continue;
            for (BasicBlock *next : blocks[b]->successors)
                if (const int *at = next && next->liveIn ? position.Find(next) : nullptr) {
                    edges.emplace_back(*at - 1, b);
                    ++firstReader[static_cast<size_t>(*at)];
                }
        }
        for (int b = 0; b < count; ++b)
            firstReader[static_cast<size_t>(b) + 1] += firstReader[static_cast<size_t>(b)];
        readers.resize(edges.size());
        std::vector<int> filled(firstReader.begin(), firstReader.end() - 1);
        for (const std::pair<int, int> &edge : edges)
            readers[static_cast<size_t>(filled[static_cast<size_t>(edge.first)]++)] = edge.second;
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
            // The first successor's IN is copied (the union with nothing),
            // the others' joined to it.
            out.ClearAll();
            bool first = true;
            for (BasicBlock *next : block->successors) {
                if (!next || !next->liveIn)
                    continue;
                if (first) {
                    if (next->liveIn->nbits != out.nbits)
                        throw BitSetMismatch();
                    out.CopyFrom(*next->liveIn);
                    first = false;
                } else {
                    BitSet::Liveness(out, out, none, *next->liveIn);
                }
            }
            BitSet::Liveness(in, out, *block->defRegs, *block->useRegs);
            const bool inChanged = !in.Equals(*block->liveIn);
            if (inChanged || !out.Equals(*block->liveOut)) {
                CopyIntoRoom(*block->liveIn, in, [this](uint32_t words) { return NextWords(words); });
                CopyIntoRoom(*block->liveOut, out, [this](uint32_t words) { return NextWords(words); });
                changed = true;
            }
            if (inChanged && !everyPass)
                for (int r = firstReader[static_cast<size_t>(b)]; r < firstReader[static_cast<size_t>(b) + 1]; ++r)
                    pending[static_cast<size_t>(readers[static_cast<size_t>(r)])] = 1;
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
            CopyIntoRoom(*tree->liveout, live, [this](uint32_t words) { return NextWords(words); });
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
