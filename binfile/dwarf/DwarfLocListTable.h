// DwarfLocListTable: the location lists of one file (.debug_loc), read once
// before the units.
#pragma once

#include <cstdint>
#include <vector>

#include "binfile/dwarf/DwarfEvalEntry.h"

// One entry of a location list.
struct DwarfLocListEntry {
    uint64_t begin;
    uint64_t end;          // inclusive
    uint64_t listOffset;   // .debug_loc offset at which the entry was read
    uint8_t valid;         // 1 for an address range, 0 for the end-of-list entry
    DwarfEvalEntry location;
    uint64_t baseAddress;  // base-address selection in force (kept, unused)
};

struct DwarfLocListTable {
    std::vector<DwarfLocListEntry> entries;
};
