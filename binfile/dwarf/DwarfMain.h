// DwarfMain: entry of the DWARF-2 reader. It opens an ELF file by its path,
// reads the file header and section headers itself, prints the section
// table, finds the DWARF sections and runs the reader over them. Also the
// reader's process-wide globals and its failure path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ELFFile;
class ByteStream;

// The file being loaded: the builders enter what they make into its symbol
// table. Set by the ELF reader before every call of DwarfMain; may be null
// (then nothing is entered anywhere).
extern ELFFile *DwarfCurrentFile;
// The dump log is written only while this is set.
extern bool DwarfDumpSwitch;
// Set by the "-a" option of DwarfMain (abbreviation tables in the dump); never cleared.
extern bool DwarfAbbrevDumpSwitch;

// The ELF file header as DwarfMain read it.
struct DwarfElfHeader {
    uint8_t e_ident[16];
    uint16_t e_type, e_machine;
    uint32_t e_version;
    uint64_t e_entry, e_phoff, e_shoff;
    uint32_t e_flags;
    uint16_t e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx;
};

// One section header of the file, in either class widened to 64 bits.
struct DwarfElfSection {
    uint32_t sh_name, sh_type;
    uint64_t sh_flags, sh_addr, sh_offset, sh_size;
    uint32_t sh_link, sh_info;
    uint64_t sh_addralign, sh_entsize;
};

extern DwarfElfHeader DwarfHeader;
// Every section header of the file and its name, in index order.
extern std::vector<DwarfElfSection> DwarfSectionList;
extern std::vector<std::string> DwarfSectionNames;

// argv: a program name, then optionally "-u" and "-a", then the ELF file's
// path. Results: 0 done, 1 usage error, 3 cannot open, 4 not an ELF file.
// A read the reader cannot satisfy ends it with DwarfFatal, which throws.
int DwarfMain(int argc, const char *const *argv);

// Error callback of every stream the reader makes: prints the internal-error
// line with the stream's position and throws 1. Does not return.
[[noreturn]] void DwarfFatal(ByteStream *stream);
// Throws the code as an int exception.
[[noreturn]] void DwarfThrow(int code);
