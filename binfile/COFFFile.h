// COFFFile: the reader of plain COFF files, big-endian Motorola 68000 and
// little-endian Intel 386: the a.out-style optional header, the section
// table, the external symbols and the file map.
#pragma once

#include <cstdint>

#include "binfile/BinaryFile.h"
#include "binfile/CoffRecordReader.h"
#include "binfile/CoffRecords.h"
#include "binfile/PeRecords.h"

class Label;
class Project;

// Machine words of plain COFF files, as read most significant byte first
// from offset 0.
enum : uint16_t {
    kCoffMachineM68kA = 0x0088,
    kCoffMachineM68kB = 0x0089,
    kCoffMachineM68k = 0x0150,
    kCoffMachineM68kC = 0x0151,
    kCoffMachineM68kD = 0x0152,
    kCoffMachineI386Alt = 0x0175,
};

// A plain COFF file. All addresses are the values in the file as they
// stand (the image base is 0). Every count, offset and size taken from
// the file is checked against the file's size before it drives a loop, an
// allocation or an index: section headers and symbols that the file
// cannot hold are not read.
class COFFFile : public BinaryFile {
public:
    // Longest text kept of a section or symbol name from the string table.
    static constexpr int kLongNameCapacity = kCoffLongNameCapacity;

    explicit COFFFile(const char *path);
    ~COFFFile() override;

    // Recognises the m68k machine words (big-endian) and the Intel 386
    // ones (stored little-endian) at offset 0.
    static bool Probe(BinaryFile &probeFile);

    bool Open() override;
    const char *GetCpuName() override;
    const char *GetFormatName() override;
    const char *GetModelName() override;
    void CreateSections() override;
    void BuildFileMap() override;

    // A label of this file's symbol table.
    virtual Label *AddLabel(Address address, const char *name);
    // Record readers: one record at the current position.
    virtual void ReadFileHeader(CoffFileHeader &out);
    // The 20 bytes a COFF file's optional header is read for; the rest of
    // the record stays 0.
    virtual void ReadOptionalHeader(PeOptionalHeader &out);
    virtual void ReadSectionHeader(CoffSectionHeader &out);
    virtual void ReadSymbol(CoffSymbol &out);
    // Reads up to a 0 or 0xFF byte or capacity - 1 characters, storing
    // every '@' twice; NUL-terminates; the characters stored.
    virtual int ReadString(char *buffer, int capacity);
    // Reads the headers once; sets the byte order from the first word.
    virtual void ReadHeaders();
    // Labels for the external symbols.
    virtual void ReadSymbols();

    bool headersRead = false;           // set when ReadHeaders has read everything
    Project *project = nullptr;         // the owning project; not used by the reader
    CoffFileHeader fileHeader{};
    PeOptionalHeader optionalHeader{};  // its first fields only; all zero without one
    uint32_t coffHeaderOffset = 0;      // 0 here; the stub size in a DJGPP file
    uint32_t sectionTableOffset = 0;
    uint32_t stringTableOffset = 0;     // symbol table offset + 18 x symbol count (saturated)
    CoffSectionHeader *sectionHeaders = nullptr; // owned, sectionHeaderCount of them
    // Section headers read: the declared count, less those the file
    // cannot hold.
    int sectionHeaderCount = 0;

protected:
    // Reads the section headers from the section table offset.
    void ReadSectionHeaders();
    // The symbols the file can hold of the declared count.
    uint32_t SymbolCountInFile() const;
    // A file-map region; the size cut so that offset + size cannot wrap.
    Section *NewRegion(uint32_t offset, uint64_t size, const char *name, const char *command, uint32_t flags,
                       Address start);
    // Places a region, dropping one of size 0.
    void PlaceRegion(Section *region);
    // Sorts the map by offset and fills the gaps with " (undefined)"
    // regions, the one before the first region included.
    void FillGaps();
};

// The section flags (read 1, write 2, execute 4) of COFF section flags:
// 0x20 (text) execute, 0x40 (data) read, 0x80 (bss) write.
uint32_t CoffStypFlags(uint32_t characteristics);
