// Loop: construction and classification.
#include "decompiler/Loop.h"

#include <unordered_set>

#include "decompiler/BasicBlock.h"

Loop::Loop(BasicBlock *header, BasicBlock *latch) : header(header), latch(latch)
{
    members.Append(header);
    if (latch != header)
        members.Append(latch);
}

namespace {

// The first of the block's two successors that is not a member; none when
// the block has not exactly two or both are members.
BasicBlock *ExitOfTwo(const BasicBlock *block, const std::unordered_set<const BasicBlock *> &inside)
{
    if (!block || block->successors.Count() != 2)
        return nullptr;
    for (BasicBlock *next : block->successors)
        if (!inside.count(next))
            return next;
    return nullptr;
}

} // namespace

int Loop::Classify()
{
    const std::unordered_set<const BasicBlock *> inside(members.begin(), members.end());
    follow = nullptr;
    if ((follow = ExitOfTwo(header, inside)) != nullptr) {
        kind = kLoopPreTested;
        return kind;
    }
    if ((follow = ExitOfTwo(latch, inside)) != nullptr) {
        kind = kLoopPostTested;
        return kind;
    }
    kind = kLoopOther;
    for (int m = members.Count() - 1; m >= 0; --m) {
        const BasicBlock *member = members[m];
        if (!member)
            continue;
        for (BasicBlock *next : member->successors)
            if (next && !inside.count(next) && (!follow || next->number < follow->number))
                follow = next;
    }
    return kind;
}
