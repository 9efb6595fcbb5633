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
#include <cstring>
#include <memory>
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

// Gives the sparse set `to` room for `n` members from `room` (a callable
// answering that many words of the word pool) when its own room is too
// small and the list stays a list (at most a set's words: a longer one is
// kept as words): room for n, at least twice the former room up to a
// set's words, so that a set grown again and again (a block's, pass after
// pass) takes few rooms.
template <typename Room>
void MakeRoom(BitSet &to, uint32_t n, Room room)
{
    if (!to.sparse || n <= to.capacity || n > to.nwords)
        return;
    const uint32_t bytes = to.wide ? 4 : 2;
    const uint32_t needed = (n * bytes + 3) / 4;
    const uint32_t words = std::min(std::max(needed, to.capacity * bytes / 2), to.nwords);
    if (to.listOwned) {
        to.InitSparse(to.nbits, room(words), words);
        return;
    }
    // Nothing of the heap to free (a sparse set owns no words): the list
    // moves to the new room as InitSparse would move it.
    to.count = 0;
    to.StartSparse(to.nbits, room(words), words);
}

// to := from, for a set `to` from the pools. A sparse list longer than the
// room `to` has moves to room from the pool (MakeRoom) instead of a list
// on the heap.
template <typename Room>
void CopyIntoRoom(BitSet &to, const BitSet &from, Room room)
{
    if (from.sparse && to.sparse && to.nbits == from.nbits && &to != &from) {
        MakeRoom(to, from.count, room);
        if (from.count <= to.capacity) {
            // Lists of one width (one size): CopyFrom's copy of the list.
            if (from.count)
                std::memmove(to.members, from.members, static_cast<size_t>(from.count) * (to.wide ? 4 : 2));
            to.count = from.count;
            return;
        }
    }
    to.CopyFrom(from);
}

// A block's USE and DEF while SummariseBlocks goes over its statements,
// held as words over every location: setting or clearing a member costs a
// bit, not a search and a shift in a sparse list. The words a block
// touches are noted, so that handing the sets back (Store) and clearing
// the words cost the block's own members, not a pass over every word.
// Between blocks every word is clear.
class SummaryWords {
public:
    explicit SummaryWords(uint32_t nwords) : use_(nwords, 0), def_(nwords, 0), noted_(nwords, 0) {}

    // Starts from the block's sets as they stand.
    void Load(const BitSet &use, const BitSet &def)
    {
        use.ForEachMember([this](uint32_t i) { use_[Note(i)] |= Bit(i); });
        def.ForEachMember([this](uint32_t i) { def_[Note(i)] |= Bit(i); });
    }
    // A statement reads location i: USE gains it, DEF loses it.
    void Read(uint32_t i)
    {
        const uint32_t w = Note(i);
        use_[w] |= Bit(i);
        def_[w] &= ~Bit(i);
    }
    // A statement writes location i without reading it: DEF gains it, USE
    // loses it.
    void Write(uint32_t i)
    {
        const uint32_t w = Note(i);
        use_[w] &= ~Bit(i);
        def_[w] |= Bit(i);
    }
    // Makes `use` and `def` the sets held (room for their lists from
    // `room`, as MakeRoom gives) and clears the words.
    template <typename Room>
    void Store(BitSet &use, BitSet &def, Room room)
    {
        std::sort(touched_.begin(), touched_.end());
        StoreOne(use_, use, room);
        StoreOne(def_, def, room);
        for (uint32_t w : touched_)
            noted_[w] = 0;
        touched_.clear();
    }

private:
    static uint32_t Bit(uint32_t i) { return 1u << (i & 31); }
    // The word of member i, noted as touched.
    uint32_t Note(uint32_t i)
    {
        const uint32_t w = i >> 5;
        if (!noted_[w]) {
            noted_[w] = 1;
            touched_.push_back(w);
        }
        return w;
    }
    template <typename Room>
    void StoreOne(std::vector<uint32_t> &words, BitSet &set, Room room)
    {
        list_.clear();
        for (uint32_t w : touched_) {
            for (uint32_t bits = words[w]; bits; bits &= bits - 1)
                list_.push_back(w * 32 + static_cast<uint32_t>(__builtin_ctz(bits)));
            words[w] = 0;
        }
        const uint32_t n = static_cast<uint32_t>(list_.size());
        MakeRoom(set, n, room);
        set.AssignMembers(list_.data(), n);
    }

    std::vector<uint32_t> use_, def_;
    std::vector<uint8_t> noted_;    // per word: listed in touched_
    std::vector<uint32_t> touched_; // words holding a member since the last Store
    std::vector<uint32_t> list_;    // the members of one set, ascending
};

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
    // Current for the whole pass, not made so again for each tree.
    CurrentDataFlowScope current(this);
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
            BitSet &all = GatheringSet(0);
            AddAllRegisters(all);
            tree->uses = NewBitSetOf(all);
            tree->defs = NewBitSetOf(all);
        } else {
            FillUsesDefs(*tree, *this);
        }
    }
}

void DataFlow::SummariseBlocks()
{
    // Member by member: a statement costs its own few members, not a pass
    // over every location of the procedure. With K = defs - U (never
    // kept), (USE - K) | U equals (USE - defs) | U, and the live-out step
    // below needs only defs. A block whose sets are sparse is summarised
    // in words (SummaryWords) and its sets made once at its end.
    auto room = [this](uint32_t words) { return NextWords(words); };
    SummaryWords summary(BitSet::WordsFor(static_cast<uint32_t>(nLocs)));
    BasicBlock *held = nullptr; // the block whose sets the summary holds
    NestedListIterator it(*proc);
    for (Statement *s = it.Last(); s; s = it.Prev()) {
        ExprTree *tree = StatementTree(s);
        BasicBlock *block = it.Block();
        if (held && held != block) {
            summary.Store(*held->useRegs, *held->defRegs, room);
            held = nullptr;
        }
        if (!tree || !tree->uses || !tree->defs || !block->useRegs)
            continue;
        // The live-out set is made here and filled once the blocks are
        // solved.
        tree->liveout = NewBitSet();
        const BitSet &uses = *tree->uses;
        const BitSet &defs = *tree->defs;
        BitSet &use = *block->useRegs;
        BitSet &def = *block->defRegs;
        if (uses.nbits != use.nbits || defs.nbits != use.nbits || def.nbits != use.nbits) {
            if (held)
                summary.Store(*held->useRegs, *held->defRegs, room);
            throw BitSetMismatch();
        }
        if (!held && (use.sparse || def.sparse) && use.nbits == static_cast<uint32_t>(nLocs)) {
            summary.Load(use, def);
            held = block;
        }
        if (held) {
            if (defs.sparse && uses.sparse) {
                // Both lists ascending: each read once, in step.
                uint32_t j = 0;
                for (uint32_t k = 0; k < defs.count; ++k) {
                    const uint32_t i = defs.MemberAt(k);
                    while (j < uses.count && uses.MemberAt(j) < i)
                        ++j;
                    if (j == uses.count || uses.MemberAt(j) != i)
                        summary.Write(i);
                }
            } else {
                defs.ForEachMember([&](uint32_t i) {
                    if (!uses.Test(i))
                        summary.Write(i);
                });
            }
            uses.ForEachMember([&](uint32_t i) { summary.Read(i); });
            continue;
        }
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
    if (held)
        summary.Store(*held->useRegs, *held->defRegs, room);
}

void DataFlow::SolveBlocks()
{
    // Past kSparseSetWords the working sets are sparse ones, as the blocks'
    // own sets are: each block then costs the few locations live at its
    // ends, not the words of every location of the procedure (a procedure
    // of many blocks and many locations would cost their product per pass).
    const uint32_t members = static_cast<uint32_t>(nLocs);
    const bool sparse = BitSet::WordsFor(members) > kSparseSetWords;
    // IN's list lives in room of a set's words, lent for the whole solve:
    // room for every member a list holds before the set takes words, so
    // that the block's IN is merged straight into it.
    const uint32_t inRoomWords = BitSet::WordsFor(members);
    std::unique_ptr<uint32_t[]> inRoom(sparse ? new uint32_t[inRoomWords] : nullptr);
    BitSet out(members);
    BitSet in(members);
    BitSet none(members);
    if (sparse) {
        out.InitSparse(members);
        in.InitSparse(members, inRoom.get(), inRoomWords);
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
                in.InitSparse(members, inRoom.get(), inRoomWords);
            // OUT is the one successor's IN as it stands, unless that is
            // the block's own (written below before OUT is stored); else
            // the first successor's IN is copied (the union with nothing)
            // and the others' joined to it.
            const BitSet *outSet = &out;
            BasicBlock *only = nullptr;
            int successors = 0;
            for (BasicBlock *next : block->successors)
                if (next && next->liveIn) {
                    only = next;
                    ++successors;
                }
            if (successors == 1 && only != block) {
                if (only->liveIn->nbits != out.nbits)
                    throw BitSetMismatch();
                outSet = only->liveIn;
            } else {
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
            }
            BitSet::Liveness(in, *outSet, *block->defRegs, *block->useRegs);
            const bool inChanged = !in.Equals(*block->liveIn);
            if (inChanged || !outSet->Equals(*block->liveOut)) {
                CopyIntoRoom(*block->liveIn, in, [this](uint32_t words) { return NextWords(words); });
                CopyIntoRoom(*block->liveOut, *outSet, [this](uint32_t words) { return NextWords(words); });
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
    // Each statement's live-out set is worked out straight from the one
    // after it (the block's OUT for the last): with s' the statement after
    // s, liveout(s) := U' | (liveout(s') - defs(s')), which is the running
    // set of the steps above (U | (live - K) equals U | (live - defs)),
    // without a running set copied into every statement's.
    auto room = [this](uint32_t words) { return NextWords(words); };
    // A sparse set is merged straight into the word pool's next words
    // (below) or, where that does not apply, worked out in `work` (its
    // list in room lent for the whole step, of a set's words) and copied
    // to room of its length. Word sets are worked out in place, but for a
    // statement listed twice in a row (its set is both sides), which goes
    // through `work` as well.
    BitSet work;
    const bool sparse = HandsOutSparseSets();
    const uint32_t members = static_cast<uint32_t>(nLocs);
    const uint32_t workWords = BitSet::WordsFor(members);
    std::unique_ptr<uint32_t[]> workRoom(sparse ? new uint32_t[workWords] : nullptr);
    for (BasicBlock *block : proc->Analysis().blocks) {
        if (!block || !block->liveOut)
            continue;
        const BitSet *live = block->liveOut;
        const ExprTree *after = nullptr; // whose live-out set `live` is
        for (int i = block->statements.Count() - 1; i >= 0; --i) {
            ExprTree *tree = StatementTree(block->statements.Items()[i]);
            if (!tree || !tree->liveout || !tree->uses || !tree->defs)
                continue;
            BitSet &to = *tree->liveout;
            if (!after) {
                CopyIntoRoom(to, *live, room);
            } else if (to.sparse && to.nbits == members && !to.listOwned && live->sparse &&
                       after->uses->sparse && &to != live && &to != after->defs && &to != after->uses) {
                // The merged list holds at most the members of both lists:
                // it is merged straight into the word pool's next words,
                // of which the set then takes what it came to.
                const uint32_t bytes = to.wide ? 4 : 2;
                const uint32_t most = std::min(live->count + after->uses->count, to.nwords);
                const uint32_t words = std::max<uint32_t>(1, (most * bytes + 3) / 4);
                uint32_t *ahead = WordsAhead(words);
                to.count = 0;
                to.StartSparse(members, ahead, words);
                BitSet::Liveness(to, *live, *after->defs, *after->uses);
                if (to.sparse && !to.listOwned && to.words == ahead) {
                    const uint32_t taken = (to.count * bytes + 3) / 4;
                    TakeWords(taken);
                    // Its room is what it took (none for an empty list).
                    to.capacity = taken * 4 / bytes;
                    if (!taken)
                        to.words = nullptr;
                }
            } else if (to.sparse && to.nbits == members) {
                // A set grown into words at a former statement starts
                // sparse again.
                if (!work.sparse || work.nbits != members)
                    work.InitSparse(members, workRoom.get(), workWords);
                BitSet::Liveness(work, *live, *after->defs, *after->uses);
                CopyIntoRoom(to, work, room);
            } else if (&to == live || &to == after->defs || &to == after->uses) {
                if (work.nbits != to.nbits || work.sparse)
                    work.InitHeap(to.nbits);
                BitSet::Liveness(work, *live, *after->defs, *after->uses);
                CopyIntoRoom(to, work, room);
            } else {
                BitSet::Liveness(to, *live, *after->defs, *after->uses);
            }
            live = &to;
            after = tree;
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
