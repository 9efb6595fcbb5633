// ElfNames: the name tables of the ELF reader and the ELF dump: segment,
// section, class, byte-order, file-type and machine names, the processor
// names the reader reports, and the dynamic-tag tables (DT_*, DT_MIPS_*).
#pragma once

#include <cstdint>

// One row of a dynamic-tag table. A table ends with a row without a name.
struct ElfCodeEntry {
    uint64_t code;
    const char *name;
    bool address; // the value is an address: shown as a link
    bool offset;  // the value is a file offset
    bool isCode;  // the address is code: linked to the disassembly
};

// The standard DT_* tags 0 to 33.
extern const ElfCodeEntry kElfDynamicTags[];
// The DT_MIPS_* tags of the MIPS ABI (0x70000001 to 0x70000031).
extern const ElfCodeEntry kElfMipsDynamicTags[];

// The row of `table` whose code is `code`; none when absent.
const ElfCodeEntry *FindCodeEntry(const ElfCodeEntry *table, uint64_t code);

// "PT_NULL" ... "PT_PHDR"; "unknown" for any other p_type.
const char *ElfSegmentTypeName(uint32_t type);
// "NONE", "CLASS32", "CLASS64"; "unknown" otherwise.
const char *ElfClassName(uint32_t value);
// "NONE", "LSB", "MSB"; "unknown" otherwise.
const char *ElfDataName(uint32_t value);
// "ET_NONE" ... "ET_CORE"; "unknown" otherwise.
const char *ElfFileTypeName(uint32_t value);
// "EM_NONE", "EM_386" ...; "unknown" otherwise.
const char *ElfMachineName(uint32_t value);
// "SHT_NULL" ... "SHT_DYNSYM"; "unknown" otherwise.
const char *ElfSectionTypeName(uint32_t value);
// The processor name of a machine number ("x86", "MIPS", ...); "unknown"
// for machines without one.
const char *ElfCpuName(uint32_t machine, bool bigEndian);
