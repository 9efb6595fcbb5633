// ScratchSet: a word set for the length of one call, its words in place
// while it is small (a processor's registers, the locations of a small
// procedure) and on the heap beyond: the walks that ask a callee's
// registers at every call node allocate nothing.
#pragma once

#include <cstdint>

#include "ircore/BitSet.h"

class ScratchSet {
public:
    // An empty set of `nbits` members.
    explicit ScratchSet(uint32_t nbits)
    {
        if (BitSet::WordsFor(nbits) <= kWords && nbits <= BitSet::kMaxBits)
            set.InitWords(nbits, words_);
        else
            set.InitHeap(nbits);
    }
    ScratchSet(const ScratchSet &) = delete;
    ScratchSet &operator=(const ScratchSet &) = delete;

    BitSet set;

private:
    static constexpr uint32_t kWords = 32; // 1024 members in place
    uint32_t words_[kWords];
};
