// NodeSet: the visited set of the tree walks: a few entries kept in place
// and searched in order while the set is small, an open-addressing hash
// table once it grows, so that walks over small trees allocate nothing and
// walks over large ones stay linear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NodeSet {
public:
    NodeSet() = default;
    NodeSet(const NodeSet &) = delete;
    NodeSet &operator=(const NodeSet &) = delete;
    // Gives its table back for the next set.
    ~NodeSet()
    {
        if (slots_)
            GiveTable(slots_, size_, mark_);
    }

    // Adds `p` (never null); true when it was not in the set.
    // The in-place search is all most walks need: it stays small enough
    // to be inlined into them, and the table is kept out of line.
    bool Insert(const void *p)
    {
        if (!slots_) {
            for (size_t i = 0; i < smallCount_; ++i)
                if (small_[i] == p)
                    return false;
            if (smallCount_ < kSmall) {
                small_[smallCount_++] = p;
                return true;
            }
        }
        return InsertInTable(p);
    }

    bool Contains(const void *p) const
    {
        if (!slots_) {
            for (size_t i = 0; i < smallCount_; ++i)
                if (small_[i] == p)
                    return true;
            return false;
        }
        const size_t slot = Find(p);
        return InUse(slot) && slots_[slot] == p;
    }

    void Erase(const void *p)
    {
        if (!slots_) {
            for (size_t i = 0; i < smallCount_; ++i)
                if (small_[i] == p) {
                    small_[i] = small_[--smallCount_];
                    return;
                }
            return;
        }
        size_t slot = Find(p);
        if (InUse(slot) && slots_[slot] == p) {
            slots_[slot] = Tomb();
            --live_;
        }
    }

private:
    static constexpr size_t kSmall = 16;

    // Adds `p` once the in-place entries are full or the table is in use.
    __attribute__((noinline)) bool InsertInTable(const void *p);
    // Moves the in-place entries into a first table.
    __attribute__((noinline)) void MoveToTable();

    // Marks a slot whose entry was erased; probing goes on past it.
    static const void *Tomb() { return reinterpret_cast<const void *>(uintptr_t(1)); }

    // A slot holds an entry or a tomb of this set only when its mark is the
    // set's: a table given back is emptied by a new mark, not by clearing.
    bool InUse(size_t slot) const { return marks_[slot] == mark_; }

    size_t Hash(const void *p) const
    {
        // The top bits of a multiplicative hash.
        uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> shift_);
    }

    // The slot holding `p`, else the first free slot (a tomb or empty) of
    // its probe sequence.
    size_t Find(const void *p) const
    {
        const size_t mask = size_ - 1;
        size_t slot = Hash(p);
        size_t firstTomb = SIZE_MAX;
        for (;;) {
            if (!InUse(slot))
                return firstTomb != SIZE_MAX ? firstTomb : slot;
            const void *q = slots_[slot];
            if (q == p)
                return slot;
            if (q == Tomb() && firstTomb == SIZE_MAX)
                firstTomb = slot;
            slot = (slot + 1) & mask;
        }
    }

    // A table of at least `minimum` slots (a power of two) holding the
    // live entries.
    void Rehash(size_t minimum);

    // A table of `size` slots, none in use under the mark it answers in
    // `mark`: one a set gave back when there is one of that size (the
    // walks make and drop sets by the thousand, most of them with a table
    // of the first size), else a new one. `marks` is set to its marks.
    static const void **TakeTable(size_t size, uint16_t *&marks, uint16_t &mark);
    // Keeps the table for the next set while there is room for it (small
    // tables only), else releases it.
    static void GiveTable(const void **table, size_t size, uint16_t mark);

    const void *small_[kSmall];
    size_t smallCount_ = 0;
    const void **slots_ = nullptr; // the hash table once in use
    uint16_t *marks_ = nullptr;    // per slot: the mark of the set that filled it
    size_t size_ = 0;              // its slots, a power of two
    size_t used_ = 0;              // slots in use (entries and tombs)
    size_t live_ = 0;              // entries
    int shift_ = 58;               // 64 - log2 of the table size
    uint16_t mark_ = 0;            // the table's mark for this set
};
