// Loop: one natural loop of a procedure's block graph (its header, the
// latch whose edge back to the header made it, its member blocks) and its
// classification by where the exit test stands.
#pragma once

#include <cstdint>

#include "foundation/GrowableArray.h"

class BasicBlock;

// Loop::kind values.
enum LoopKind : int32_t {
    kLoopUnclassified = 0,
    kLoopPreTested = 1,  // the header decides whether the loop goes on
    kLoopPostTested = 2, // the latch decides
    kLoopOther = 3,
};

// A natural loop. The dominator analysis that finds it owns it; it dies
// with the analysis's next run or release, so the blocks' `loops` lists
// are emptied at the same time.
class Loop {
public:
    // A loop of `header` and `latch`, members [header] (and the latch when
    // it is another block), not classified, no follow block.
    Loop(BasicBlock *header, BasicBlock *latch);
    Loop(const Loop &) = delete;
    Loop &operator=(const Loop &) = delete;

    // Sets `kind` and `follow` and answers the kind:
    //   header with two successors, one outside the loop -> kLoopPreTested,
    //                                                       follow it
    //   latch with two successors, one outside the loop  -> kLoopPostTested,
    //                                                       follow it
    //   else -> kLoopOther, follow the outside successor of a member with the
    //   lowest number (none when the loop has no exit)
    // A first successor outside wins over a second one.
    int Classify();
    // Whether the block is a member.
    bool Contains(const BasicBlock *block) const { return members.IndexOf(const_cast<BasicBlock *>(block)) >= 0; }

    int32_t number = 0;              // position in the analysis's loop array
    int32_t kind = kLoopUnclassified; // LoopKind
    BasicBlock *header = nullptr;
    BasicBlock *latch = nullptr;     // its edge back to the header made the loop
    BasicBlock *follow = nullptr;    // where control goes on after the loop; none until classified
    GrowableArray<BasicBlock *> members; // header, latch, then the blocks found backwards from it
};
