// RangeIndex: answers "the first range, in the order the ranges were added,
// that holds a value" by binary search over the ranges' boundaries.
#pragma once

#include <cstdint>
#include <vector>

// Ranges [lo, lo + length) of 64-bit values with a payload each. Where
// ranges overlap, the one added first wins. Build() once after the last
// Add(); Find() then costs one binary search. A range that runs past the top
// of the 64-bit space ends there, its top value included.
class RangeIndex {
public:
    // Forgets every range.
    void Clear();
    // Adds [lo, lo + length); a range of length 0 is left out.
    void Add(uint64_t lo, uint64_t length, void *payload);
    // Makes the look-up table from the ranges added so far.
    void Build();
    // The payload of the first range added that holds the value, or none.
    void *Find(uint64_t value) const;
    int RangeCount() const { return static_cast<int>(ranges_.size()); }

private:
    struct Range {
        uint64_t lo;
        uint64_t hi; // exclusive
        void *payload;
    };
    std::vector<Range> ranges_;     // in the order added
    std::vector<uint64_t> bounds_;  // every lo and hi, ascending, once each
    std::vector<void *> owners_;    // owners_[k]: answer for [bounds_[k], bounds_[k + 1])
    void *top_ = nullptr;           // answer for the top value (UINT64_MAX)
    bool topSet_ = false;
};
