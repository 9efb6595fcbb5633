// TypeNodeTable: what the type analysis keeps for each expression node it
// has met, in one open-addressed table keyed by the node's address: the
// positions of the node's own infos, the positions of the infos of the
// nodes that have held it as an operand, and InfoOf's stored answer for
// it. The three are asked for together (a look-up wants the answer, else
// the node's own infos; a re-hash walks a node's infos and its holders),
// so one probe finds all of them.
#pragma once

#include "decompiler/TypePositionIndex.h"
#include "foundation/GlobalAllocator.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class ExprNode;
class TypeInfo;

// An answer depends on the node's tree and on the infos filed under that
// tree's hash: it stands while no era has begun since it was stored (the
// analysis begins one after the steps that rewrite trees wholesale) and
// the stamp of that hash has not moved (every change to the infos filed
// under it or to their trees moves it). One counter numbers the answers,
// the stamps and the eras alike, so that "since" is one comparison.
class TypeNodeTable {
public:
    using Positions = TypePositionIndex::Positions;

    // The slot of one node (32 bytes: two to a cache line).
    struct Entry {
        const ExprNode *key;
        TypeInfo *answer;  // InfoOf's stored answer; none
        int32_t own;       // the node's infos: a position, kNone, or a list (ListOf)
        int32_t holders;   // the infos of the nodes that held it, likewise
        uint32_t answered; // the count when the answer was stored
        uint32_t stampId;  // the stamp of the tree hash it was found under
    };
    static_assert(sizeof(Entry) == 32, "an entry fills half a cache line");

    // `lastCount`: the highest value the counter reaches before every
    // answer is dropped and it starts again (lower only in tests).
    explicit TypeNodeTable(uint32_t lastCount = UINT32_MAX) : lastCount_(lastCount) {}

    // The node's entry; none when the node was never filed.
    Entry *Find(const ExprNode *node) { return const_cast<Entry *>(static_cast<const TypeNodeTable *>(this)->Find(node)); }
    const Entry *Find(const ExprNode *node) const
    {
        if (table_.empty())
            return nullptr;
        for (size_t at = Slot(node);; at = Next(at)) {
            const Entry &entry = table_[at];
            if (entry.own == kFree)
                return nullptr;
            if (entry.key == node)
                return &entry;
        }
    }

    // The entry's stored answer when it still stands; none otherwise.
    TypeInfo *AnswerOf(const Entry &entry) const
    {
        return entry.answer && entry.answered > eraStart_ && stampValues_[entry.stampId] < entry.answered
                   ? entry.answer
                   : nullptr;
    }

    // The positions of the node's own infos (of `entry`, which may be
    // none), ascending; valid until the next change to the table.
    Positions Own(const Entry *entry) const { return entry ? PositionsOf(entry->own) : Positions(); }
    Positions Holders(const Entry *entry) const { return entry ? PositionsOf(entry->holders) : Positions(); }
    Positions Own(const ExprNode *node) const { return Own(Find(node)); }
    Positions Holders(const ExprNode *node) const { return Holders(Find(node)); }

    // Files `position` among the node's own infos, keeping them ascending.
    void InsertOwn(const ExprNode *node, int position) { Add(Get(node).own, position); }
    // Files `position` among the node's holders unless it is there already.
    void InsertHolder(const ExprNode *node, int position) { AddOnce(Get(node).holders, position); }
    // Both at once: `position` among the node's own infos, and `holder`
    // (unless negative) among its holders.
    void InsertOwnAndHolder(const ExprNode *node, int position, int holder)
    {
        Entry &entry = Get(node);
        Add(entry.own, position);
        if (holder >= 0)
            AddOnce(entry.holders, holder);
    }

    // Empties every node's own infos, or its holders; keys and storage
    // stay (the analysis files much the same nodes again), and a node with
    // none answers as one never filed.
    void ClearOwn() { ClearField(&Entry::own); }
    void ClearHolders() { ClearField(&Entry::holders); }

    // Stores `info` as the answer for the node of `entry` (whose tree hash
    // is `hash`), in place of any older one.
    void StoreAnswer(Entry &entry, TypeInfo *info, uint32_t hash)
    {
        const uint32_t id = StampId(hash);
        const uint32_t count = Count();
        entry.answer = info;
        entry.answered = count;
        entry.stampId = id;
    }

    // Every answer stored for a node of tree hash `hash` no longer stands.
    void Bump(uint32_t hash)
    {
        // A hash no answer was stored under has no stamp to move.
        if (stamps_.empty())
            return;
        for (size_t at = StampSlot(hash);; at = (at + 1) & stampMask_) {
            const Stamp &stamp = stamps_[at];
            if (stamp.id == kNoStamp)
                return;
            if (stamp.hash == hash) {
                const uint32_t count = Count();
                stampValues_[stamp.id] = count;
                return;
            }
        }
    }

    // No answer stored so far stands.
    void NewEra() { eraStart_ = Count(); }

    // Makes room for `keys` nodes at once, so that filing that many grows
    // nothing (a table already as large stays as it is).
    void Reserve(size_t keys)
    {
        const size_t size = RoomFor(keys);
        if (size > table_.size())
            Resize(size);
    }

    // Slots in the table (for the tests of its sizing).
    size_t Capacity() const { return table_.size(); }

private:
    static constexpr int32_t kNone = -1;       // no position
    static constexpr int32_t kFree = INT32_MIN; // `own` of a free slot
    static constexpr uint32_t kNoStamp = UINT32_MAX;
    // A field below kNone names the list lists_[kNone - 1 - field].
    static size_t ListOf(int32_t field) { return static_cast<size_t>(kNone - 1 - static_cast<int64_t>(field)); }

    struct Stamp {
        uint32_t hash = 0;
        uint32_t id = kNoStamp;
    };

    static uint64_t Mixed(uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }
    // Fibonacci hashing spreads node addresses (aligned, close together);
    // the high half of the product, scaled to the table, picks the slot,
    // so that the table need not be a power of two large.
    size_t Slot(const ExprNode *node) const
    {
        const uint64_t high = Mixed(reinterpret_cast<uintptr_t>(node)) >> 32;
        return static_cast<size_t>((high * static_cast<uint64_t>(table_.size())) >> 32);
    }
    size_t Next(size_t at) const { return at + 1 == table_.size() ? 0 : at + 1; }
    size_t StampSlot(uint32_t hash) const { return static_cast<size_t>(Mixed(hash) >> stampShift_) & stampMask_; }

    // Slots for `keys` keys, at most five in eight used (at least 64).
    static size_t RoomFor(size_t keys) { return std::max<size_t>(64, keys + keys / 2 + keys / 8); }

    Positions PositionsOf(const int32_t &field) const
    {
        Positions found;
        if (field >= 0) {
            found.data = &field;
            found.count = 1;
        } else if (field < kNone) {
            const std::vector<int> &list = lists_[ListOf(field)];
            found.data = list.data();
            found.count = list.size();
        }
        return found;
    }

    // Files `position` in `field`, keeping the positions ascending.
    void Add(int32_t &field, int position)
    {
        if (field < kNone) {
            std::vector<int> &list = lists_[ListOf(field)];
            if (list.empty() || list.back() < position)
                list.push_back(position);
            else
                list.insert(std::upper_bound(list.begin(), list.end(), position), position);
            return;
        }
        if (field == kNone) {
            field = position;
            return;
        }
        // A second position: the field moves to a list of its own.
        const int held = field;
        field = static_cast<int32_t>(kNone - 1 - static_cast<int64_t>(lists_.size()));
        lists_.emplace_back();
        std::vector<int> &list = lists_.back();
        list.reserve(2); // one allocation for both
        list.push_back(std::min(held, position));
        list.push_back(std::max(held, position));
    }

    // Add unless `position` is there already.
    void AddOnce(int32_t &field, int position)
    {
        const Positions held = PositionsOf(field);
        if (held.count == 1 ? held.data[0] == position : std::binary_search(held.begin(), held.end(), position))
            return;
        Add(field, position);
    }

    void ClearField(int32_t Entry::*field)
    {
        for (Entry &entry : table_) {
            if (entry.own == kFree)
                continue;
            int32_t &value = entry.*field;
            if (value < kNone)
                lists_[ListOf(value)].clear();
            else
                value = kNone;
        }
    }

    // The node's entry, made (with nothing filed) on first use.
    Entry &Get(const ExprNode *node)
    {
        if ((keys_ + 1) * 4 > table_.size() * 3)
            Resize(table_.empty() ? RoomFor(0) : table_.size() * 2);
        size_t at = Slot(node);
        for (; table_[at].own != kFree; at = Next(at))
            if (table_[at].key == node)
                return table_[at];
        ++keys_;
        table_[at] = Entry{node, nullptr, kNone, kNone, 0, 0};
        return table_[at];
    }

    // Moves every entry into a table of `size` slots.
    void Resize(size_t size)
    {
        Table old;
        old.swap(table_);
        table_.assign(size, Entry{nullptr, nullptr, kFree, kNone, 0, 0});
        for (const Entry &entry : old) {
            if (entry.own == kFree)
                continue;
            size_t at = Slot(entry.key);
            while (table_[at].own != kFree)
                at = Next(at);
            table_[at] = entry;
        }
    }

    // The place of the value of the stamp of `hash`, made on first use.
    uint32_t StampId(uint32_t hash)
    {
        if ((stampValues_.size() + 1) * 4 > stamps_.size() * 3)
            GrowStamps();
        size_t at = StampSlot(hash);
        for (; stamps_[at].id != kNoStamp; at = (at + 1) & stampMask_)
            if (stamps_[at].hash == hash)
                return stamps_[at].id;
        stamps_[at] = Stamp{hash, static_cast<uint32_t>(stampValues_.size())};
        stampValues_.push_back(0);
        return stamps_[at].id;
    }

    void GrowStamps()
    {
        const size_t size = stamps_.empty() ? 256 : stamps_.size() * 2;
        StampTable old;
        old.swap(stamps_);
        stamps_.assign(size, Stamp{});
        stampMask_ = size - 1;
        stampShift_ = 64;
        for (size_t n = size; n > 1; n >>= 1)
            --stampShift_;
        for (const Stamp &stamp : old) {
            if (stamp.id == kNoStamp)
                continue;
            size_t at = StampSlot(stamp.hash);
            while (stamps_[at].id != kNoStamp)
                at = (at + 1) & stampMask_;
            stamps_[at] = stamp;
        }
    }

    // The next value of the counter. Past the last one every answer is
    // dropped and the stamps start again from 0, so that no old count
    // compares as new.
    uint32_t Count()
    {
        if (count_ >= lastCount_) {
            for (Entry &entry : table_)
                entry.answer = nullptr;
            std::fill(stampValues_.begin(), stampValues_.end(), 0);
            eraStart_ = 0;
            count_ = 0;
        }
        return ++count_;
    }

    // Every slot is written when a table is sized, so their blocks need no
    // clearing.
    using Table = std::vector<Entry, UnclearedAllocator<Entry>>;
    using StampTable = std::vector<Stamp, UnclearedAllocator<Stamp>>;

    Table table_;                         // at most three quarters full
    size_t keys_ = 0;                     // keys in the table
    std::vector<std::vector<int>> lists_; // one per field given a second position
    StampTable stamps_;                   // tree hash -> stamp; a power of two large
    std::vector<uint32_t> stampValues_;   // by stamp: the count when last moved; 0 never
    size_t stampMask_ = 0;
    unsigned stampShift_ = 64;
    uint32_t count_ = 0;   // the counter's last value
    uint32_t eraStart_ = 0; // its value when the present era began
    uint32_t lastCount_;
};
