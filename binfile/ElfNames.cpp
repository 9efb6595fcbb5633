// ElfNames: the ELF name tables.
#include "binfile/ElfNames.h"

#include <cstddef>

#include "binfile/ElfRecords.h"

namespace {

// A value and its name.
struct NamedValue {
    // Compared as 32 bits, so callers pass ELF header fields unchanged.
    uint32_t value;
    const char *name;
};

// Scans the rows in order and returns the first match. N comes from the array's size, so these
// tables need no end row, unlike the ElfCodeEntry tables.
template <size_t N>
const char *LookUp(const NamedValue (&table)[N], uint32_t value)
{
    for (const NamedValue &row : table)
        if (row.value == value)
            return row.name;
    // Every name getter falls back to this same literal for a value that has no row.
    return "unknown";
}

// Only the generic segment types 0 to 6 have names; any processor or OS range value reads
// "unknown".
const NamedValue kSegmentTypes[] = {
    {0, "PT_NULL"}, {1, "PT_LOAD"}, {2, "PT_DYNAMIC"}, {3, "PT_INTERP"},
    {4, "PT_NOTE"}, {5, "PT_SHLIB"}, {6, "PT_PHDR"},
};

// Indexed by the byte at e_ident's class position, which DumpHeaders shows alongside its name.
const NamedValue kClasses[] = {{0, "NONE"}, {1, "CLASS32"}, {2, "CLASS64"}};

// The byte-order byte of e_ident: 1 for little-endian and 2 for big-endian data.
const NamedValue kDataEncodings[] = {{0, "NONE"}, {1, "LSB"}, {2, "MSB"}};

const NamedValue kFileTypes[] = {
    {0, "ET_NONE"}, {1, "ET_REL"}, {2, "ET_EXEC"}, {3, "ET_DYN"}, {4, "ET_CORE"},
};

// Numbers without a row, such as 6, 9 or 40, read "unknown". The list has gaps, so a scan is used
// rather than an index.
const NamedValue kMachines[] = {
    {0, "EM_NONE"}, {1, "EM_M32"}, {2, "EM_SPARC"}, {3, "EM_386"},
    {4, "EM_68K"}, {5, "EM_88K"}, {7, "EM_860"}, {8, "EM_MIPS"},
    {10, "EM_MIPS_RS4_BE"}, {15, "EM_PA_RISC"}, {18, "EM_SPARC32PLUS"},
    {20, "EM_PPC"}, {62, "EM_X86_64"},
};

// Section types 0 to 11; any other value, including the processor and OS ranges, reads "unknown".
const NamedValue kSectionTypes[] = {
    {0, "SHT_NULL"}, {1, "SHT_PROGBITS"}, {2, "SHT_SYMTAB"}, {3, "SHT_STRTAB"},
    {4, "SHT_RELA"}, {5, "SHT_HASH"}, {6, "SHT_DYNAMIC"}, {7, "SHT_NOTE"},
    {8, "SHT_NOBITS"}, {9, "SHT_REL"}, {10, "SHT_SHLIB"}, {11, "SHT_DYNSYM"},
};

// Processor names by machine; the two MIPS machines are answered by byte order.
const NamedValue kCpuNames[] = {
    {kEmM32, "WE32100"}, {kEmSparc, "Sparc"}, {kEm386, "x86"}, {kEm68k, "m68k"},
    {kEm88k, "88K"}, {kEm860, "i860"}, {kEmParisc, "PARisc"},
    {kEmSparc32Plus, "Sparc32Plus"}, {kEmPpc, "PowerPC"}, {kEmArm, "ARM"},
    {kEmX86_64, "x86_64"},
};

} // namespace

//                      code  name                  address offset code
const ElfCodeEntry kElfDynamicTags[] = {
    {0, "DT_NULL", false, false, false},
    {1, "DT_NEEDED", false, false, false},
    {2, "DT_PLTRELSZ", false, false, false},
    {3, "DT_PLTGOT", true, false, false},
    {4, "DT_HASH", true, false, false},
    {5, "DT_STRTAB", true, false, false},
    {6, "DT_SYMTAB", true, false, false},
    {7, "DT_RELA", false, false, false},
    {8, "DT_RELASZ", false, false, false},
    {9, "DT_RELAENT", false, false, false},
    {10, "DT_STRSZ", false, false, false},
    {11, "DT_SYMENT", false, false, false},
    {12, "DT_INIT", true, false, true},
    {13, "DT_FINI", true, false, true},
    {14, "DT_SONAME", false, false, false},
    {15, "DT_RPATH", false, false, false},
    {16, "DT_SYMBOLIC", false, false, false},
    {17, "DT_REL", false, false, false},
    {18, "DT_RELSZ", false, false, false},
    {19, "DT_RELENT", false, false, false},
    {20, "DT_PLTREL", false, false, false},
    {21, "DT_DEBUG", false, false, false},
    {22, "DT_TEXTREL", false, false, false},
    {23, "DT_JMPREL", false, false, false},
    {24, "DT_BIND_NOW", false, false, false},
    {25, "DT_INIT_ARRAY", false, false, false},
    {26, "DT_FINI_ARRAY", false, false, false},
    {27, "DT_INIT_ARRAYSZ", false, false, false},
    {28, "DT_FINI_ARRAYSZ", false, false, false},
    {29, "DT_RUNPATH", false, false, false},
    {30, "DT_FLAGS", false, false, false},
    // 31 is not assigned; 32 is both DT_ENCODING and DT_PREINIT_ARRAY.
    {32, "DT_PREINIT_ARRAY", false, false, false},
    {33, "DT_PREINIT_ARRAYSZ", false, false, false},
    {0, nullptr, false, false, false},
};

// Ascending codes with gaps, for example 0x7000000C to 0x7000000F and 0x70000015. Tags in a gap
// get no row from FindCodeEntry, which DumpDynamic then shows as "DT_?".
const ElfCodeEntry kElfMipsDynamicTags[] = {
    {0x70000001, "DT_MIPS_RLD_VERSION", false, false, false},
    {0x70000002, "DT_MIPS_TIME_STAMP", false, false, false},
    {0x70000003, "DT_MIPS_ICHECKSUM", false, false, false},
    {0x70000004, "DT_MIPS_IVERSION", false, false, false},
    {0x70000005, "DT_MIPS_FLAGS", false, false, false},
    {0x70000006, "DT_MIPS_BASE_ADDRESS", true, false, false},
    {0x70000007, "DT_MIPS_MSYM", false, false, false},
    {0x70000008, "DT_MIPS_CONFLICT", true, false, false},
    {0x70000009, "DT_MIPS_LIBLIST", true, false, false},
    {0x7000000A, "DT_MIPS_LOCAL_GOTNO", false, false, false},
    {0x7000000B, "DT_MIPS_CONFLICTNO", false, false, false},
    {0x70000010, "DT_MIPS_LIBLISTNO", false, false, false},
    {0x70000011, "DT_MIPS_SYMTABNO", false, false, false},
    {0x70000012, "DT_MIPS_UNREFEXTNO", false, false, false},
    {0x70000013, "DT_MIPS_GOTSYM", false, false, false},
    {0x70000014, "DT_MIPS_HIPAGENO", false, false, false},
    {0x70000016, "DT_MIPS_RLD_MAP", true, false, false},
    {0x70000017, "DT_MIPS_DELTA_CLASS", false, false, false},
    {0x70000018, "DT_MIPS_DELTA_CLASS_NO", false, false, false},
    {0x70000019, "DT_MIPS_DELTA_INSTANCE", false, false, false},
    {0x7000001A, "DT_MIPS_DELTA_INSTANCE_NO", false, false, false},
    {0x7000001B, "DT_MIPS_DELTA_RELOC", false, false, false},
    {0x7000001C, "DT_MIPS_DELTA_RELOC_NO", false, false, false},
    {0x7000001D, "DT_MIPS_DELTA_SYM", false, false, false},
    {0x7000001E, "DT_MIPS_DELTA_SYM_NO", false, false, false},
    {0x70000020, "DT_MIPS_DELTA_CLASSSYM", false, false, false},
    {0x70000021, "DT_MIPS_DELTA_CLASSSYM_NO", false, false, false},
    {0x70000022, "DT_MIPS_CXX_FLAGS", false, false, false},
    {0x70000023, "DT_MIPS_PIXIE_INIT", false, false, false},
    {0x70000024, "DT_MIPS_SYMBOL_LIB", true, false, false},
    {0x70000025, "DT_MIPS_LOCALPAGE_GOTIDX", false, false, false},
    {0x70000026, "DT_MIPS_LOCAL_GOTIDX", false, false, false},
    {0x70000027, "DT_MIPS_HIDDEN_GOTIDX", false, false, false},
    {0x70000028, "DT_MIPS_PROTECTED_GOTIDX", false, false, false},
    {0x70000029, "DT_MIPS_OPTIONS", true, false, false},
    {0x7000002A, "DT_MIPS_INTERFACE", true, false, false},
    {0x7000002B, "DT_MIPS_DYNSTR_ALIGN", false, false, false},
    {0x7000002C, "DT_MIPS_INTERFACE_SIZE", false, false, false},
    {0x7000002D, "DT_MIPS_RLD_TEXT_RESOLVE_ADDR", false, false, false},
    {0x7000002E, "DT_MIPS_PERF_SUFFIX", false, false, false},
    {0x7000002F, "DT_MIPS_COMPACT_SIZE", false, false, false},
    {0x70000030, "DT_MIPS_GP_VALUE", false, false, false},
    {0x70000031, "DT_MIPS_AUX_DYNAMIC", true, false, false},
    {0, nullptr, false, false, false},
};

// `table` must end with a row whose name is null, since that is the only stop. The DT_NULL row has
// code 0 but a real name, so a search for 0 finds it, and a search for 31 reaches the end row and
// returns null.
const ElfCodeEntry *FindCodeEntry(const ElfCodeEntry *table, uint64_t code)
{
    // The scan is linear and the first match wins, so a code listed twice always answers with its
    // earlier row.
    for (; table->name; ++table)
        if (table->code == code)
            return table;
    return nullptr;
}

// Each getter below is a LookUp over one of the tables above and returns a pointer to a string
// literal, never null.
const char *ElfSegmentTypeName(uint32_t type) { return LookUp(kSegmentTypes, type); }
const char *ElfClassName(uint32_t value) { return LookUp(kClasses, value); }
const char *ElfDataName(uint32_t value) { return LookUp(kDataEncodings, value); }
const char *ElfFileTypeName(uint32_t value) { return LookUp(kFileTypes, value); }
const char *ElfMachineName(uint32_t value) { return LookUp(kMachines, value); }
const char *ElfSectionTypeName(uint32_t value) { return LookUp(kSectionTypes, value); }

// The two MIPS machine numbers are answered here from the byte order, before the table, which has
// no MIPS rows.
const char *ElfCpuName(uint32_t machine, bool bigEndian)
{
    if (machine == kEmMips || machine == kEmMipsRs4Be)
        return bigEndian ? "MIPS" : "MIPSLE";
    // All other machines come from kCpuNames; for example, kEm386 gives "x86", and a machine
    // without a row gives "unknown".
    return LookUp(kCpuNames, machine);
}
