// TypeAnswerTable: the type analysis' memo of InfoOf answers, keyed by the
// node asked about. An answer depends on the node's tree and on the infos
// filed under that tree's hash; it stands while the analysis' era (moved
// on by the steps that rewrite trees wholesale) and the stamp of that hash
// (moved on by every change to the infos filed under it or to their trees)
// stay as they were. Plain open-addressed slots: a repeated question costs
// one probe and one look at the stamp's value.
#pragma once

#include "foundation/GlobalAllocator.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class ExprNode;
class TypeInfo;

class TypeAnswerTable {
public:
    // The answer stored for `node`, when it still stands in `era`; none
    // otherwise.
    TypeInfo *const *Find(const ExprNode *node, uint64_t era) const
    {
        if (answers_.empty() || (era >> 32) != eraHigh_)
            return nullptr;
        for (size_t at = Slot(reinterpret_cast<uintptr_t>(node), answerShift_, answerMask_);;
             at = (at + 1) & answerMask_) {
            const Answer &answer = answers_[at];
            if (answer.node == node)
                return answer.era == static_cast<uint32_t>(era) && stampValues_[answer.stampId] == answer.stamp
                           ? &answer.info
                           : nullptr;
            if (!answer.node)
                return nullptr;
        }
    }

    // Stores `info` as the answer for `node` (whose tree hash is `hash`)
    // found in `era`, in place of any older one.
    void Store(const ExprNode *node, TypeInfo *info, uint64_t era, uint64_t hash)
    {
        // An era past the high half of the stored ones: none of those
        // stands any more (their slots are emptied, so an answer's era
        // needs only the low half).
        if ((era >> 32) != eraHigh_) {
            std::fill(answers_.begin(), answers_.end(), Answer{});
            answersUsed_ = 0;
            eraHigh_ = era >> 32;
        }
        if ((answersUsed_ + 1) * 4 > answers_.size() * 3)
            GrowAnswers();
        size_t at = Slot(reinterpret_cast<uintptr_t>(node), answerShift_, answerMask_);
        while (answers_[at].node && answers_[at].node != node)
            at = (at + 1) & answerMask_;
        if (!answers_[at].node)
            ++answersUsed_;
        const uint32_t id = StampId(hash);
        answers_[at] = Answer{node, info, stampValues_[id], id, static_cast<uint32_t>(era)};
    }

    // Every answer stored for a node of tree hash `hash` no longer stands.
    void Bump(uint64_t hash)
    {
        // A hash no answer was stored under has no stamp to move.
        if (stamps_.empty())
            return;
        for (size_t at = Slot(hash, stampShift_, stampMask_);; at = (at + 1) & stampMask_) {
            const Stamp &stamp = stamps_[at];
            if (stamp.id == kFree)
                return;
            if (stamp.hash == hash) {
                stampValues_[stamp.id] = ++lastStamp_;
                return;
            }
        }
    }

    // Makes room for `count` answers at once, so that storing them does
    // not grow the table step by step. Only ever enlarges. (The stamps,
    // one for each tree hash answered, are far fewer and grow as needed.)
    void Reserve(size_t count)
    {
        const size_t size = RoomFor(count);
        if (answers_.size() < size)
            ResizeAnswers(size);
    }

private:
    static constexpr uint32_t kFree = UINT32_MAX; // the id of a free stamp slot
    // 32 bytes: two to a cache line.
    struct Answer {
        const ExprNode *node; // none: a free slot
        TypeInfo *info;
        uint64_t stamp;   // the value of the stamp of the node's tree hash when the answer was found
        uint32_t stampId; // that stamp
        uint32_t era;     // the low half of the era it was found in (the high half is eraHigh_)
    };
    static_assert(sizeof(Answer) == 32, "an answer fills half a cache line");
    // A tree hash and the place of its stamp's value in stampValues_.
    struct Stamp {
        uint64_t hash = 0;
        uint32_t id = kFree;
    };

    static size_t Slot(uint64_t key, unsigned shift, size_t mask)
    {
        // Fibonacci hashing spreads node addresses (aligned, close
        // together) and tree hashes alike.
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift) & mask;
    }

    // The place of the value of the stamp of `hash`, made on first use.
    uint32_t StampId(uint64_t hash)
    {
        if ((stampValues_.size() + 1) * 4 > stamps_.size() * 3)
            GrowStamps();
        size_t at = Slot(hash, stampShift_, stampMask_);
        for (; stamps_[at].id != kFree; at = (at + 1) & stampMask_)
            if (stamps_[at].hash == hash)
                return stamps_[at].id;
        stamps_[at] = Stamp{hash, static_cast<uint32_t>(stampValues_.size())};
        stampValues_.push_back(0);
        return stamps_[at].id;
    }

    // The power-of-two table size (at least the first one, 256) that holds
    // `count` entries at most three quarters full.
    static size_t RoomFor(size_t count)
    {
        size_t size = 256;
        while (count * 4 > size * 3)
            size *= 2;
        return size;
    }

    // The table made `size` slots large (a power of two) with the entries
    // moved.
    template <typename Slots, typename Key, typename Used>
    static void Resize(Slots &table, size_t size, unsigned &shift, size_t &mask, Key key, Used used)
    {
        Slots old;
        old.swap(table);
        table.assign(size, typename Slots::value_type{});
        mask = size - 1;
        shift = 64;
        for (size_t n = size; n > 1; n >>= 1)
            --shift;
        for (const auto &entry : old) {
            if (!used(entry))
                continue;
            size_t at = Slot(key(entry), shift, mask);
            while (used(table[at]))
                at = (at + 1) & mask;
            table[at] = entry;
        }
    }

    // Twice the size, or the first size when empty.
    void GrowAnswers() { ResizeAnswers(answers_.empty() ? RoomFor(0) : answers_.size() * 2); }
    void GrowStamps() { ResizeStamps(stamps_.empty() ? RoomFor(0) : stamps_.size() * 2); }

    void ResizeAnswers(size_t size)
    {
        Resize(answers_, size, answerShift_, answerMask_,
               [](const Answer &answer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(answer.node)); },
               [](const Answer &answer) { return answer.node != nullptr; });
    }

    void ResizeStamps(size_t size)
    {
        Resize(stamps_, size, stampShift_, stampMask_, [](const Stamp &stamp) { return stamp.hash; },
               [](const Stamp &stamp) { return stamp.id != kFree; });
    }

    // Both tables: power-of-two sizes, at most three quarters used. Every
    // slot is written (emptied) when a table is sized, so their blocks need
    // no clearing.
    template <typename Entry>
    using Table = std::vector<Entry, UnclearedAllocator<Entry>>;
    Table<Answer> answers_;
    size_t answersUsed_ = 0;
    uint64_t eraHigh_ = 0; // the high half of the era of every stored answer
    size_t answerMask_ = 0;
    unsigned answerShift_ = 64;
    Table<Stamp> stamps_;
    std::vector<uint64_t> stampValues_; // by id: 0 until the hash is first stamped
    size_t stampMask_ = 0;
    unsigned stampShift_ = 64;
    uint64_t lastStamp_ = 0;
};
