// DecodedTable: what decoding gave at the addresses of a file's code, kept
// so that walking the same code again does not decode it again. Flat pages
// of 256 addresses, each with a byte per address naming its entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/Address.h"

class Section;

class DecodedTable {
public:
    // The fields of a decoded instruction the code walker reads.
    struct Entry {
        Address target;
        uint32_t flags = 0;
        int32_t gotOffset = 0;
        uint16_t length = 0;
    };

    // At most about this many bytes are kept (24 per entry, counted twice
    // for the room their lists grow by, and some 300 per page); further
    // instructions are decoded every time.
    static constexpr size_t kMaxBytes = size_t(128) << 20;

    // The entry kept for the instruction at the address decoded from the
    // section's bytes, or none.
    const Entry *Find(const Section *section, Address address);
    // A new entry for the instruction at the address decoded from the
    // section's bytes; none when the table or the address's page is full,
    // or when the page holds instructions of another section (sections
    // that overlap) or one is kept there already.
    Entry *Add(const Section *section, Address address);
    void Clear();
    size_t Count() const { return count_; }

private:
    static constexpr int kPageBits = 8;
    static constexpr uint64_t kPageMask = (uint64_t(1) << kPageBits) - 1;
    struct Page {
        const Section *section = nullptr;
        uint8_t slot[size_t(1) << kPageBits] = {}; // entry number + 1, 0 for none
        std::vector<Entry> entries;
    };
    Page *PageOf(uint64_t address, bool make);

    std::unordered_map<uint64_t, std::unique_ptr<Page>> pages_; // by address >> kPageBits
    uint64_t lastKey_ = 0;
    Page *last_ = nullptr;
    size_t count_ = 0;
};
