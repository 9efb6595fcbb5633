// PECoffFile: the reader of PE32 and PE32+ executables and of bare Intel
// 386 COFF files: headers, sections, imported libraries and the file map
// with the symbols, imports, exports and debug directory it leads to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/CoffRecordReader.h"
#include "binfile/CoffRecords.h"
#include "binfile/PeRecords.h"
#include "foundation/String.h"

class Label;
class Project;
class Section;
class SectionMap;
class PageSink;

// Reads the MS-DOS header at the current position of `file`.
void ReadMZHeader(BinaryFile &file, MzHeader &out);

// The PE/COFF reader. Every count, offset and size it takes from the file
// is checked against the file's size before it drives a loop, an
// allocation or an index; what lies outside the file is left out.
class PECoffFile : public BinaryFile {
public:
    // Longest text kept of a DLL name in the library list.
    static constexpr int kLibraryNameCapacity = 256;
    // Longest text kept of an import or export name.
    static constexpr int kNameCapacity = 512;
    // Longest text kept of a section or symbol name from the string table.
    static constexpr int kLongNameCapacity = kCoffLongNameCapacity;

    explicit PECoffFile(const char *path);
    ~PECoffFile() override;

    // Recognises a DOS stub pointing at "PE\0\0", or a bare Intel 386 COFF
    // file whose symbol count has an upper half of 0.
    static bool Probe(BinaryFile &probeFile);

    bool Open() override;
    const char *GetCpuName() override;
    const char *GetFormatName() override;
    const char *GetModelName() override;
    void CreateSections() override;
    void LoadLibraryNames() override;
    void BuildFileMap() override;

    // A label of this file's symbol table.
    Label *AddLabel(Address address, const char *name);
    // Reads at the current position up to a 0 or 0xFF byte or capacity - 1
    // characters, storing every '@' twice; NUL-terminates. Answers the
    // characters stored; `fileBytes` (when given) receives the bytes of the
    // file they came from, the terminator not counted.
    int ReadString(char *buffer, int capacity, uint32_t *fileBytes = nullptr);
    // Appends the text at image base + rva behind the text in the buffer
    // (the capacity counts that text); false when no section holds it.
    bool ReadStringAt(char *buffer, int capacity, uint32_t rva, uint32_t *fileBytes = nullptr);

    // Record readers: one record at the current position.
    void ReadFileHeader(CoffFileHeader &out);
    void ReadOptionalHeader(PeOptionalHeader &out);
    void ReadSectionHeader(CoffSectionHeader &out);
    void ReadSymbol(CoffSymbol &out);
    void ReadImportDescriptor(ImportDescriptor &out);
    void ReadExportDirectory(ExportDirectory &out);
    void ReadDebugDirectoryEntry(DebugDirectoryEntry &out);
    void ReadCodeViewRecord(CodeViewRecord &out);

    // Labels for the external symbols of the COFF symbol table.
    void ReadSymbols();
    // The directory readings, each on the file-map region of its directory.
    void ReadImports(const Section &region);
    void ReadExports(const Section &region);
    void ReadDebugDirectory(const Section &region);

    // The "pe-dump" pages (PeDump.cpp, PeDumpTables.cpp): each writes one
    // area of the file into the view and changes nothing.
    void DumpHeaders(PageSink *view);
    void DumpExports(PageSink *view);
    void DumpImports(PageSink *view);
    void DumpSymbols(PageSink *view);
    void DumpResources(PageSink *view);
    void DumpRelocations(PageSink *view);
    void DumpDebugDirectory(PageSink *view);
    void DumpLoadConfig(PageSink *view);
    void DumpCertificates(PageSink *view);
    // The file offset of data directory `index`'s table when a section
    // holds image base + its RVA; false when none does (or the file has no
    // such directory).
    bool LocateDirectory(int index, uint32_t &offset);

    // The image base of the optional header (0 without one).
    uint64_t ImageBase() const { return optionalHeader.imageBase; }
    // True for a PE32+ file (an optional header whose magic is not PE32).
    bool IsPe32Plus() const { return fileHeader.optionalHeaderSize != 0 && !optionalHeader.IsPe32(); }

    bool headersRead = false;          // the headers are read, never again
    Project *project = nullptr;        // the owning project; not used by the reader
    CoffFileHeader fileHeader{};
    PeOptionalHeader optionalHeader{}; // all zero without an optional header
    bool hasMzHeader = false;          // the file begins with an MS-DOS header
    uint32_t coffHeaderOffset = 0;     // the PE signature's offset + 4; 0 in a bare COFF file
    uint32_t sectionTableOffset = 0;
    uint32_t stringTableOffset = 0;    // symbol table offset + 18 x symbol count (saturated)
    CoffSectionHeader *sectionHeaders = nullptr; // owned, sectionHeaderCount of them
    // Section headers read: the declared count, less those the file
    // cannot hold.
    int sectionHeaderCount = 0;
    // An object file (a bare COFF file without optional header): its
    // sections get addresses of their own and its relocations are applied.
    bool isObject = false;
    // The program database a CodeView "NB10" record names; empty when none.
    // It is loaded by the program-database reader.
    String pdbPath;

private:
    // Reads the headers once (see the class comment).
    void ReadHeaders();

    // --- Object files (PECoffObject.cpp) ---
    // An external symbol of an object and the slot that stands for it.
    struct ObjectExternal {
        uint32_t index = 0;   // its record in the symbol table
        uint64_t address = 0; // its slot
        std::string name;     // "__imp__" + the C name of an import slot, the C name of a
                              // function, else its own name
        bool function = false; // a function called directly: the slot stands for the function
    };
    // Gives the sections of an object addresses one after another, each
    // at its alignment, from a base well above 0.
    void LayOutObject();
    // The external symbols, each with a slot in a section "(externals)"
    // behind the object's sections.
    void CollectExternals();
    // Applies the relocations of every section (absolute, image-relative
    // and pc-relative 32-bit fields, 64-bit addresses) through PatchBytes.
    void ApplyObjectRelocations();
    // Variables at the externals' slots.
    void NameExternals();
    // The symbol record at an index; false outside the table.
    bool ObjectSymbolAt(uint32_t index, CoffSymbol &symbol);
    // The address a relocation against the symbol at an index writes.
    bool ObjectSymbolAddress(uint32_t index, uint64_t &address);

    std::vector<ObjectExternal> externals_;
    uint64_t objectEnd_ = 0; // behind the laid-out sections
    // The section (or mapped region) holding image base + rva, or none.
    Section *SectionOfRva(uint32_t rva);
    // Bytes of the file from `offset` to its end (0 when past it).
    uint32_t BytesFrom(uint32_t offset) const;
    // A file-map region; size cut so that offset + size cannot wrap.
    Section *NewRegion(uint32_t offset, uint64_t size, const char *name, const char *command, uint32_t flags,
                       Address start);
    // Adds a region to the file map; one of size 0 is deleted instead (none).
    Section *PlaceRegion(Section *region);
    // The file map gap filling of BuildFileMap.
    void FillGaps();
};
