// FlatMap: a hash map of small keys to small values in one open-addressed
// array, for the per-node and per-temporary tables of the analyses of one
// procedure. A node-based map takes a heap record per entry and a walk
// over it follows pointers all over the heap; here an entry is found in
// the array itself, so a procedure of a hundred thousand nodes costs one
// array and one probe or two per look-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/GlobalAllocator.h"

// Keys need `==` and the Hash; the key Key() marks a free slot and is
// never stored (Insert ignores it). Entries are never erased one by one
// (Clear forgets them all). At most three
// quarters of the slots are taken; the array doubles when that would be
// passed.
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class FlatMap {
public:
    // Room for `count` entries without growing.
    void Reserve(size_t count)
    {
        size_t size = 16;
        while (size * 3 < count * 4)
            size *= 2;
        if (size > slots_.size())
            Rehash(size);
    }

    // The value of `key`; none when it is not there.
    Value *Find(const Key &key)
    {
        if (count_ == 0)
            return nullptr;
        Slot &slot = slots_[Probe(key)];
        return IsFree(slot) ? nullptr : &slot.value;
    }
    const Value *Find(const Key &key) const { return const_cast<FlatMap *>(this)->Find(key); }

    // Adds `key` with `value` unless it is there; answers its value and
    // whether it was added.
    std::pair<Value *, bool> Insert(const Key &key, const Value &value)
    {
        if (key == Key()) {
            scratch_ = value;
            return {&scratch_, false};
        }
        if ((count_ + 1) * 4 > slots_.size() * 3)
            Rehash(slots_.empty() ? 16 : slots_.size() * 2);
        Slot &slot = slots_[Probe(key)];
        if (!IsFree(slot))
            return {&slot.value, false};
        slot.key = key;
        slot.value = value;
        ++count_;
        return {&slot.value, true};
    }

    // The value of `key`, added as Value() when it is not there.
    Value &operator[](const Key &key) { return *Insert(key, Value()).first; }

    size_t Count() const { return count_; }

    // Forgets every entry but keeps the array, for a table filled again
    // with much the same number of keys.
    void Clear()
    {
        if (count_ == 0)
            return;
        for (Slot &slot : slots_)
            slot = Slot();
        count_ = 0;
    }

private:
    struct Slot {
        Key key{};
        Value value{};
    };

    static bool IsFree(const Slot &slot) { return slot.key == Key(); }

    // The slot holding `key`, else the free slot where it would go.
    size_t Probe(const Key &key) const
    {
        const size_t mask = slots_.size() - 1;
        // The top bits of a multiplicative hash: keys that differ only in
        // their low bits (addresses of neighbouring records) spread out.
        size_t at = static_cast<size_t>((static_cast<uint64_t>(Hash()(key)) * 0x9E3779B97F4A7C15ull) >> shift_) & mask;
        while (!IsFree(slots_[at]) && !(slots_[at].key == key))
            at = (at + 1) & mask;
        return at;
    }

    void Rehash(size_t size)
    {
        Slots old;
        old.swap(slots_);
        slots_.assign(size, Slot());
        shift_ = 64;
        for (size_t n = size; n > 1; n >>= 1)
            --shift_;
        for (Slot &slot : old)
            if (!IsFree(slot))
                slots_[Probe(slot.key)] = slot;
    }

    // The array is written whole when made (every slot free), so its block
    // needs no clearing first.
    using Slots = std::vector<Slot, UnclearedAllocator<Slot>>;
    Slots slots_; // a power of two in size, or empty
    size_t count_ = 0;
    Value scratch_{};         // what Insert answers for the free key
    unsigned shift_ = 64;     // 64 - log2 of the size
};
