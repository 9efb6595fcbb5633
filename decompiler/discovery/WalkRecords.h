// The code walker's records: labels (addresses where code starts), branches
// (control transfers) and blocks (straight runs of walked code), each carved
// from one of the walker's pools.
#pragma once

#include <cstdint>

#include "foundation/Address.h"
#include "foundation/GrowableArray.h"
#include "foundation/SmallArray.h"

// WalkLabel flag bits.
enum WalkLabelFlags : uint32_t {
    kWalkLabelCode = 0x1,    // reached by a jump, by fall-through or as a walk start
    kWalkLabelEntry = 0x2,   // procedure entry (call target or a procedure symbol)
    kWalkLabelPending = 0x4, // code may follow here, not walked yet
};

// WalkBranch flag bits.
enum WalkBranchFlags : uint32_t {
    kWalkJump = 0x1,
    kWalkCall = 0x2,
    kWalkReturn = 0x4,          // return or stop: execution does not go on
    kWalkConditional = 0x8,
    kWalkIndirect = 0x20000,    // no direct target when decoded
    kWalkTargetKnown = 0x40000, // a direct target, or targets read from a jump table
    kWalkNoReturn = 0x80000,    // with kWalkCall: the callee never returns, the path ends
    kWalkTailJump = 0x100000,   // a direct jump (conditional or not) to a procedure entry
};

struct WalkBlock;

// An address where code starts. Plain data: no destructor runs.
struct WalkLabel {
    WalkLabel(Address address, uint32_t flags) : address(address), flags(flags) {}

    Address address;
    uint32_t flags; // WalkLabelFlags
    // The walker's newest note of a jump here (its number plus one; 0 for
    // none): the jumps to the label, newest first.
    uint32_t lastJump = 0;
};

// One control transfer. The walker destroys it (freeing the target list)
// when it resets.
struct WalkBranch {
    WalkBranch(Address from, Address next, uint32_t flags) : from(from), next(next), flags(flags) {}

    Address from;                   // the branch instruction
    Address next;                   // the address after it
    Address target;                 // the direct target; zero when none
    uint32_t flags;                 // WalkBranchFlags
    int32_t count = 1;
    GrowableArray<Address> targets; // known targets of an indirect branch, each once
    // A conditional tail jump (kWalkTailJump with kWalkConditional): the
    // block of no code that stands for the call of the procedure jumped
    // to, in place of that procedure's entry block, in the procedure that
    // makes the jump. It is in no block table and links to nothing.
    WalkBlock *tailStub = nullptr;
};

// A straight run of walked code, linked to the blocks it leads to. The
// walker destroys it (freeing its lists) when it resets. Nearly every
// block has one or two successors and predecessors: those lists hold two
// in the record itself, and only longer ones (a jump table, a join of many
// paths) take a heap array.
struct WalkBlock {
    explicit WalkBlock(Address start) : start(start) {}

    // start <= address < start + size.
    bool Covers(Address address) const
    {
        return address >= start && static_cast<uint64_t>(address - start) < static_cast<uint64_t>(size);
    }

    // The marks sit beside the size, in the room its alignment leaves
    // before `end`: a large file has a block record per few instructions.
    Address start;
    int32_t size = 1;                           // bytes
    uint8_t visited = 0;
    uint8_t tailStub = 0;                       // the tail-call block of a conditional tail jump (`end`)
    WalkBranch *end = nullptr;                  // branch ending the block; none when a label does
    SmallArray<WalkBlock *, 2> successors;      // branch targets first, fall-through last
    SmallArray<WalkBlock *, 2> predecessors;
};
