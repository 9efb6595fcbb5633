// SectionMap: the file map, the regions of a file (headers, tables,
// sections) in ascending order of start address, found by offset or address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "binfile/RangeIndex.h"
#include "foundation/Address.h"
#include "foundation/GrowableArray.h"

class Section;

// The regions of one file. Owns them. Regions placed with AddSection never
// overlap in the file; several regions may share an address.
//
// Address and offset look-ups go through indexes built on first use; every
// operation of the map drops them. Code that changes the start, offset,
// size or flags of a region already placed calls Changed().
class SectionMap {
public:
    SectionMap() = default;
    SectionMap(const SectionMap &) = delete;
    SectionMap &operator=(const SectionMap &) = delete;
    // Deletes every region, last first.
    virtual ~SectionMap();

    int Count() const { return regions_.Count(); }
    Section *At(int index) const { return regions_.At(index); }
    const GrowableArray<Section *> &Regions() const { return regions_; }

    // Places a region; it wins every file byte it covers: the regions it
    // overlaps are trimmed, split or deleted. A region of size 0 is not
    // placed (and stays the caller's).
    void AddSection(Section *region);
    // Inserts before the first region whose start is greater.
    void InsertSorted(Section *region);
    // Inserts at `index`, moving the later regions up.
    void InsertAt(int index, Section *region);
    // Sorts the regions by file offset, ascending.
    void SortByOffset();
    // Joins each region with the next one when the next begins where it
    // ends; true when any pair was joined.
    bool MergeAdjacent();

    // The first region, in array order, whose file range holds the offset.
    Section *FindByOffset(uint32_t offset) const;
    // The first mapped region, in array order, that holds the address.
    Section *FindByAddress(Address address) const;
    // Through FindByOffset and Section::AddressOf; false when no region holds it.
    bool OffsetToAddress(uint32_t offset, Address &out) const;
    // Through FindByAddress and Section::FileOffsetOf; 0xFFFFFFFF when none.
    uint32_t AddressToOffset(Address address) const;

    // Drops the address index after a placed region was changed.
    void Changed() { indexValid_ = false; }

private:
    Section *FindByAddressLinear(Address address) const;
    void BuildIndex() const;

    GrowableArray<Section *> regions_; // owned

    // Address index: the mapped regions by ascending start (array order
    // among equal starts). maxEnd_[k] is the highest end of entries 0..k.
    struct Entry {
        uint64_t start;
        uint64_t end;
        uint32_t flags;
        int position; // in the region array
        Section *region;
    };
    mutable std::vector<Entry> index_;
    mutable std::vector<uint64_t> maxEnd_;
    mutable RangeIndex offsetIndex_; // regions by file range, first in array order winning
    mutable bool indexValid_ = false;
    mutable bool indexSorted_ = false; // the array itself is in start order
    // The entry of the last answer while the array is in start order (none:
    // SIZE_MAX); built anew with the index, so it always names one of it.
    mutable size_t lastHit_ = SIZE_MAX;
};
