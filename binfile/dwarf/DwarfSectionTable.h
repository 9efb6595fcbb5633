// DwarfSectionTable: where the DWARF sections of the file being read lie,
// its byte order and the producer flags.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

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
    // A relocatable object (ET_REL): addresses are offsets in their
    // sections, so 0 is an address like any other.
    bool relocatable;
    // Sections read from memory instead of the file, by section index: the
    // debug sections of a relocatable object with their relocations applied.
    std::map<int32_t, std::vector<uint8_t>> relocated;
    // The path the driver opened (for the lines it writes to standard error).
    const char *path;
    // A unit of a DWARF version the reader does not read has been reported.
    bool reportedVersion;
};
