// DwarfSectionTable: where the DWARF sections of the file being read lie,
// its byte order and the producer flags.
#pragma once

#include <cstdint>
#include <memory>

#include "binfile/dwarf/DwarfLocListTable.h"

// One section as the driver found it; index 0 means not found.
struct DwarfSectionInfo {
    uint64_t offset;     // sh_offset
    uint64_t size;       // sh_size
    uint64_t address;    // sh_addr
    int32_t index;       // section index, 0 when the section is absent
    uint64_t alignment;  // sh_addralign
};

// Producer flag bits.
enum DwarfProducerFlags : uint8_t {
    // An abbreviation table also ends at a code not above every code read
    // so far in it; a code met twice keeps its later entry.
    kProducerAbbrevRestart = 1,
    // Section offsets in unit headers and attributes are addresses
    // (the "ELXR " producer): the target section's address is subtracted.
    kProducerAddressOffsets = 2,
    // Units are padded to the alignment of .debug_info ("ELXR ").
    kProducerAlignedUnits = 4,
};

struct DwarfSectionTable {
    DwarfSectionInfo info, abbrev, str, macinfo, frame, line, aranges;
    bool littleEndian;          // EI_DATA was ELFDATA2LSB
    uint8_t producerFlags;      // DwarfProducerFlags
    std::unique_ptr<DwarfLocListTable> locLists;  // made by DwarfReader::Run
};
