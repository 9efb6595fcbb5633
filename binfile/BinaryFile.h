// BinaryFile: one opened executable or object file, the base of every
// format reader: byte-order-aware reads, sections, the file map, the symbol
// table, the processor and the shared libraries the file names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "binfile/RangeIndex.h"
#include "binfile/Section.h"
#include "binfile/SectionMap.h"
#include "binfile/SymbolTable.h"
#include "foundation/Address.h"
#include "foundation/GrowableArray.h"
#include "foundation/String.h"

class Processor;

// A file and what was read from it. A plain BinaryFile is also a raw image
// (described by hand) and the object the format probes read from.
class BinaryFile {
public:
    explicit BinaryFile(const char *path);
    BinaryFile(const BinaryFile &) = delete;
    BinaryFile &operator=(const BinaryFile &) = delete;
    // Closes the file; deletes the sections (last first), the library
    // names, the symbol table and the file map.
    virtual ~BinaryFile();

    // Opens the file for reading (true at once when already open); takes
    // the file size and rewinds.
    virtual bool Open();
    // Closes the handle, if one is held. The open flag keeps its value.
    virtual void Close();
    virtual void SetBigEndian(uint32_t bigEndian) { this->bigEndian = bigEndian; }
    virtual const char *GetCpuName() { return "unknown_cpu"; }
    virtual const char *GetFormatName() { return formatName.Text(); }
    virtual const char *GetModelName() { return "unknown_model"; }
    // Readers create their sections here.
    virtual void CreateSections() {}
    // Readers fill the shared-library names here.
    virtual void LoadLibraryNames() {}
    // Readers build the file map and load symbols, imports, exports and
    // debug information here.
    virtual void BuildFileMap() {}

    // --- Reading at the current position; past the end of the file the
    // missing bytes read as 0. ---
    uint8_t ReadByte();
    uint16_t ReadU16();
    uint32_t ReadU32();
    uint64_t ReadU64();
    // Reads up to n bytes; the number read.
    uint32_t Read(void *buffer, uint32_t n);
    // Reads up to a NUL (consumed, not stored), the end of the file or
    // n - 1 bytes; always NUL-terminates; the number of bytes stored.
    uint32_t ReadString(char *buffer, uint32_t n);
    // Moves the current position; false when the file is not open.
    bool Seek(uint32_t offset);
    // The current position (0 when the file is not open).
    uint32_t Tell();
    bool IsOpen() const { return file != nullptr; }
    // Makes every later read of the file's bytes at `offset` to
    // `offset + n` see `bytes` instead (an object's relocations applied to
    // its code and data). Bytes outside the file are not patched; a later
    // patch of a byte wins. The overlay keeps at most one entry per byte of
    // the file (and a bounded backlog): patches past that are dropped.
    void PatchBytes(uint32_t offset, const uint8_t *bytes, uint32_t n);
    bool HasPatches() const { return !patches_.empty(); }
    // The `n` bytes at `offset` as a read would give them, in place, when
    // the file is held whole in memory and no patch lies over them; null
    // otherwise (read them then). They stay in place until the file is
    // closed: a file held whole is not read again, and patches are laid
    // over reads, never written into the held bytes.
    const uint8_t *HeldBytes(uint32_t offset, uint32_t n) const;
    // Distinct bytes patched (for tests).
    size_t PatchedByteCount() const
    {
        SettlePatches();
        return patches_.size();
    }

    // --- Sections ---
    // Appends a section (the file takes ownership).
    void AddSection(Section *section);
    // Sorts the sections by start address, ascending.
    void SortSections();
    int SectionCount() const { return sections.Count(); }
    Section *SectionAt(int index) const { return sections.At(index); }
    // The file-map region holding the offset, else the last section that does.
    Section *FindSectionByOffset(uint32_t offset) const;
    // The mapped file-map region holding the address, else the last section
    // that does, whatever its flags.
    Section *FindSectionByAddress(Address address) const;
    // Drops the section indexes after a section's start, offset or size changed.
    void SectionsChanged()
    {
        sectionIndexValid_ = false;
        offsetIndexValid_ = false;
    }
    // Bytes covered by decoded instructions over the executable sections.
    uint64_t CoveredBytes() const;

    String path;                      // as passed to the constructor
    String formatName;                // "COFF", "ELF32", "mac", "PE COFF" ...; empty in the base
    uint32_t fileSize = 0;            // taken by Open
    uint8_t openFlag = 0;             // set by a successful Open
    uint8_t gotFlag = 0;              // the file has a global-offset table
    Address gpValue;                  // the global pointer that goes with it
    uint32_t bigEndian = 0;           // byte order of the multi-byte reads
    FILE *file = nullptr;             // held between Open and Close
    GrowableArray<Section *> sections; // owned
    SectionMap fileMap;               // the file-map regions
    SymbolTable symbols;              // everything named in this file
    Processor *processor = nullptr;   // not owned
    GrowableArray<String *> sharedLibs; // owned names of the imported libraries

private:
    void BuildSectionIndex() const;
    // Fills the read window from the file at `position`; false at the end.
    bool FillWindow(uint32_t position);

    // Reads go through a window of the file's bytes: readers and the code
    // walker move back and forth by a few bytes, and each move of the
    // stream itself would ask the system for the position again.
    static const uint32_t kWindowBytes = 64 * 1024;
    // Files up to this size are held whole in the window.
    static const uint32_t kWholeFileBytes = 256u * 1024 * 1024;
    std::vector<uint8_t> window_;
    // Patched bytes (PatchBytes), laid over what Read returns: each entry
    // is offset << 8 | byte. Entries are appended as patches come and
    // settled (sorted by offset, the last patch of each byte kept) before
    // a read or when the backlog grows as large as the settled part.
    mutable std::vector<uint64_t> patches_;
    mutable size_t settledPatches_ = 0; // the sorted, distinct prefix of patches_
    void SettlePatches() const;
    void ApplyPatches(uint32_t from, uint8_t *out, uint32_t n) const;
    // Read without the patches.
    uint32_t ReadFile(uint8_t *out, uint32_t n);
    uint32_t windowStart_ = 0; // file offset of window_[0]
    uint32_t windowLength_ = 0; // bytes of the window that hold file bytes
    uint64_t position_ = 0;     // where the next read starts
    bool wholeFile_ = false;    // the window holds the file read whole
    uint32_t wholeLength_ = 0;  // the bytes that whole read gave

    // Sections by start, usable while the section array ascends by start.
    struct SectionEntry {
        uint64_t start;
        uint64_t end;
        Section *section;
    };
    mutable std::vector<SectionEntry> sectionIndex_;
    mutable std::vector<uint64_t> sectionMaxEnd_; // highest end of entries 0..k
    mutable bool sectionIndexValid_ = false;
    mutable bool sectionIndexSorted_ = false;

    void BuildOffsetIndex() const;
    // Sections by file range, the last section of the array first.
    mutable RangeIndex offsetIndex_;
    mutable int offsetIndexCount_ = 0; // sections in the array when it was made
    mutable bool offsetIndexValid_ = false;
};

// Writes the value as 16 upper-case hexadecimal digits when wide, else its
// low 8, then a NUL; answers the buffer (at least 17 bytes).
char *FormatHexDigits(uint64_t value, char *buffer, bool wide);
