// LineTable: the records that tie target addresses to the lines of one
// source file, by address and by line.
#pragma once

#include <cstdint>

#include "foundation/Address.h"
#include "foundation/GrowableArray.h"

class SourceFile;
class TStream;

// One line record.
class LineInfo {
public:
    LineInfo() = default;
    LineInfo(SourceFile *file, Address address, int32_t line) : address(address), file(file), line(line) {}

    // address <= a < address + span.
    bool Contains(Address a) const { return a >= address && a.Value() - address.Value() < span; }

    Address address;            // first address of the line's code
    uint32_t span = 0;          // bytes up to the next record's address; 0 until Sort
    SourceFile *file = nullptr; // not owned
    int32_t line = 0;           // 1 for the first line
    int32_t cachedOffset = -1;  // file offset of the line's first character; -1 until read
};

// The line records of one source file: in the order added, and after Sort
// by address and by line. The records are not deleted with the table.
class LineTable {
public:
    LineTable() = default;
    LineTable(const LineTable &) = delete;
    LineTable &operator=(const LineTable &) = delete;

    // Appends a record; the new count.
    int Add(LineInfo *info);
    // Makes a record and adds it.
    void AddLine(SourceFile *file, Address address, int32_t line);
    // Builds the two sorted views and sets the spans. A second call does
    // nothing until records are added again.
    void Sort();
    // Appends the records whose span holds the address, from the first
    // such record of the address view on; false when none does.
    bool FindByAddress(Address address, GrowableArray<LineInfo *> &out) const;
    // Appends the records of `file` with exactly `line`, starting at the
    // first record of that file whose line is at least `line`; false when
    // there is no such first record.
    bool FindByLine(const SourceFile *file, int32_t line, GrowableArray<LineInfo *> &out) const;

    int Count() const { return all.Count(); }

    GrowableArray<LineInfo *> byAddress; // sorted by address (after Sort)
    GrowableArray<LineInfo *> byLine;    // sorted by line (after Sort)
    GrowableArray<LineInfo *> all;       // in the order added

private:
    int sortedCount_ = 0; // records of `all` the views hold
};

// Writes the text of the record's source line (at most 256 characters, no
// line end) into `out`, or "Cannot open %s" when the file cannot be read.
void ReadSourceLine(LineInfo &info, TStream &out);
