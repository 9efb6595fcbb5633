// ElfRecords: the ELF file structures as the ELF reader and the ELF dump
// keep them (one layout for both classes, 64-bit wide fields), and the
// constants of the format the reader looks at.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/String.h"
#include "foundation/UninitAllocator.h"

// e_ident indexes and values.
enum : int {
    kElfIdentSize = 16,
    kEiClass = 4,   // EI_CLASS
    kEiData = 5,    // EI_DATA
    kEiVersion = 6, // EI_VERSION
};
enum : uint8_t {
    kElfClass32 = 1, // ELFCLASS32
    kElfClass64 = 2, // ELFCLASS64
    kElfDataLsb = 1, // ELFDATA2LSB
    kElfDataMsb = 2, // ELFDATA2MSB
};

// Sizes of the records in the file, by class.
enum : uint32_t {
    kElfHeaderSize32 = 52,
    kElfHeaderSize64 = 64,
    kElfProgramHeaderSize32 = 32,
    kElfProgramHeaderSize64 = 56,
    kElfSectionHeaderSize32 = 40,
    kElfSectionHeaderSize64 = 64,
    kElfSymbolSize32 = 16,
    kElfSymbolSize64 = 24,
};

// Program header types (p_type).
enum : uint32_t {
    kPtNull = 0,
    kPtLoad = 1,
    kPtDynamic = 2,
    kPtInterp = 3,
    kPtNote = 4,
    kPtShlib = 5,
    kPtPhdr = 6,
};

// Program header flags (p_flags).
enum : uint32_t {
    kPfX = 1,
    kPfW = 2,
    kPfR = 4,
};

// File types (e_type) the reader tells apart.
enum : uint16_t {
    kEtRel = 1,  // ET_REL: a relocatable object
};

// Special section indexes (st_shndx).
enum : uint16_t {
    kShnUndef = 0,      // SHN_UNDEF: an undefined symbol
    kShnAbs = 0xFFF1,   // SHN_ABS
    kShnLoReserve = 0xFF00, // SHN_LORESERVE: the first of the special indexes
    kShnCommon = 0xFFF2 // SHN_COMMON
};

// Section header types (sh_type).
enum : uint32_t {
    kShtNull = 0,
    kShtProgbits = 1,
    kShtSymtab = 2,
    kShtStrtab = 3,
    kShtRela = 4,
    kShtHash = 5,
    kShtDynamic = 6,
    kShtNote = 7,
    kShtNobits = 8,
    kShtRel = 9,
    kShtShlib = 10,
    kShtDynsym = 11,
};

// Section header flags (sh_flags).
enum : uint32_t {
    kShfWrite = 1,
    kShfAlloc = 2,
    kShfExecInstr = 4,
};

// Symbol types (st_info & 0xF).
enum : uint8_t {
    kSttNotype = 0,
    kSttObject = 1,
    kSttFunc = 2,
    kSttSection = 3,
    kSttFile = 4,
};

// Dynamic section tags the reader acts on.
enum : uint64_t {
    kDtNull = 0,
    kDtPltGot = 3,
    kDtHash = 4,
    kDtStrTab = 5,
    kDtSymTab = 6,
    kDtStrSz = 10,
    kDtSymEnt = 11,
    kDtInit = 12,            // the initialisation function
    kDtFini = 13,            // the finalisation function
    kDtInitArray = 25,       // the array of initialisation functions
    kDtFiniArray = 26,       // the array of finalisation functions
    kDtInitArraySz = 27,     // its size in bytes
    kDtFiniArraySz = 28,     // its size in bytes
    kDtPreinitArray = 32,    // the array of pre-initialisation functions
    kDtPreinitArraySz = 33,  // its size in bytes
    kDtPpcGot = 0x70000000,  // PowerPC: the GOT pointer (processor-specific)
    kDtMipsLocalGotNo = 0x7000000a, // MIPS: GOT entries before the global ones
    kDtMipsSymTabNo = 0x70000011,   // MIPS: entries of the dynamic symbol table
    kDtMipsGotSym = 0x70000013,     // MIPS: the first dynamic symbol with a GOT entry
};

// Machines (e_machine) with a name of their own.
enum : uint16_t {
    kEmM32 = 1,
    kEmSparc = 2,
    kEm386 = 3,
    kEm68k = 4,
    kEm88k = 5,
    kEm860 = 7,
    kEmMips = 8,
    kEmMipsRs4Be = 10,
    kEmParisc = 15,
    kEmSparc32Plus = 18,
    kEmPpc = 20,
    kEmPpc64 = 21,
    kEmArm = 40,
    kEmSparcV9 = 43,
    kEmX86_64 = 62,
};

// Distance of the gp value above the DT_PLTGOT address.
constexpr uint64_t kElfGpOffset = 0x7FF0;

// The file header, fields in file order.
struct ElfHeader {
    uint8_t e_ident[kElfIdentSize] = {};
    uint16_t e_type = 0;
    uint16_t e_machine = 0;
    uint32_t e_version = 0;
    uint64_t e_entry = 0; // 4 bytes in a 32-bit file
    uint64_t e_phoff = 0; // 4 bytes in a 32-bit file
    uint64_t e_shoff = 0; // 4 bytes in a 32-bit file
    uint32_t e_flags = 0;
    uint16_t e_ehsize = 0;
    uint16_t e_phentsize = 0;
    uint16_t e_phnum = 0;
    uint16_t e_shentsize = 0;
    uint16_t e_shnum = 0;
    uint16_t e_shstrndx = 0;
};

// One program header (segment).
struct ElfProgramHeader {
    uint32_t p_type = 0;
    uint64_t p_offset = 0;
    uint64_t p_vaddr = 0;
    uint64_t p_paddr = 0;
    uint64_t p_filesz = 0;
    uint64_t p_memsz = 0;
    uint32_t p_flags = 0;
    uint32_t p_align = 0; // a 64-bit file's value cut to 32 bits
};

// One section header, with its name copied from the section-name table.
struct ElfSectionHeader {
    String name; // no buffer when the file gives no name
    uint64_t sh_name = 0;
    uint32_t sh_type = 0;
    uint32_t sh_flags = 0; // cut to 32 bits in a 64-bit file
    uint64_t sh_addr = 0;
    uint64_t sh_offset = 0;
    uint64_t sh_size = 0;
    uint32_t sh_link = 0;
    uint32_t sh_info = 0;
    uint32_t sh_addralign = 0; // cut to 32 bits in a 64-bit file
    uint32_t sh_entsize = 0;   // cut to 32 bits in a 64-bit file
    bool leftOut = false;      // its bytes contradict the file: not mapped, no code taken from it
};

// One symbol-table entry, with its name copied from a string table.
struct ElfSymbol {
    String name; // no buffer when the name could not be read
    uint64_t st_name = 0;
    uint64_t st_value = 0;
    uint64_t st_size = 0;
    uint8_t st_info = 0;
    uint8_t st_other = 0;
    uint16_t st_shndx = 0;
};

// One relocation entry (REL; a RELA entry's addend is not kept).
struct ElfRelocation {
    uint64_t r_offset = 0;
    uint32_t type = 0;
    uint32_t symbol = 0; // symbol-table index
};

// The bytes of a table read from the file.
using ElfTextBuffer = std::vector<char, UninitAllocator<char>>;

// Where a symbol table and its string table lie, and the loaded strings.
struct ElfSymbolTableInfo {
    uint32_t symbolOffset = 0; // file offset of the symbol table
    uint32_t stringOffset = 0; // file offset of the string table
    uint32_t symbolSize = 0;   // bytes of the symbol table
    uint32_t stringSize = 0;   // bytes of the string table
    // The strings, loaded with 4 spare NUL bytes behind them; none until
    // loaded. Shared: the symbol table keeps the texts its names point into.
    std::shared_ptr<const ElfTextBuffer> strings;

    bool IsLoaded() const { return strings && !strings->empty(); }
    // The loaded strings (an empty buffer when there are none).
    const ElfTextBuffer &Text() const
    {
        static const ElfTextBuffer none;
        return strings ? *strings : none;
    }
};

// Relocatable objects: every section starts at 0 in the file, so the
// readers give the allocated ones addresses of their own, one after
// another from a base well above 0 (a constant 0 or a small number is never
// taken for one) and low enough that a MIPS jump reaches every section from
// every other. The start of the next section of `size` bytes at
// `alignment` (larger or odd alignments taken as 4 KiB), with `next` moved
// behind it; 0 when it no longer fits.
constexpr uint64_t kElfObjectBase = 0x10000000;
constexpr uint64_t kElfObjectLimit = 0x1F000000;
// The gp of a MIPS position-independent object: its GOT lies below and
// above it, past everything the object's sections and externals take.
constexpr uint64_t kElfMipsObjectGp = 0x20007FF0;
inline uint64_t PlaceElfObjectSection(uint64_t &next, uint64_t size, uint64_t alignment)
{
    constexpr uint64_t kMaxAlignment = 0x1000;
    if (alignment < 1)
        alignment = 1;
    if (alignment > kMaxAlignment || (alignment & (alignment - 1)) != 0)
        alignment = kMaxAlignment;
    const uint64_t start = (next + alignment - 1) / alignment * alignment;
    if (start > kElfObjectLimit || size > kElfObjectLimit - start)
        return 0;
    next = start + size;
    return start;
}
