// MergeWorkList: which blocks the merge passes of the structuring step must
// look at again. A pattern that finds nothing at a block finds nothing there
// until that block, or a block it read, changes; so each pattern keeps the
// blocks still worth trying, by list position, and a block that changes
// makes itself and every block that read it worth trying again. The passes
// then visit the same blocks in the same order as scans over the whole list
// would, skipping only the tries that are bound to fail.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/GrowableArray.h"

class BasicBlock;

class MergeWorkList {
public:
    // The block patterns of the merge passes and the two merge rules.
    enum Pattern { kIfAndOr, kIfElse, kIfThen, kStraightLine, kAbsorption, kPatterns };

    // Every block of the list is worth trying for every pattern. The list
    // is kept by reference: it must outlive the work list and not change
    // while it is in use (merged blocks stay in it).
    explicit MergeWorkList(const GrowableArray<BasicBlock *> &blocks);

    // The highest position below `before` worth trying for the pattern;
    // -1 when there is none.
    int Below(Pattern pattern, int before) const;
    // The lowest position above `after`; -1 when there is none.
    int Above(Pattern pattern, int after) const;

    // The pattern found nothing at the block at `position`: it is not tried
    // again until the block or a block it reads changes. Records what the
    // patterns read at the block: its successors (while it has at most
    // two), its predecessor (while it has one) and `then` and `otherwise`,
    // the blocks named by the gotos of its closing if statement (none when
    // it has none).
    void Drop(Pattern pattern, int position, BasicBlock *then, BasicBlock *otherwise);

    // The block changed (its statements or its edges): it and every block
    // that read it are worth trying again for every pattern.
    void Changed(const BasicBlock *block);

    // The block's list position; -1 when it is not in the list.
    int PositionOf(const BasicBlock *block) const;

private:
    // Positions 0 to n-1, with the nearest member below or above a
    // position: one bit per position and one summary bit per word.
    class PositionSet {
    public:
        explicit PositionSet(int count = 0);
        void Insert(int position);
        void Erase(int position);
        int Below(int before) const;
        int Above(int after) const;

    private:
        std::vector<uint64_t> words_;
        std::vector<uint64_t> summary_; // bit w: word w is not empty
    };

    void Watch(int position, const BasicBlock *read);
    void Add(int position);

    const GrowableArray<BasicBlock *> &blocks_;
    PositionSet worth_[kPatterns];            // positions worth trying, per pattern
    std::vector<std::vector<int>> readers_;   // position -> positions that read that block
    std::unordered_map<const BasicBlock *, int> position_; // block -> list position
};
