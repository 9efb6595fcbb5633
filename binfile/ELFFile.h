// ELFFile: the reader of ELF files (32-bit and 64-bit classes, either byte
// order): segments and sections, the dynamic section, symbols, modules,
// imports from relocation sections, the entry point and the global pointer;
// and the structure dumps that the "elf-dump" command shows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/ElfRecords.h"

class Project;
class PageSink;

// An ELF file. Every count, offset and size taken from the file is checked
// against the file's size before it drives a loop, an allocation or an
// index.
class ELFFile : public BinaryFile {
public:
    explicit ELFFile(const char *path);
    ~ELFFile() override;

    // True when the probe file opens and begins with 0x7F 'E' 'L' 'F'.
    static bool Probe(BinaryFile &probe);
    // The reader for a file the probe accepted, keeping the project (the
    // "create" of format detection's ELF row).
    static BinaryFile *Create(const char *path, Project *project);

    bool Open() override;
    const char *GetCpuName() override;
    const char *GetFormatName() override;
    const char *GetModelName() override;
    void CreateSections() override;
    void BuildFileMap() override;

    // Reads the file header, the program headers, the section-name table and
    // the section headers; runs once.
    void ReadHeaders();
    // Reads the file header at offset 0 and sets the byte order and class.
    void ReadFileHeader(ElfHeader &header);
    // Reads one program header at the current file position.
    void ReadProgramHeader(ElfProgramHeader &ph);
    // Reads one section header at the current file position (name not set).
    void ReadSectionHeader(ElfSectionHeader &sh);
    // Reads one symbol at the current file position; its name comes from
    // the tables' strings when st_name lies inside them.
    void ReadSymbol(ElfSymbol &symbol, const ElfSymbolTableInfo &tables);
    // Reads one relocation entry at the current file position.
    void ReadRelocation(ElfRelocation &relocation);
    // The first entry with `tag` of any PT_DYNAMIC segment.
    bool FindDynamicEntry(uint64_t tag, uint64_t &value);

    // The dumps of "elf-dump" (text into the view).
    void DumpHeaders(PageSink *view);
    void DumpStringTable(PageSink *view, uint64_t offset, uint64_t size);
    void DumpSymbol(PageSink *view, const ElfSymbol &symbol, uint64_t entryOffset,
                    const ElfSectionHeader *stringSection);
    void DumpSymbolTable(PageSink *view, const ElfSectionHeader &symbolSection,
                         const ElfSymbolTableInfo &tables);
    void DumpRelocations(PageSink *view, const ElfSectionHeader &relocationSection);
    void DumpDynamic(PageSink *view);

    // Whether the GOT slot of `size` bytes at `address` holds a word the
    // file fixes, which then is `word`: MIPS local entries (past the two
    // reserved ones) and global entries of symbols the file defines, or
    // whose value is the stub the file's calls go through; elsewhere a
    // slot of a ".got" or ".got2" section whose word is an address the
    // file maps. Slots the loader fills (word 0, imports) are not fixed.
    bool FixedGotWord(uint64_t address, uint32_t size, uint64_t &word);
    // The word of a MIPS object's GOT slot at `address` (the GOT its
    // relocations made); false for any other address.
    bool ObjectGotWord(uint64_t address, uint64_t &word) const;
    // The start of a data object (an STT_OBJECT symbol with a size) that
    // ends right below `end`: `end` is one past its last byte. False when
    // no object ends there.
    bool ObjectEndingAt(uint64_t end, uint64_t &start) const;
    // Whether a data object with a size starts at the address.
    bool ObjectStartsAt(uint64_t address) const { return objectSizes_.count(address) != 0; }

    // Read-only access for the dump command and the tests.
    bool Is32Bit() const { return is32_; }
    const ElfHeader &Header() const { return header_; }
    // MIPS code the header marks position-independent (EF_MIPS_PIC): its
    // words loaded at gp plus an offset are GOT slots, with or without
    // the symbols that say the file is dynamic.
    bool IsMipsPic() const
    {
        return (header_.e_machine == kEmMips || header_.e_machine == kEmMipsRs4Be) && (header_.e_flags & 2u) != 0;
    }
    const std::vector<ElfProgramHeader> &ProgramHeaders() const { return programHeaders_; }
    const std::vector<ElfSectionHeader> &SectionHeaders() const { return sectionHeaders_; }
    const ElfSymbolTableInfo &StaticTables() const { return staticTables_; }
    const ElfSymbolTableInfo &DynamicTables() const { return dynamicTables_; }
    uint32_t SymbolEntrySize() const { return symbolEntrySize_; }
    // The section header whose sh_offset is `offset`, searched from the last
    // header to the first; none when no header starts there.
    const ElfSectionHeader *FindSectionHeaderAtOffset(uint64_t offset) const;

    Project *project = nullptr; // the owning project, stored by format detection

    // What the headers may contradict in the file. Each kind found is said
    // once per file on standard error, as "PATH: TEXT"; the reader goes on
    // with what is sound.
    enum Inconsistency : uint32_t {
        kSectionHeadersPastEnd = 1u << 0,     // the table does not fit in the file
        kSectionHeaderSize = 1u << 1,         // e_shentsize is not the class's entry size
        kSectionHeadersContradict = 1u << 2,  // no null entry 0, links past the table, over the file header
        kSectionPastEnd = 1u << 3,            // a section's bytes end past the end of the file (not mapped)
        kSectionOverHeaders = 1u << 4,        // a section's bytes overlap the file header or the table (not mapped)
        kProgramHeadersPastEnd = 1u << 5,     // not all program headers fit in the file
        kProgramHeaderSize = 1u << 6,         // e_phentsize is not the class's entry size
        kSegmentPastEnd = 1u << 7,            // a segment's file bytes end past the end of the file
    };
    // The kinds reported so far.
    uint32_t Inconsistencies() const { return reported_; }

private:
    // Says the inconsistency on standard error unless it was said before.
    void Report(Inconsistency kind);
    // Whether the section header table read holds together; marks the
    // sections whose bytes contradict the file as left out.
    bool CheckSectionHeaders();
    // Seeks to a file offset; false when it lies beyond the file.
    bool SeekTo(uint64_t offset);
    // True when [offset, offset + size) lies inside the file.
    bool InFile(uint64_t offset, uint64_t size) const;
    // A word of the file's class: 4 bytes in a 32-bit file, 8 in a 64-bit one.
    uint64_t ReadWord();
    // Loads `size` bytes at `offset` with 4 NUL bytes behind them; the part
    // beyond the end of the file is not loaded. False when nothing was.
    bool LoadTable(uint64_t offset, uint64_t size, ElfTextBuffer &out);
    // Loads the string table of `tables` when its size is nonzero.
    void LoadStrings(ElfSymbolTableInfo &tables);
    // The text at `offset` of a loaded table of `size` bytes, cut at the
    // table's end when it has no NUL before it.
    static bool NameAt(const ElfTextBuffer &table, uint64_t size, uint64_t offset, String &out);
    // The same text in place in the table, or null when there is none.
    static const char *NameText(const ElfTextBuffer &table, uint64_t size, uint64_t offset);
    // The fixed fields of one symbol record (its bytes in the file's byte
    // order and class layout); the name is left as it was.
    void DecodeSymbol(const uint8_t *record, ElfSymbol &symbol) const;
    // The section flags (read 1, write 2, execute 4) of a section header.
    static uint32_t SectionFlagsOf(const ElfSectionHeader &sh);
    void ReadDynamicSection();
    void ReadSymbols();
    // What reading one static symbol after another reuses.
    struct SymbolScratch {
        ElfSymbol symbol;
        std::string cut;       // a name without its version
        std::string demangled; // the readable form of a mangled name
        struct Untyped {
            uint64_t value;
            uint8_t info;
            const char *name; // in the kept string table
        };
        std::vector<Untyped> untyped; // labelled after the typed symbols
    };
    // Makes the module or label of one static symbol-table entry.
    void TakeSymbol(const uint8_t *record, SymbolScratch &scratch);
    // Function labels for the defined functions of the dynamic symbol
    // table that the static one does not name (all of them in a stripped
    // file).
    void ReadDynamicSymbols();
    // The label of a named symbol of either table at its value: the name
    // without a default version, demangled; flag 2 for a function, 0x20
    // for anything else. Where a label from an untyped symbol came first,
    // a function keeps that name and marks the address as a function.
    void LabelSymbol(const char *name, const ElfSymbol &symbol, SymbolScratch &scratch);
    // Procedure entries at the functions the dynamic section names for the
    // start and the end of the program (DT_INIT, DT_FINI and the entries of
    // the DT_PREINIT_ARRAY, DT_INIT_ARRAY and DT_FINI_ARRAY tables): the
    // loader calls them, so nothing in the code does.
    void LabelStartupFunctions();
    // The address ranges of the allocated sections of executable code (by
    // their headers), for InCodeSection.
    void FindCodeRanges();
    // Whether an allocated section of executable code holds the address.
    bool InCodeSection(uint64_t address) const;
    // "__imp__" variables from a SHT_REL or SHT_RELA section (procedure
    // labels named by the import for slots that lie in code).
    void ReadImports(const ElfSectionHeader &relocationSection);
    // MIPS: "__imp__" variables at the global GOT entries of the symbols
    // the file leaves undefined and whose word it does not fix (data such
    // as stdout, functions without a stub): the loader fills them, as it
    // fills the slots the relocation sections name elsewhere.
    void ReadMipsGotImports();
    // MIPS: variables at the reserved GOT entries the loader fills, named
    // for what they hold: entry 0 the lazy resolver's address (the import
    // stubs call through it), entry 1, when its word has the top bit set
    // (a GNU extension), the module pointer.
    void LabelMipsGotReserved();
    // A variable named `name` over the GOT word at `slot` (`wordSize`
    // bytes), as the two above make.
    void AddGotVariable(uint64_t slot, const char *name, uint64_t wordSize);
    // Procedure labels at the import stubs of the code (ElfPltStubs), named
    // by the import each jumps through (the "__imp__" variables that
    // ReadImports made) or by the dynamic symbol it hands the lazy resolver.
    void LabelImportStubs();
    // --- Relocatable objects (ElfObject.cpp) ---
    // The address of section `index`: its sh_addr, or in a relocatable
    // object (whose sections all start at 0) the one LayOutObject gave it.
    uint64_t SectionAddress(size_t index) const;
    // Gives the allocated sections of a relocatable object addresses one
    // after another, each at its alignment, from a base well above 0.
    void LayOutObject();
    // Applies the relocations of a relocatable object (the absolute and
    // pc-relative data and call kinds of each processor) through
    // PatchBytes: each field designates its symbol's laid-out address, or
    // for an undefined symbol a slot of its own in a section "(externals)"
    // behind the object's sections.
    void ApplyObjectRelocations();
    // Labels at the externals' slots: the C name of a function the code
    // calls (an import stub), a variable of its own name otherwise.
    void NameObjectExternals();
    // An undefined symbol of an object and its slot.
    struct ObjectExternal {
        uint64_t address = 0;
        std::string name;
        bool function = false; // a call relocation names it
    };
    std::vector<uint64_t> objectAddresses_; // by section index; 0: none
    std::vector<ObjectExternal> objectExternals_;
    uint64_t objectEnd_ = 0;
    // MIPS position-independent objects: the GOT the linker would make,
    // one word per symbol (or local page) a GOT16 or CALL16 relocation
    // names, at gp (kElfMipsObjectGp) - 0x7FF0 on; FixedGotWord reads it.
    std::vector<uint64_t> objectGot_;

    // Stubs of the file's own exports (SymbolTable::OwnExportOfStub) start
    // no procedure: their callers call the export itself.
    void UnmarkOwnExportStubs();
    // The import stub labels made, for UnmarkOwnExportStubs.
    std::vector<Label *> importStubs_;
    // The name of the dynamic symbol of that index; false when the index
    // lies outside the table or the name is empty.
    bool DynamicSymbolName(uint64_t index, String &out);
    void LoadDebugInformation();
    // The digits of a value: 8 in a 32-bit file, 16 in a 64-bit file.
    const char *Digits(uint64_t value, char *buffer) const;

    bool headersRead_ = false;
    bool is32_ = true;
    std::vector<ElfProgramHeader> programHeaders_;
    ElfTextBuffer sectionNames_;    // the section-name table, 4 spare NULs
    uint64_t sectionNamesSize_ = 0;  // bytes of the section-name table loaded
    ElfHeader header_;
    std::vector<ElfSectionHeader> sectionHeaders_;
    ElfSymbolTableInfo staticTables_;  // ".symtab" and ".strtab"
    ElfSymbolTableInfo dynamicTables_; // DT_SYMTAB, DT_STRTAB, DT_HASH (or SHT_DYNSYM), DT_STRSZ
    uint32_t symbolEntrySize_ = 0;     // DT_SYMENT, else 16 or 24
    uint64_t pltGot_ = 0;              // DT_PLTGOT as the file gives it
    bool havePltGot_ = false;
    uint64_t ppcGot_ = 0;              // DT_PPC_GOT (PowerPC): the GOT pointer of PIC stubs
    bool havePpcGot_ = false;
    // The addend of each RELA relocation that sets a word to the load
    // address plus a constant (R_*_RELATIVE), by the word's address: the
    // word the file holds there may be 0.
    std::unordered_map<uint64_t, uint64_t> relativeAddends_;
    // MIPS: DT_MIPS_LOCAL_GOTNO, DT_MIPS_GOTSYM and DT_MIPS_SYMTABNO, each
    // with whether the dynamic section gave it.
    uint64_t mipsLocalGotNo_ = 0, mipsGotSym_ = 0, mipsSymTabNo_ = 0;
    bool haveMipsLocalGotNo_ = false, haveMipsGotSym_ = false, haveMipsSymTabNo_ = false;
    // The word of `size` bytes at a mapped address, from the file.
    bool ReadMappedWord(uint64_t address, uint32_t size, uint64_t &word);
    // The index of the last SHT_DYNSYM section header, or -1: its size
    // bounds the dynamic symbol table of a file without DT_HASH (a
    // DT_GNU_HASH table gives no count).
    int dynamicSymbolSection_ = -1;
    // What the dynamic section says the loader calls: DT_INIT and DT_FINI
    // (`functions`) and the function tables (address and size in bytes).
    struct StartupFunctions {
        std::vector<uint64_t> functions;
        std::vector<std::pair<uint64_t, uint64_t>> tables;
    } startup_;
    // [start, end) of the code sections, sorted and joined (FindCodeRanges).
    std::vector<std::pair<uint64_t, uint64_t>> codeRanges_;
    // Addresses whose label an untyped (STT_NOTYPE) symbol made.
    std::unordered_set<uint64_t> untypedLabels_;
    // Sizes of the data objects the static symbol table gives, by start
    // address (the largest where several start together).
    std::map<uint64_t, uint64_t> objectSizes_;
    uint32_t reported_ = 0; // Inconsistency kinds said

};
