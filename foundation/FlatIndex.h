// FlatIndex: a hash index from a key to a position in a list, kept in one
// array of slots (open addressing, linear probing). The analysis of every
// procedure indexes its places and blocks this way: a table of nodes would
// take one allocation per entry and keep its bucket array after clearing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// `Hash` gives a size_t for a key; the index spreads it again, so a hash
// whose low bits vary little (a number, an address) is fine. Keys compare
// with ==. Positions are int32_t; -1 answers "none".
template <typename Key, typename Hash>
class FlatIndex {
public:
    // The position entered for `key`; -1 when none is.
    int32_t Find(const Key &key) const
    {
        if (count_ == 0)
            return -1;
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            const Slot &slot = slots_[i];
            if (!slot.used)
                return -1;
            if (slot.key == key)
                return slot.position;
        }
    }

    // Enters `key` at `position` unless the key is entered already (that
    // entry stays).
    void Add(const Key &key, int32_t position) { Put(key, position, false); }

    // Enters `key` at `position`, in place of the position it had.
    void Set(const Key &key, int32_t position) { Put(key, position, true); }

    // Makes room for `count` entries in all, so that filling the index up
    // to that many rehashes nothing on the way.
    void Reserve(size_t count)
    {
        size_t size = slots_.empty() ? kFirstSlots : slots_.size();
        while (size < count * 2 && size < (size_t(1) << 40))
            size *= 2;
        if (size > slots_.size())
            Rehash(size);
    }

    // Empties the index and keeps its room for the next filling.
    void Clear()
    {
        if (count_ == 0)
            return;
        for (Slot &slot : slots_)
            slot.used = false;
        count_ = 0;
    }

    // Empties the index and gives its room back (a small array to the
    // spares of its kind, which the next index to grow to its size takes
    // instead of allocating one).
    void Release()
    {
        Shelve(slots_);
        std::vector<Slot>().swap(slots_);
        mask_ = 0;
        count_ = 0;
    }

    size_t Count() const { return count_; }
    // Bytes of the slot array.
    size_t RoomBytes() const { return slots_.capacity() * sizeof(Slot); }

private:
    struct Slot {
        Key key;
        int32_t position;
        bool used;
    };

    static constexpr size_t kFirstSlots = 16;
    // Spare arrays are kept up to this many slots, a few of each size.
    static constexpr int kShelfSizes = 12; // 16 << 11 slots at most
    static constexpr size_t kSparesPerSize = 4;

    // The spare arrays by size (kFirstSlots << i); never destroyed, so that
    // indexes released during static destruction still find them.
    static std::vector<std::vector<Slot>> *Shelf()
    {
        static std::vector<std::vector<Slot>> *shelf = new std::vector<std::vector<Slot>>[kShelfSizes];
        return shelf;
    }

    static int ShelfRow(size_t size)
    {
        for (int i = 0; i < kShelfSizes; ++i)
            if (size == (kFirstSlots << i))
                return i;
        return -1;
    }

    // Keeps the array's room as a spare when it is of a kept size.
    static void Shelve(std::vector<Slot> &slots)
    {
        const int row = ShelfRow(slots.size());
        if (row < 0)
            return;
        std::vector<std::vector<Slot>> &spares = Shelf()[row];
        if (spares.size() < kSparesPerSize) {
            spares.emplace_back();
            spares.back().swap(slots);
        }
    }

    // An array of `size` unused slots, from the spares when one is kept.
    static void Take(std::vector<Slot> &slots, size_t size)
    {
        const int row = ShelfRow(size);
        if (row >= 0 && !Shelf()[row].empty()) {
            std::vector<std::vector<Slot>> &spares = Shelf()[row];
            slots.swap(spares.back());
            spares.pop_back();
            for (Slot &slot : slots)
                slot.used = false;
            return;
        }
        slots.assign(size, Slot{Key(), 0, false});
    }

    size_t Home(const Key &key) const
    {
        // Fibonacci spreading: the high bits of the product, folded down.
        const uint64_t h = static_cast<uint64_t>(Hash()(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 32)) & mask_;
    }

    void Put(const Key &key, int32_t position, bool replace)
    {
        // At most half the slots are used: probes stay short.
        if ((count_ + 1) * 2 > slots_.size())
            Grow();
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            Slot &slot = slots_[i];
            if (!slot.used) {
                slot.key = key;
                slot.position = position;
                slot.used = true;
                ++count_;
                return;
            }
            if (slot.key == key) {
                if (replace)
                    slot.position = position;
                return;
            }
        }
    }

    void Grow() { Rehash(slots_.empty() ? kFirstSlots : slots_.size() * 2); }

    // Moves the entries into a new array of `size` slots (a power of two).
    void Rehash(size_t size)
    {
        std::vector<Slot> old;
        old.swap(slots_);
        Take(slots_, size);
        mask_ = size - 1;
        count_ = 0;
        for (const Slot &slot : old)
            if (slot.used)
                Put(slot.key, slot.position, false);
        Shelve(old);
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
};
