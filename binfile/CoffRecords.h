// The COFF records kept by the PE, COFF and DJGPP readers and read by the
// PE dumps: the MS-DOS header, the COFF file header, section headers and
// symbol-table records.
#pragma once

#include <cstdint>

#include "foundation/Address.h"

// Bytes of each record in the file.
enum : uint32_t {
    kMzHeaderSize = 64,
    kCoffFileHeaderSize = 20,
    kCoffSectionHeaderSize = 40,
    kCoffSymbolSize = 18,
};

// Machine words of the COFF file header.
enum : uint16_t {
    kCoffMachineI386 = 0x14C,
    kCoffMachineArm = 0x1C0,
    kCoffMachineThumb = 0x1C2,
    kCoffMachinePowerPC = 0x1F2,
    kCoffMachineAmd64 = 0x8664,
};

// "MZ", the first word of an MS-DOS header.
constexpr uint16_t kMzMagic = 0x5A4D;

// Section characteristics that make section flags.
enum : uint32_t {
    kCoffSectCode = 0x00000020, // holds code (with or without the execute flag)
    kCoffSectExecute = 0x20000000,
    kCoffSectRead = 0x40000000,
    kCoffSectWrite = 0x80000000,
};

// COFF symbol storage classes the readers look at.
enum : uint8_t {
    kCoffClassExternal = 2,
    kCoffClassStatic = 3,
};

// The derived type of a COFF symbol's type word (bits 4 and 5) that marks
// a function.
constexpr uint16_t kCoffDerivedTypeMask = 0x30;
constexpr uint16_t kCoffDerivedFunction = 0x20;
inline bool IsCoffFunction(uint16_t type) { return (type & kCoffDerivedTypeMask) == kCoffDerivedFunction; }

// The MS-DOS header at file offset 0.
struct MzHeader {
    uint16_t e_magic, e_cblp, e_cp, e_crlc, e_cparhdr, e_minalloc, e_maxalloc;
    uint16_t e_ss, e_sp, e_csum, e_ip, e_cs, e_lfarlc, e_ovno;
    uint16_t e_res[4];
    uint16_t e_oemid, e_oeminfo;
    uint16_t e_res2[10];
    uint32_t e_lfanew; // file offset of the PE signature
};

// The COFF file header.
struct CoffFileHeader {
    uint16_t machine;
    uint16_t sectionCount;
    uint32_t timestamp;
    uint32_t symbolTableOffset;
    uint32_t symbolCount; // records, auxiliary records included
    uint16_t optionalHeaderSize;
    uint16_t characteristics;
};

// One section header. Owns its name.
struct CoffSectionHeader {
    CoffSectionHeader() = default;
    CoffSectionHeader(const CoffSectionHeader &) = delete;
    CoffSectionHeader &operator=(const CoffSectionHeader &) = delete;
    ~CoffSectionHeader() { delete[] name; }

    char *name = nullptr;     // none when nameless
    uint32_t virtualSize = 0;
    Address address;          // image base + the header's virtual address
    uint32_t rawDataSize = 0;
    uint32_t rawDataPointer = 0;
    uint32_t relocationPointer = 0;
    uint32_t lineNumberPointer = 0;
    uint16_t relocationCount = 0;
    uint16_t lineNumberCount = 0;
    uint32_t characteristics = 0;
};

// One symbol-table record. Owns its name.
struct CoffSymbol {
    CoffSymbol() = default;
    CoffSymbol(const CoffSymbol &) = delete;
    CoffSymbol &operator=(const CoffSymbol &) = delete;
    ~CoffSymbol() { delete[] name; }

    char *name = nullptr; // none when nameless
    uint32_t value = 0;
    uint16_t sectionNumber = 0;
    uint16_t type = 0;
    uint8_t storageClass = 0;
    uint8_t auxCount = 0; // auxiliary records that follow
};

// Whether a static symbol names a variable of the file (C's `static int
// verbose;` gives "_verbose" in .data, a function's own static "p.0"): a
// named symbol that is not a function, in a section that holds no code.
// The symbols that name sections (".data", ".rdata$zzz") begin with a dot;
// a static symbol in code is an assembler's label, not a variable.
inline bool IsCoffStaticData(const CoffSymbol &symbol, const CoffSectionHeader &header)
{
    return symbol.storageClass == kCoffClassStatic && symbol.name && *symbol.name && symbol.name[0] != '.' &&
           !IsCoffFunction(symbol.type) && !(header.characteristics & (kCoffSectExecute | kCoffSectCode));
}

// Section flags (read 1, write 2, execute 4) of section characteristics.
inline uint32_t CoffSectionFlags(uint32_t characteristics)
{
    return ((characteristics & kCoffSectExecute) ? 4u : 0u) | ((characteristics & kCoffSectRead) ? 1u : 0u) |
           ((characteristics & kCoffSectWrite) ? 2u : 0u);
}
