// DominatorAnalysis: over the blocks of one procedure, a depth-first
// numbering, the dominator and post-dominator sets, the immediate
// dominators and post-dominators with their trees, the natural loops of the
// back edges, an interval partition, and the dominance frontier on demand.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/GrowableArray.h"

class BasicBlock;
class Loop;

// One interval: its header first, then the blocks added to it in order.
using BlockInterval = GrowableArray<BasicBlock *>;

// The analysis of one procedure's blocks. Results are written into the
// blocks (dfoNumber, dominatorList, postDominatorList, idom, domChildren,
// ipdom, postDomChildren, loops, frontier); the loops and intervals belong
// to the analysis. Every walk keeps its own stack, so procedures of tens of
// thousands of blocks cannot exhaust the call stack.
class DominatorAnalysis {
public:
    // Entries the dominator lists and the post-dominator lists of one run
    // may hold together, each kind on its own (16M: 128 MB of pointers);
    // beyond it the lists are not made, after "out of memory".
    static constexpr uint64_t kMaxListEntries = uint64_t(1) << 24;

    DominatorAnalysis() = default;
    // Release().
    ~DominatorAnalysis();
    DominatorAnalysis(const DominatorAnalysis &) = delete;
    DominatorAnalysis &operator=(const DominatorAnalysis &) = delete;

    // The whole analysis over the blocks (entry first) with the exit block
    // (none: no block post-dominates but by the full sets). Every list it
    // fills is emptied first (the frontier too), so a second run gives the
    // same results.
    // Blocks named by the edges but missing from the list take no part.
    // Nothing happens for an empty list.
    void Run(const GrowableArray<BasicBlock *> &blocks, BasicBlock *exit);
    // The dominance frontier of the block and of its dominator-tree
    // descendants that are not marked visited; marks them. Callers clear
    // the marks first and start at the entry block.
    void ComputeFrontierOf(BasicBlock *block);
    // The block's position in the block array of the last run; 0 when it
    // is not there.
    int IndexOf(const BasicBlock *block) const;
    // Deletes the loops (emptying the blocks' loop lists) and the intervals
    // and forgets the blocks: what the procedure calls before its blocks
    // are deleted.
    void Release();

    const GrowableArray<BasicBlock *> &Blocks() const { return blocks_; }
    const GrowableArray<BlockInterval *> &Intervals() const { return intervals_; }
    const GrowableArray<Loop *> &Loops() const { return loops_; }

private:
    // Steps of Run, in order.
    void CollectBlocks(const GrowableArray<BasicBlock *> &blocks);
    void NumberBlocks();
    void ComputeDominators();
    void ComputePostDominators();
    void ComputeImmediateDominators();
    void ComputeImmediatePostDominators();
    void FindLoops();
    Loop *BuildNaturalLoop(BasicBlock *header, BasicBlock *latch);
    void ComputeIntervals();
    void ClearBlockMarks();

    // Deletes the loops and empties the loop lists of the blocks of the
    // last run.
    void FreeLoops();
    void FreeIntervals();
    // The position of a block of the array, or -1.
    int Find(const BasicBlock *block) const;
    // The immediate dominator of every block the root reaches over the
    // neighbours (predecessors, or successors with `reverse`), by
    // position; the root names itself, blocks not reached -1. `order` is
    // the reverse post-order of the reached blocks.
    std::vector<int> ImmediateOf(int root, bool reverse, const std::vector<int> &order);
    // Fills each block's (post-)dominator list, in block order: the chain
    // of its immediate dominators, or every block when not reached; leaves
    // them all empty, after "out of memory", beyond kMaxListEntries.
    void ListsFromTree(const std::vector<int> &idom, int root, bool post);
    // Whether block d dominates block b (positions), by the dominator tree.
    bool Dominates(int d, int b) const;

    GrowableArray<BasicBlock *> blocks_;       // the procedure's blocks, in list order
    GrowableArray<BlockInterval *> intervals_; // owned
    GrowableArray<Loop *> loops_;              // owned, in the order found
    BasicBlock *exit_ = nullptr;
    std::unordered_map<const BasicBlock *, int> index_; // block -> position in blocks_
    // Working state of one run.
    std::vector<int> domIdom_;          // immediate dominator by position; -1 not reached
    std::vector<int> postIdom_;         // immediate post-dominator by position; -1 not reaching the exit
    std::vector<int> enter_, leave_;    // spans of a walk over the dominator tree
    std::vector<uint8_t> reached_;      // reached from the entry
    std::vector<uint8_t> reachesExit_;  // reaches the exit
    std::vector<int> forwardOrder_;     // reverse post-order from the entry
    std::vector<int> backwardOrder_;    // reverse post-order from the exit over predecessors
};
