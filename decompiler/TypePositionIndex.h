// TypePositionIndex: the type analysis' look-up from a key (a node's
// address, or a tree hash in TypeHashIndex) to the ascending positions of
// the records filed under it, in one open-addressed table instead of a
// node per key.
#pragma once

#include "foundation/GlobalAllocator.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The positions filed under one key, ascending; valid until the next
// change to the index that gave them.
struct TypePositions {
    const int *data = nullptr;
    size_t count = 0;

    bool empty() const { return count == 0; }
    int back() const { return data[count - 1]; }
    const int *begin() const { return data; }
    const int *end() const { return data + count; }
};

// Keys (of type Key) map to lists of positions. Most keys hold one
// position (every node has one info, most trees are met once): that one
// lives in the key's own slot, and only a key given a second position gets
// a list of its own, so a look-up usually reads one slot and nothing else.
// Clearing empties every list but keeps the keys and the lists' storage:
// the analysis re-indexes the same records pass after pass, and an empty
// list answers as a missing key.
template <typename Key>
class TypePositionTable {
public:
    using Positions = TypePositions;

    // The positions filed under `key`; empty when there are none.
    Positions Find(Key key) const
    {
        Positions found;
        if (table_.empty())
            return found;
        for (size_t at = Slot(key);; at = Next(at)) {
            const Entry &entry = table_[at];
            if (entry.list == kFree)
                return found;
            if (entry.key != key)
                continue;
            if (entry.list >= 0) {
                const std::vector<int> &list = lists_[static_cast<size_t>(entry.list)];
                found.data = list.data();
                found.count = list.size();
            } else if (entry.single >= 0) {
                found.data = &entry.single;
                found.count = 1;
            }
            return found;
        }
    }

    // Files `position` under `key`, keeping the positions ascending.
    void Insert(Key key, int position) { Add(Get(key), position); }

    // Files `position` under `key` unless it is there already.
    void InsertOnce(Key key, int position)
    {
        Entry &entry = Get(key);
        if (entry.list < 0) {
            if (entry.single == position)
                return;
        } else {
            const std::vector<int> &list = lists_[static_cast<size_t>(entry.list)];
            if (std::binary_search(list.begin(), list.end(), position))
                return;
        }
        Add(entry, position);
    }

    // Takes `position` out of the positions of `key` when it is there.
    void Erase(Key key, int position)
    {
        Entry *entry = Lookup(key);
        if (!entry)
            return;
        if (entry->list < 0) {
            if (entry->single == position)
                entry->single = -1;
            return;
        }
        std::vector<int> &list = lists_[static_cast<size_t>(entry->list)];
        auto at = std::lower_bound(list.begin(), list.end(), position);
        if (at != list.end() && *at == position)
            list.erase(at);
    }

    // Makes room for `keys` keys at once, so that filing that many grows
    // nothing (a table already as large stays as it is).
    void Reserve(size_t keys)
    {
        const size_t size = RoomFor(keys);
        if (size > table_.size())
            Resize(size);
    }

    // Slots in the table (for the tests of its sizing).
    size_t Capacity() const { return table_.size(); }

    // Empties every key's positions; keys and storage stay.
    void ClearLists()
    {
        for (std::vector<int> &list : lists_)
            list.clear();
        for (Entry &entry : table_)
            entry.single = -1;
    }

private:
    static constexpr int32_t kFree = -2; // `list` of a free slot
    struct Entry {
        Key key;
        int32_t single; // the one position of a key without a list; -1 for none
        int32_t list;   // index into lists_; -1 for a key without one; kFree
    };

    size_t Slot(Key key) const
    {
        // Fibonacci hashing spreads both node addresses (aligned, close
        // together) and tree hashes; the high half of the product, scaled
        // to the table, picks the slot, so that the table need not be a
        // power of two large.
        const uint64_t high = (static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 32;
        return static_cast<size_t>((high * static_cast<uint64_t>(table_.size())) >> 32);
    }
    size_t Next(size_t at) const { return at + 1 == table_.size() ? 0 : at + 1; }

    // Slots for `keys` keys, at most five in eight used (at least 64).
    static size_t RoomFor(size_t keys) { return std::max<size_t>(64, keys + keys / 2 + keys / 8); }

    // Files `position` in the key's slot `entry`, keeping the positions
    // ascending.
    void Add(Entry &entry, int position)
    {
        if (entry.list >= 0) {
            std::vector<int> &list = lists_[static_cast<size_t>(entry.list)];
            if (list.empty() || list.back() < position)
                list.push_back(position);
            else
                list.insert(std::upper_bound(list.begin(), list.end(), position), position);
            return;
        }
        if (entry.single < 0) {
            entry.single = position;
            return;
        }
        // A second position: the key moves to a list of its own.
        const int held = entry.single;
        entry.single = -1;
        entry.list = static_cast<int32_t>(lists_.size());
        lists_.emplace_back();
        std::vector<int> &list = lists_.back();
        list.reserve(2); // one allocation for both
        list.push_back(std::min(held, position));
        list.push_back(std::max(held, position));
    }

    Entry *Lookup(Key key)
    {
        if (table_.empty())
            return nullptr;
        for (size_t at = Slot(key);; at = Next(at)) {
            Entry &entry = table_[at];
            if (entry.list == kFree)
                return nullptr;
            if (entry.key == key)
                return &entry;
        }
    }

    // The slot of `key`, made (with no positions) on first use.
    Entry &Get(Key key)
    {
        if ((keys_ + 1) * 4 > table_.size() * 3)
            Grow();
        size_t at = Slot(key);
        for (; table_[at].list != kFree; at = Next(at))
            if (table_[at].key == key)
                return table_[at];
        ++keys_;
        table_[at] = Entry{key, -1, -1};
        return table_[at];
    }

    void Grow() { Resize(table_.empty() ? RoomFor(0) : table_.size() * 2); }

    // Moves every key into a table of `size` slots.
    void Resize(size_t size)
    {
        Table old;
        old.swap(table_);
        table_.assign(size, Entry{0, -1, kFree});
        for (const Entry &entry : old) {
            if (entry.list == kFree)
                continue;
            size_t at = Slot(entry.key);
            while (table_[at].list != kFree)
                at = Next(at);
            table_[at] = entry;
        }
    }

    // Every slot is written (marked free) when the table is sized, so its
    // blocks need no clearing.
    using Table = std::vector<Entry, UnclearedAllocator<Entry>>;

    Table table_;                         // at most three quarters full
    std::vector<std::vector<int>> lists_; // one per key given a second position
    size_t keys_ = 0;                     // keys in the table
};

// Keyed by a node's address.
using TypePositionIndex = TypePositionTable<uint64_t>;
// Keyed by a tree hash (TypeTreeHash): 12 bytes a slot.
using TypeHashIndex = TypePositionTable<uint32_t>;
