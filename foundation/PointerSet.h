// PointerSet: a set of object addresses kept in one open-addressed array,
// for owners that must tell whether they already hold an object without a
// record per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A set of non-null pointers. At most half the slots are taken; the array
// doubles when that would be passed, so each insertion costs a few probes
// and the set grows linearly with its contents.
class PointerSet {
public:
    // True when `p` was added, false when it was there already (or null).
    bool Insert(const void *p)
    {
        if (!p)
            return false;
        if ((count_ + 1) * 2 > slots_.size())
            Grow();
        const void **slot = Probe(p);
        if (*slot)
            return false;
        *slot = p;
        ++count_;
        return true;
    }

    bool Contains(const void *p) const { return p && count_ > 0 && *Probe(p) != nullptr; }
    size_t Count() const { return count_; }

private:
    static size_t Spread(const void *p)
    {
        uint64_t h = reinterpret_cast<uintptr_t>(p);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return static_cast<size_t>(h);
    }

    const void **Probe(const void *p) const
    {
        const size_t mask = slots_.size() - 1;
        for (size_t i = Spread(p) & mask;; i = (i + 1) & mask) {
            const void **slot = const_cast<const void **>(&slots_[i]);
            if (!*slot || *slot == p)
                return slot;
        }
    }

    void Grow()
    {
        std::vector<const void *> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, nullptr);
        for (const void *p : old)
            if (p)
                *Probe(p) = p;
    }

    std::vector<const void *> slots_; // a power of two in size, or empty
    size_t count_ = 0;
};
