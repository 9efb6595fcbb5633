// AddressMarks: the set of addresses a walk over walked code has passed,
// for the walks that start over once per procedure entry (splitting into
// blocks, looking for a return). Emptying it costs nothing, whatever it
// held: every slot carries the number of the filling it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class AddressMarks {
public:
    // True when the address was not in the set; it is in it now.
    bool Insert(uint64_t address)
    {
        if ((count_ + 1) * 2 > slots_.size())
            Grow();
        for (size_t i = Home(address);; i = (i + 1) & mask_) {
            Slot &slot = slots_[i];
            if (slot.filling != filling_) {
                slot.key = address;
                slot.filling = filling_;
                ++count_;
                return true;
            }
            if (slot.key == address)
                return false;
        }
    }

    // Empties the set. The room it grew to is kept up to kKeptSlots and
    // given back beyond that, so that one huge procedure does not leave a
    // large array behind.
    void Clear()
    {
        count_ = 0;
        if (slots_.size() > kKeptSlots) {
            std::vector<Slot>().swap(slots_);
            mask_ = 0;
            return;
        }
        if (++filling_ == 0) {
            // The numbers came round: no slot may look filled.
            for (Slot &slot : slots_)
                slot.filling = 0;
            filling_ = 1;
        }
    }

    size_t Count() const { return count_; }

private:
    struct Slot {
        uint64_t key = 0;
        uint32_t filling = 0; // the filling the key belongs to; 0 for none
    };

    static constexpr size_t kFirstSlots = 64;
    static constexpr size_t kKeptSlots = size_t(1) << 14;

    size_t Home(uint64_t address) const
    {
        // Addresses differ in their low bits: spread them over the table.
        return static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    void Grow()
    {
        std::vector<Slot> old;
        old.swap(slots_);
        const size_t size = old.empty() ? kFirstSlots : old.size() * 2;
        slots_.assign(size, Slot());
        mask_ = size - 1;
        const uint32_t kept = filling_;
        filling_ = 1;
        count_ = 0;
        for (const Slot &slot : old)
            if (slot.filling == kept)
                Insert(slot.key);
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t count_ = 0;
    uint32_t filling_ = 1;
};
