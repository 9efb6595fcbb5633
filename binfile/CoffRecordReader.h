// CoffRecordReader: the COFF record readers shared by the plain COFF, DJGPP
// and PE/COFF readers: the file header, section headers, symbol-table
// records and the string-table names they lead to, plus the file-map
// region helper both file maps use.
#pragma once

#include <cstdint>

#include "binfile/CoffRecords.h"
#include "foundation/Address.h"

class BinaryFile;
class Section;

// Longest text kept of a section or symbol name from the string table.
constexpr int kCoffLongNameCapacity = 1024;

// Saturates a 64-bit file offset to 32 bits.
inline uint32_t CoffSaturate32(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value); }

// A copy of `text` in a new array (the caller deletes it with delete[]).
char *CopyCoffText(const char *text);

// Records of `recordSize` bytes the file holds from `offset` of the
// `declared` count (0 when the offset is at or past the end of the file).
uint32_t CoffRecordsInFile(const BinaryFile &file, uint32_t offset, uint32_t declared, uint32_t recordSize);

// Reads the COFF file header at the current position.
void ReadCoffFileHeader(BinaryFile &file, CoffFileHeader &out);

// A name of the string table at `stringTableOffset` + `position`, at most
// kCoffLongNameCapacity - 1 characters; none for position 0 or outside the
// file. Moves the current position.
char *ReadCoffStringTableName(BinaryFile &file, uint32_t stringTableOffset, uint32_t position);

// Reads the section header at the current position. A name of "/n" (n
// decimal, hexadecimal after "0x", octal after a leading 0) or one whose
// first four bytes are 0 lies in the string table. The address is
// `imageBase` + the header's virtual address.
void ReadCoffSectionHeader(BinaryFile &file, CoffSectionHeader &out, uint32_t stringTableOffset,
                           uint64_t imageBase);

// Reads the symbol-table record at the current position; a name whose
// first four bytes are 0 lies in the string table.
void ReadCoffSymbol(BinaryFile &file, CoffSymbol &out, uint32_t stringTableOffset);

// Reads at the current position up to a 0 or 0xFF byte or capacity - 1
// characters, storing every '@' twice; NUL-terminates. Answers the
// characters stored; `fileBytes` (when given) receives the bytes of the
// file they came from, the terminator not counted (left alone when
// nothing can be stored).
int ReadCoffString(BinaryFile &file, char *buffer, int capacity, uint32_t *fileBytes = nullptr);

// Adds a section to `file` for each of the `count` section headers whose
// characteristics `flagsOf` maps to nonzero section flags: the header's
// name, address, raw-data pointer and size, and those flags. Headers with
// flags 0 make no section.
void AddCoffSections(BinaryFile &file, const CoffSectionHeader *headers, int count,
                     uint32_t (*flagsOf)(uint32_t characteristics));

// A file-map region of `file`; the size cut so that offset + size cannot
// pass 2^32.
Section *NewCoffRegion(BinaryFile &file, uint32_t offset, uint64_t size, const char *name, const char *command,
                       uint32_t flags, Address start);
