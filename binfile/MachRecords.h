// The Mach-O records the Mach-O reader and its dump read: the file header,
// segment and section records, the symbol-table commands and nlist entries,
// with the numbers the reader looks at.
#pragma once

#include <cstdint>

// Header magics, as read most significant byte first from offset 0.
enum : uint32_t {
    kMachMagic = 0xFEEDFACE,    // big-endian, 32-bit
    kMachMagic64 = 0xFEEDFACF,  // big-endian, 64-bit
    kMachCigam = 0xCEFAEDFE,    // little-endian, 32-bit
    kMachCigam64 = 0xCFFAEDFE,  // little-endian, 64-bit
};

// Load commands the reader and the dump act on.
enum : uint32_t {
    kLcSegment = 0x1,
    kLcSymtab = 0x2,
    kLcUnixThread = 0x5,
    kLcDysymtab = 0xB,
    kLcLoadDylib = 0xC,
    kLcLoadDylinker = 0xE,
    kLcSegment64 = 0x19,
    kLcMain = 0x80000028,
};

// Bytes of the records in the file.
enum : uint32_t {
    kMachHeaderSize32 = 28,
    kMachHeaderSize64 = 32,
    kMachSegmentSize32 = 56,
    kMachSegmentSize64 = 72,
    kMachSectionSize32 = 68,
    kMachSectionSize64 = 80,
    kMachSymtabSize = 24,
    kMachDysymtabSize = 80,
    kMachNlistSize32 = 12,
    kMachNlistSize64 = 16,
    kMachMainSize = 24,       // LC_MAIN: cmd, cmdsize, entryoff (u64), stacksize (u64)
    kMachThreadHeaderSize = 8, // cmd, cmdsize before the first flavor
};

// Section flags: the type in the low 8 bits, attributes above.
enum : uint32_t {
    kMachSectionTypeMask = 0xFF,
    kMachSRegular = 0,
    kMachSZeroFill = 1,
    kMachSNonLazySymbolPointers = 6,
    kMachSLazySymbolPointers = 7,
    kMachSSymbolStubs = 8,
    kMachSModInitFuncPointers = 9,
    kMachAttrSomeInstructions = 0x400,
    kMachAttrPureInstructions = 0x80000000,
};

// Segment flag SG_NORELOC: sections with flags 0 in such a segment are
// taken as code by CreateSections.
constexpr uint32_t kMachSegNoReloc = 4;

// nlist n_type bit of an external symbol, and the type bits (N_SECT: a
// symbol defined in the section numbered n_sect).
constexpr uint8_t kMachNExt = 1;
constexpr uint8_t kMachNTypeMask = 0x0E;
constexpr uint8_t kMachNSect = 0x0E;
// nlist n_type bits of a debugger's entry (N_STAB): no symbol of the program.
constexpr uint8_t kMachNStabMask = 0xE0;

// Indirect symbol table entries that name no symbol: a pointer or stub of
// a local symbol, or an absolute one.
enum : uint32_t {
    kMachIndirectSymbolLocal = 0x80000000u,
    kMachIndirectSymbolAbs = 0x40000000u,
};

// The file header.
struct MachHeader {
    uint32_t magic;
    uint32_t cputype;
    uint32_t cpusubtype;
    uint32_t filetype;
    uint32_t ncmds;
    uint32_t sizeofcmds;
    uint32_t flags;
    uint32_t reserved; // 64-bit files only
};

// LC_SEGMENT and LC_SEGMENT_64; the words of a 32-bit file held as u64.
struct MachSegmentCommand {
    uint32_t cmd;
    uint32_t cmdsize;
    char segname[17]; // the 16-byte field with a NUL behind it
    uint64_t vmaddr;
    uint64_t vmsize;
    uint64_t fileoff;
    uint64_t filesize;
    uint32_t maxprot;
    uint32_t initprot;
    uint32_t nsects;
    uint32_t flags;
};

// One section record of a segment command.
struct MachSection {
    char sectname[17];
    char segname[17];
    uint64_t addr;
    uint64_t size;
    uint32_t offset;
    uint32_t align;
    uint32_t reloff;
    uint32_t nreloc;
    uint32_t flags;
    uint32_t reserved1;
    uint32_t reserved2;
};

// LC_SYMTAB.
struct MachSymtabCommand {
    uint32_t cmd;
    uint32_t cmdsize;
    uint32_t symoff;
    uint32_t nsyms;
    uint32_t stroff;
    uint32_t strsize;
};

// LC_DYSYMTAB.
struct MachDysymtabCommand {
    uint32_t cmd, cmdsize;
    uint32_t ilocalsym, nlocalsym;
    uint32_t iextdefsym, nextdefsym;
    uint32_t iundefsym, nundefsym;
    uint32_t tocoff, ntoc;
    uint32_t modtaboff, nmodtab;
    uint32_t extrefsymoff, nextrefsyms;
    uint32_t indirectsymoff, nindirectsyms;
    uint32_t extreloff, nextrel;
    uint32_t locreloff, nlocrel;
};

// One symbol-table entry (nlist or nlist_64).
struct MachNlist {
    uint32_t n_strx;
    uint8_t n_type;
    uint8_t n_sect;
    uint16_t n_desc;
    uint64_t n_value;
};

// One (code, name) pair of a name table; a table ends with a pair whose
// name is none.
struct MacCodeEntry {
    uint32_t code;
    const char *name;
};

// The name paired with `code` in `table`; "?" when absent.
const char *MacCodeName(const MacCodeEntry *table, uint32_t code);
