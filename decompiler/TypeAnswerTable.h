// TypeAnswerTable: the type analysis' memo of InfoOf answers, keyed by the
// node asked about, each answer stamped with the era it was found in. One
// open-addressed table of plain slots: a repeated question costs one probe.
#pragma once

#include <cstdint>
#include <vector>

class ExprNode;
class TypeInfo;

class TypeAnswerTable {
public:
    // The answer stored for `node` in `era`; none when there is none or it
    // is of another era.
    TypeInfo *const *Find(const ExprNode *node, uint64_t era) const
    {
        if (slots_.empty())
            return nullptr;
        for (size_t at = Slot(node);; at = (at + 1) & mask_) {
            const Entry &entry = slots_[at];
            if (entry.node == node)
                return entry.era == era ? &entry.info : nullptr;
            if (!entry.node)
                return nullptr;
        }
    }

    // Stores `info` as the answer for `node` in `era`, in place of any
    // older one.
    void Store(const ExprNode *node, TypeInfo *info, uint64_t era)
    {
        if ((used_ + 1) * 4 > slots_.size() * 3)
            Grow();
        size_t at = Slot(node);
        while (slots_[at].node && slots_[at].node != node)
            at = (at + 1) & mask_;
        if (!slots_[at].node)
            ++used_;
        slots_[at] = Entry{node, info, era};
    }

private:
    struct Entry {
        const ExprNode *node; // none: a free slot
        TypeInfo *info;
        uint64_t era;
    };

    size_t Slot(const ExprNode *node) const
    {
        // Fibonacci hashing spreads the aligned, close-together addresses.
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(node) * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
    }

    void Grow()
    {
        const size_t size = slots_.empty() ? 256 : slots_.size() * 2;
        std::vector<Entry> old;
        old.swap(slots_);
        slots_.assign(size, Entry{nullptr, nullptr, 0});
        mask_ = size - 1;
        shift_ = 64;
        for (size_t n = size; n > 1; n >>= 1)
            --shift_;
        for (const Entry &entry : old) {
            if (!entry.node)
                continue;
            size_t at = Slot(entry.node);
            while (slots_[at].node)
                at = (at + 1) & mask_;
            slots_[at] = entry;
        }
    }

    std::vector<Entry> slots_; // power-of-two size, at most three quarters used
    size_t used_ = 0;
    size_t mask_ = 0;
    unsigned shift_ = 64;
};
