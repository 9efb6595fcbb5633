// TypePositionIndex: the type analysis' look-up from a key (a node's
// address or a tree hash) to the ascending positions of the records filed
// under it, in one open-addressed table instead of a node per key.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Keys map to lists of positions. Clearing empties every list but keeps
// the keys and the lists' storage: the analysis re-indexes the same
// records pass after pass, and an empty list answers as a missing key.
class TypePositionIndex {
public:
    // The list filed under `key`; null when the key was never used.
    std::vector<int> *Find(uint64_t key)
    {
        if (table_.empty())
            return nullptr;
        for (size_t at = Slot(key);; at = (at + 1) & mask_) {
            const Entry &entry = table_[at];
            if (entry.list < 0)
                return nullptr;
            if (entry.key == key)
                return &lists_[static_cast<size_t>(entry.list)];
        }
    }

    // The list filed under `key`, made empty on first use. The reference
    // holds until the next call of Get.
    std::vector<int> &Get(uint64_t key)
    {
        if ((lists_.size() + 1) * 2 > table_.size())
            Grow();
        size_t at = Slot(key);
        for (; table_[at].list >= 0; at = (at + 1) & mask_)
            if (table_[at].key == key)
                return lists_[static_cast<size_t>(table_[at].list)];
        table_[at].key = key;
        table_[at].list = static_cast<int32_t>(lists_.size());
        lists_.emplace_back();
        return lists_.back();
    }

    // Files `position` under `key`, keeping the list ascending.
    void Insert(uint64_t key, int position)
    {
        std::vector<int> &list = Get(key);
        if (list.empty() || list.back() < position)
            list.push_back(position);
        else
            list.insert(std::upper_bound(list.begin(), list.end(), position), position);
    }

    // Takes `position` out of the list of `key` when it is there.
    void Erase(uint64_t key, int position)
    {
        std::vector<int> *list = Find(key);
        if (!list)
            return;
        auto at = std::lower_bound(list->begin(), list->end(), position);
        if (at != list->end() && *at == position)
            list->erase(at);
    }

    // Empties every list; keys and storage stay.
    void ClearLists()
    {
        for (std::vector<int> &list : lists_)
            list.clear();
    }

private:
    struct Entry {
        uint64_t key;
        int32_t list; // index into lists_; -1 for a free slot
    };

    size_t Slot(uint64_t key) const
    {
        // Fibonacci hashing spreads both node addresses (aligned, close
        // together) and tree hashes over the table.
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
    }

    void Grow()
    {
        const size_t size = table_.empty() ? 64 : table_.size() * 2;
        std::vector<Entry> old;
        old.swap(table_);
        table_.assign(size, Entry{0, -1});
        mask_ = size - 1;
        shift_ = 64;
        for (size_t n = size; n > 1; n >>= 1)
            --shift_;
        for (const Entry &entry : old) {
            if (entry.list < 0)
                continue;
            size_t at = Slot(entry.key);
            while (table_[at].list >= 0)
                at = (at + 1) & mask_;
            table_[at] = entry;
        }
    }

    std::vector<Entry> table_;            // power-of-two size, at most half full
    std::vector<std::vector<int>> lists_; // one per key, in order of first use
    size_t mask_ = 0;
    unsigned shift_ = 64;
};
