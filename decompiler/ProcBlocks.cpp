// Proc: the blocks of a procedure made from the walker's block graph, their
// release, the block look-ups and the procedure's link text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "binfile/Function.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/DominatorAnalysis.h"
#include "decompiler/Proc.h"
#include "decompiler/discovery/WalkRecords.h"
#include "foundation/FlatIndex.h"
#include "foundation/PointerSet.h"
#include "foundation/PoolAllocator.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ircore/Location.h"
#include "ir/ProcLink.h"
#include "foundation/TStream.h"

namespace {

// Where a block stands in the procedure's order: the start of its walker
// block; a tail-call block (which starts at the other procedure's entry)
// stands at its jump, between the jump's block and the fall-through.
uint64_t OrderAddress(const BasicBlock *block)
{
    const WalkBlock *walk = block->walkerBlock;
    if (!walk)
        return 0;
    return walk->tailStub && walk->end ? walk->end->from.Value() : walk->start.Value();
}

// Block order of a procedure: by the start of the walker block, ascending.
bool StartsBelow(const BasicBlock *a, const BasicBlock *b) { return OrderAddress(a) < OrderAddress(b); }

} // namespace

int CompareBlockStart(const BasicBlock *a, const BasicBlock *b)
{
    if (StartsBelow(a, b))
        return -1;
    return StartsBelow(b, a) ? 1 : 0;
}

BasicBlock *Proc::NewBasicBlock(WalkBlock *walkerBlock)
{
    BasicBlock *block = new BasicBlock(walkerBlock);
    block->owner = this;
    if (!analysis_.allBlocks.Append(block)) {
        delete block;
        return nullptr;
    }
    return block;
}

void Proc::BuildBlocks()
{
    // The blocks of the last build or mapping (MapBlocks counts them
    // without building): room for this build's, up to the most a
    // procedure may have.
    const size_t expected = static_cast<size_t>(std::min<int32_t>(std::max<int32_t>(blockCount, 1),
                                                                  static_cast<int32_t>(BasicBlock::kUnnumbered) + 1));
    BasicBlock *entry = NewBasicBlock(entryWalkerBlock);
    analysis_.blocks.Clear();
    analysis_.outputBlocks.Clear();
    analysis_.entryBlock = nullptr;
    analysis_.exitBlock = nullptr;
    blockCount = 0;
    covered_.clear();
    if (!entry || !entry->walkerBlock)
        return;

    // Depth first over the walker graph; each walker block gets one block,
    // found again through the index rather than by searching the list (a
    // flat index: no record per block). With each block made, whether its
    // walker block's tail jump leaves the procedure, asked once per block
    // rather than once per edge (its branch record is seldom in the cache).
    struct Made {
        BasicBlock *block;
        bool tailJumpsOut;
    };
    struct WalkBlockHash {
        size_t operator()(const WalkBlock *walk) const { return reinterpret_cast<uintptr_t>(walk) >> 4; }
    };
    analysis_.blocks.Reserve(static_cast<int>(expected));
    analysis_.blocks.Append(entry);
    std::vector<Made> made;
    made.reserve(expected);
    made.push_back({entry, TailJumpsOut(entry->walkerBlock)});
    FlatIndex<const WalkBlock *, WalkBlockHash> madeFor;
    madeFor.Reserve(expected);
    madeFor.Add(entry->walkerBlock, 0);
    std::vector<int32_t> stack{0};
    while (!stack.empty()) {
        const Made from = made[static_cast<size_t>(stack.back())];
        stack.pop_back();
        if (from.tailJumpsOut)
            continue;
        const WalkBlock *walk = from.block->walkerBlock;
        for (WalkBlock *next : walk->successors) {
            next = SuccessorInProc(walk, next);
            if (!next || madeFor.Find(next) >= 0)
                continue;
            BasicBlock *nextBlock = NewBasicBlock(next);
            if (!nextBlock)
                continue;
            nextBlock->number = 0;
            const int32_t position = static_cast<int32_t>(made.size());
            made.push_back({nextBlock, TailJumpsOut(next)});
            madeFor.Add(next, position);
            analysis_.blocks.Append(nextBlock);
            stack.push_back(position);
        }
    }
    // The made block of a walker block; none for one not made.
    auto madeAt = [&made, &madeFor](const WalkBlock *walk) -> const Made * {
        const int32_t position = walk ? madeFor.Find(walk) : -1;
        return position >= 0 ? &made[static_cast<size_t>(position)] : nullptr;
    };

    // The entry block first, the others by start address.
    std::stable_sort(analysis_.blocks.begin() + 1, analysis_.blocks.end(), StartsBelow);

    for (BasicBlock *block : analysis_.blocks) {
        block->successors.Reserve(block->walkerBlock->successors.Count() + 1);
        block->predecessors.Reserve(block->walkerBlock->predecessors.Count());
        // (A block whose tail jump leaves the procedure has no successor
        // inside it.)
        if (!madeAt(block->walkerBlock)->tailJumpsOut)
            for (WalkBlock *next : block->walkerBlock->successors) {
                const Made *at = madeAt(SuccessorInProc(block->walkerBlock, next));
                if (!at)
                    continue;
                BasicBlock *to = at->block;
                BasicBlock::AppendOnce(block->successors, to);
                // A tail-call block is in no walker list: its one
                // predecessor is the block of its jump.
                if (to->walkerBlock->tailStub)
                    BasicBlock::AppendOnce(to->predecessors, block);
            }
        for (WalkBlock *previous : block->walkerBlock->predecessors) {
            const Made *at = madeAt(previous);
            if (at && !at->tailJumpsOut)
                BasicBlock::AppendOnce(block->predecessors, at->block);
        }
    }
    const int count = analysis_.blocks.Count();
    for (int i = 0; i < count; ++i)
        analysis_.blocks.Items()[i]->number = static_cast<uint16_t>(i);
    analysis_.entryBlock = analysis_.blocks.At(0);

    // The exit block: every block that returns or stops leads to it.
    BasicBlock *exit = NewBasicBlock(exitWalkerBlock);
    if (exit) {
        for (int i = 0; i < count; ++i) {
            BasicBlock *block = analysis_.blocks.Items()[i];
            const WalkBlock *walk = block->walkerBlock;
            if ((walk->successors.IsEmpty() && walk->end && (walk->end->flags & kWalkReturn)) || walk->tailStub) {
                block->successors.Append(exit);
                exit->predecessors.Append(block);
            }
        }
        exit->number = static_cast<uint16_t>(count);
        analysis_.blocks.Append(exit);
        analysis_.exitBlock = exit;
    }
    blockCount = analysis_.blocks.Count();
    IndexBlocks();
    ComputeCodeSize();

    // The code ranges, merged, for HoldsAddress after the blocks are gone.
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (int i = 0; i < count; ++i) {
        const WalkBlock *walk = analysis_.blocks.Items()[i]->walkerBlock;
        const uint64_t start = walk->start.Value();
        const uint64_t size = walk->size > 0 ? static_cast<uint64_t>(walk->size) : 0;
        const uint64_t end = start + size < start ? UINT64_MAX : start + size;
        if (end > start)
            ranges.emplace_back(start, end);
    }
    std::sort(ranges.begin(), ranges.end());
    for (const auto &range : ranges) {
        if (!covered_.empty() && range.first <= covered_.back().second)
            covered_.back().second = std::max(covered_.back().second, range.second);
        else
            covered_.push_back(range);
    }

    if (IsTracing()) {
        String text("=====================================\n");
        PrintLink(text);
        text << " - Control Flow Graph\n";
        Trace(text.Text());
        for (BasicBlock *block : analysis_.blocks) {
            String line;
            String address;
            if (block->walkerBlock)
                block->walkerBlock->start.ToString(address);
            line.Printf("Block %d : %s\n", block->number, address.Text());
            block->Dump(line);
            Trace(line.Text());
        }
    }
}

void Proc::MapBlocks()
{
    analysis_.blocks.Clear();
    analysis_.outputBlocks.Clear();
    analysis_.entryBlock = nullptr;
    analysis_.exitBlock = nullptr;
    blockCount = 0;
    covered_.clear();
    if (!entryWalkerBlock)
        return;

    // The walker blocks BuildBlocks would make blocks of: depth first from
    // the entry over successors, each once.
    std::vector<const WalkBlock *> reached{entryWalkerBlock};
    PointerSet seen;
    seen.Insert(entryWalkerBlock);
    for (size_t i = 0; i < reached.size(); ++i) {
        if (TailJumpsOut(reached[i]))
            continue;
        for (WalkBlock *next : reached[i]->successors) {
            next = SuccessorInProc(reached[i], next);
            if (next && seen.Insert(next))
                reached.push_back(next);
        }
    }

    // Those blocks and the exit block, as ComputeCodeSize counts them.
    uint32_t size = 0;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    ranges.reserve(reached.size());
    for (const WalkBlock *walk : reached) {
        if (walk->size > 0)
            size += static_cast<uint32_t>(walk->size);
        const uint64_t start = walk->start.Value();
        const uint64_t bytes = walk->size > 0 ? static_cast<uint64_t>(walk->size) : 0;
        const uint64_t end = start + bytes < start ? UINT64_MAX : start + bytes;
        if (end > start)
            ranges.emplace_back(start, end);
    }
    if (exitWalkerBlock && exitWalkerBlock->size > 0)
        size += static_cast<uint32_t>(exitWalkerBlock->size);
    codeSize = size;
    blockCount = static_cast<int32_t>(reached.size()) + 1;

    std::sort(ranges.begin(), ranges.end());
    for (const auto &range : ranges) {
        if (!covered_.empty() && range.first <= covered_.back().second)
            covered_.back().second = std::max(covered_.back().second, range.second);
        else
            covered_.push_back(range);
    }
}

void Proc::ComputeCodeSize()
{
    uint32_t size = 0;
    for (const BasicBlock *block : analysis_.allBlocks)
        if (block->walkerBlock && block->walkerBlock->size > 0)
            size += static_cast<uint32_t>(block->walkerBlock->size);
    codeSize = size;
}

void Proc::FreeAnalysis() { analysis_.Reset(context_); }

void Proc::RemoveBlock(BasicBlock *block)
{
    if (!block)
        return;
    block->Detach();
    for (BasicBlock *other : analysis_.blocks)
        if (other)
            other->ForgetBlock(block);
}

void Proc::IndexBlocks()
{
    analysis_.byNumber.Clear();
    analysis_.byStart.Clear();
    analysis_.indexedCount = analysis_.blocks.Count();
    for (int i = 0; i < analysis_.blocks.Count(); ++i) {
        const BasicBlock *block = analysis_.blocks.Items()[i];
        analysis_.byNumber.Set(block->number, i);
        if (block->walkerBlock)
            analysis_.byStart.Set(block->walkerBlock->start.Value(), i);
    }
}

BasicBlock *Proc::FindBlock(int number) const
{
    // The index answers while the block it names is still where it was;
    // after edits to the list the search from the last answers.
    if (analysis_.blocks.Count() == analysis_.indexedCount && analysis_.blocks.Count() > 0) {
        const int at = analysis_.byNumber.Find(number);
        if (at < 0)
            return nullptr;
        if (analysis_.blocks.Items()[at]->number == number)
            return analysis_.blocks.Items()[at];
    }
    for (int i = analysis_.blocks.Count() - 1; i >= 0; --i)
        if (analysis_.blocks.Items()[i]->number == number)
            return analysis_.blocks.Items()[i];
    return nullptr;
}

BasicBlock *Proc::FindBlockByAddress(Address address) const
{
    if (analysis_.blocks.Count() == analysis_.indexedCount && analysis_.blocks.Count() > 0) {
        const int at = analysis_.byStart.Find(address.Value());
        if (at < 0)
            return nullptr;
        const WalkBlock *walk = analysis_.blocks.Items()[at]->walkerBlock;
        if (walk && walk->start == address)
            return analysis_.blocks.Items()[at];
    }
    for (int i = analysis_.blocks.Count() - 1; i >= 0; --i) {
        const WalkBlock *walk = analysis_.blocks.Items()[i]->walkerBlock;
        if (walk && walk->start == address)
            return analysis_.blocks.Items()[i];
    }
    return nullptr;
}

BasicBlock *Proc::FindBlockContaining(Address address) const
{
    for (int i = analysis_.blocks.Count() - 1; i >= 0; --i) {
        const WalkBlock *walk = analysis_.blocks.Items()[i]->walkerBlock;
        if (walk && walk->Covers(address))
            return analysis_.blocks.Items()[i];
    }
    return nullptr;
}

bool Proc::HoldsAddress(Address address) const
{
    const uint64_t value = address.Value();
    auto after = std::upper_bound(covered_.begin(), covered_.end(), std::make_pair(value, UINT64_MAX));
    if (after == covered_.begin())
        return false;
    --after;
    return value >= after->first && value < after->second;
}

void Proc::PrintLink(TStream &out) const { PrintProcLink(out, *this, function); }
