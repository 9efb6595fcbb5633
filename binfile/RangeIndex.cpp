// RangeIndex: the boundaries of all ranges cut the value space into pieces;
// each piece is given to the first range that covers it. Ranges are laid
// down in the order added, and a "next free piece" forest lets each piece be
// given once, so building is O(n log n) however much the ranges overlap.
#include "binfile/RangeIndex.h"

#include <algorithm>

void RangeIndex::Clear()
{
    ranges_.clear();
    bounds_.clear();
    owners_.clear();
    top_ = nullptr;
    topSet_ = false;
}

void RangeIndex::Add(uint64_t lo, uint64_t length, void *payload)
{
    if (length == 0)
        return;
    uint64_t hi;
    if (length > UINT64_MAX - lo) {
        // Runs to the top of the space: the top value is answered apart.
        hi = UINT64_MAX;
        if (!topSet_) {
            top_ = payload;
            topSet_ = true;
        }
    } else {
        hi = lo + length;
    }
    if (hi > lo)
        ranges_.push_back(Range{lo, hi, payload});
}

void RangeIndex::Build()
{
    bounds_.clear();
    owners_.clear();
    bounds_.reserve(ranges_.size() * 2);
    for (const Range &r : ranges_) {
        bounds_.push_back(r.lo);
        bounds_.push_back(r.hi);
    }
    std::sort(bounds_.begin(), bounds_.end());
    bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
    const size_t m = bounds_.size();
    owners_.assign(m, nullptr);
    // next[k]: the first piece at or after k not yet given (m: none).
    std::vector<size_t> next(m + 1);
    for (size_t k = 0; k <= m; ++k)
        next[k] = k;
    auto find = [&next](size_t k) {
        size_t root = k;
        while (next[root] != root)
            root = next[root];
        while (next[k] != root) {
            size_t up = next[k];
            next[k] = root;
            k = up;
        }
        return root;
    };
    auto indexOf = [this](uint64_t v) {
        return static_cast<size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), v) - bounds_.begin());
    };
    for (const Range &r : ranges_) {
        const size_t end = indexOf(r.hi);
        for (size_t k = find(indexOf(r.lo)); k < end; k = find(k + 1)) {
            owners_[k] = r.payload;
            next[k] = k + 1;
        }
    }
}

void *RangeIndex::Find(uint64_t value) const
{
    if (value == UINT64_MAX)
        return top_;
    auto it = std::upper_bound(bounds_.begin(), bounds_.end(), value);
    if (it == bounds_.begin())
        return nullptr;
    return owners_[static_cast<size_t>(it - bounds_.begin()) - 1];
}
