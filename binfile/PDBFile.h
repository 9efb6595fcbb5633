// PDBFile: the reader of program databases of the multi-stream format
// version 2.00, which takes the modules, labels, functions and frame
// variables of their symbol streams into the symbol table of the PE file
// that names them.
#pragma once

#include <cstdint>
#include <vector>

#include "binfile/BinaryFile.h"

class Function;
class PECoffFile;
class Scope;
class SymbolTable;

// Loads the symbols of the program database `path` (as a CodeView "NB10"
// record names it) into the symbol table of `executable`. The database is
// looked for as recorded, else by its bare file name beside the
// executable; only a regular file is opened. True when the database was
// opened, recognised and walked; a database that cannot be found, is not of
// this version or is damaged adds nothing.
bool LoadPdb(PECoffFile *executable, const char *path);

// Little-endian reads from a byte cursor that stops at `end`: the bytes
// past it read as 0, and the cursor advances by the value's size all the
// same (it never moves past `end`).
uint32_t ReadLE32(const uint8_t *&cursor, const uint8_t *end);
uint16_t ReadLE16(const uint8_t *&cursor, const uint8_t *end);

// The header of a program database (page 0 of the file).
struct PdbHeader {
    char signature[40] = {};   // the first line, "Microsoft C/C++ program database 2.00\r\n", NUL-terminated
    uint32_t unused = 0;       // offset 40
    uint32_t pageSize = 0;     // offset 44
    uint16_t startPage = 0;    // offset 48: first page of the free-page map
    uint16_t filePages = 0;    // offset 50
    uint32_t rootSize = 0;     // offset 52: bytes of the stream directory
    uint32_t reserved = 0;     // offset 56
};

// One stream of the database: its pages and, once read, its bytes.
struct PdbStream {
    // Size of a stream the directory lists as absent.
    static constexpr uint32_t kAbsent = 0xFFFFFFFFu;

    uint32_t size = 0;            // bytes; kAbsent when there is no such stream
    uint32_t reserved = 0;
    uint32_t pageListOffset = 0;  // file offset of the page list (root stream only: 60)
    uint32_t pageCount = 0;       // size / page size, rounded up (0 when absent)
    std::vector<uint16_t> pages;  // page numbers, then a 0 entry
    std::vector<uint8_t> data;    // size + 8 bytes once read, the tail zero

    bool Exists() const { return size != kAbsent; }
};

// A program database being loaded. Lives for one LoadPdb.
class PDBFile : public BinaryFile {
public:
    // First line of a database of this version.
    static constexpr const char *kSignature = "Microsoft C/C++ program database 2.00\r\n";
    static constexpr int kSignatureLength = 39;
    // The register of the frame variables' locations: the frame pointer of
    // the x86 processor.
    static constexpr uint16_t kFrameRegister = 6;

    // CodeView symbol record types taken in (the others are skipped).
    enum : uint16_t {
        kRecCompile = 0x0001,     // compile flags
        kRecObjName = 0x0009,     // module: signature, name
        kRecLabel32 = 0x0209,     // label: offset, segment, flags, name
        kRecRegister = 0x1003,    // register variable: type, name
        kRecBpRel32 = 0x1006,     // frame variable: frame offset, type, name
        kRecLocalData32 = 0x1007, // static data: type, offset, segment, name
        kRecProc32 = 0x100B,      // procedure: links, length, debug range, type, offset, segment, flags, name
    };

    explicit PDBFile(const char *path) : BinaryFile(path) {}
    ~PDBFile() override;

    // Loading steps; each answers false when the file is damaged, and then
    // nothing of it is used.
    // Reads the PdbHeader from offset 40; checks the page size (a power of
    // two) and the root stream size.
    bool ReadHeader();
    // Reads the stream's page count page numbers from `pageListOffset`;
    // every page must lie in the file.
    bool ReadStreamPageList(PdbStream &stream);
    // Reads the stream's pages into its data buffer.
    bool ReadStream(PdbStream &stream);
    // Reads the directory from the root stream: each stream's size, then
    // its page numbers; the directory must hold all it claims.
    bool ReadStreamDirectory();
    // Walks the symbol records of a stream (from behind its signature).
    void ReadSymbolStream(PdbStream &stream);
    // Handles the record whose type follows `position` and which ends at
    // `recordEnd`.
    void ReadSymbolRecords(uint32_t recordEnd);

    uint32_t position = 0;                // within the current stream
    PdbStream *currentStream = nullptr;   // the stream being walked
    PdbHeader header;
    PdbStream rootStream;                 // the stream directory
    uint32_t streamCount = 0;             // from the directory
    std::vector<PdbStream> streams;       // one per stream of the directory
    PECoffFile *executable = nullptr;     // whose symbol table receives the symbols
    SymbolTable *symbolTable = nullptr;   // that file's table
    Function *currentFunction = nullptr;  // set by each procedure record
    Scope *currentScope = nullptr;        // set by each procedure record

private:
    // Record field readers within the current record: bytes past
    // `recordEnd_` read as 0.
    uint8_t Byte();
    uint16_t U16();
    uint32_t U32();
    // A length-prefixed name into `out` (at most 255 characters).
    void Name(char (&out)[256]);

    uint32_t recordEnd_ = 0; // end of the record being handled
};
