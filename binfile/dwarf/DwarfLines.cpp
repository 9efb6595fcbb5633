// Line-number programs of .debug_line: the program header with the unit's
// file names (read when the unit's entry is opened), the byte-coded state
// machine that makes rows of (address, file, line, column) (run when the
// unit's entry is closed), and the line records the sorted rows become in
// the source files' line tables.
//
// Headers and programs come from the file: every header field is read from
// a copy of the header bounded by its length, a line range of 0 ends the
// program before anything divides by it, and extended opcodes whose length
// would move the reading backwards or past the program end it.
#include <algorithm>
#include <cstring>

#include "binfile/ELFFile.h"
#include "binfile/Module.h"
#include "binfile/dwarf/ByteLoad.h"
#include "binfile/dwarf/ByteStream.h"
#include "binfile/dwarf/DwarfBuilders.h"
#include "binfile/dwarf/DwarfLog.h"
#include "binfile/dwarf/DwarfMain.h"
#include "binfile/dwarf/DwarfReader.h"

namespace {

enum LineOpcode : uint8_t {
    DW_LNS_copy = 1,
    DW_LNS_advance_pc = 2,
    DW_LNS_advance_line = 3,
    DW_LNS_set_file = 4,
    DW_LNS_set_column = 5,
    DW_LNS_negate_stmt = 6,
    DW_LNS_set_basic_block = 7,
    DW_LNS_const_add_pc = 8,
    DW_LNS_fixed_advance_pc = 9,
    DW_LNS_set_prologue_end = 10,
    DW_LNS_set_epilogue_begin = 11,
    DW_LNS_set_isa = 12,
};

enum LineExtendedOpcode : uint8_t {
    DW_LNE_end_sequence = 1,
    DW_LNE_set_address = 2,
    DW_LNE_define_file = 3,
};

// Longest file name kept; the rest is dropped.
const size_t kMaxFileName = 511;

void LogRow(const DwarfReader &r)
{
    DwarfLog("PC 0x%08llX Line %6d, Column %6d, File %d\n", (unsigned long long)r.lineAddress,
             (int)r.lineLine, (int)r.lineColumn, (int)r.lineFile);
}

} // namespace

void DwarfReader::ResetLineRegisters()
{
    lineAddress = 0;
    lineFile = 1;
    lineLine = 1;
    lineColumn = 0;
    isStmt = defaultIsStmt;
    basicBlock = 0;
    endSequence = 0;
}

void DwarfReader::EmitLineRow()
{
    lineRows.push_back(DwarfLineRow{lineAddress, lineFile, lineLine, lineColumn});
}

void DwarfReader::ReleaseUnitLines()
{
    fileNames.clear();
    lineRows.clear();
    lineSourceFiles.clear();
}

namespace {

// Where a unit's line program lies in .debug_line.
struct LineProgramBounds {
    uint64_t headerAt;      // first byte after the header-length field
    uint64_t programStart;  // first opcode of the program
    uint64_t end;           // one past the program
};

// Reads the unit length, version and header length at the current position
// and copies the header into the reader's buffer. False when there is no
// header to read (a length of 0, or one out of range).
bool ReadLineUnitHeader(DwarfReader &r, uint64_t start, LineProgramBounds &bounds)
{
    ByteStream *line = r.line;
    const uint64_t startPosition = line->Position();

    uint64_t length = line->ReadU32();
    uint64_t initialSize = 4;
    bool is64 = false;
    if (length == 0xFFFFFFFF) {
        is64 = true;
        length = line->ReadU64();
        initialSize = 12;
    }
    if (length == 0)
        return false;
    r.lineUnitLength = length;
    // A length that carries the end past the top of the offset space would
    // put the end before the start.
    if (length > UINT64_MAX - initialSize || start > UINT64_MAX - initialSize - length) {
        DwarfLog("%08lX:\tWARNING: line table length 0x%lX out of range\n",
                 (unsigned long)startPosition, (unsigned long)length);
        return false;
    }
    bounds.end = start + initialSize + length;
    DwarfLog("\n%08lX: Module line table length: %ld bytes (0x%lX) (offs: 0x%lX)\n",
             (unsigned long)startPosition, (long)length, (unsigned long)length, (unsigned long)start);

    const uint64_t versionAt = line->Position();
    r.lineVersion = (uint16_t)line->ReadU16();
    DwarfLog("%08lX:\tVersion: %d\n", (unsigned long)versionAt, r.lineVersion);
    const uint64_t headerLengthAt = line->Position();
    r.lineHeaderLength = is64 ? line->ReadU64() : line->ReadU32();
    DwarfLog("%08lX:\tPrologue length: %d\n", (unsigned long)headerLengthAt, (int)r.lineHeaderLength);

    // The header length comes from the file: it must lie in the section
    // before the copy is sized from it.
    bounds.headerAt = line->Tell();
    if (!line->CheckRange(bounds.headerAt, r.lineHeaderLength))
        return false;
    r.lineHeader.resize(r.lineHeaderLength);
    line->ReadBlock(r.lineHeader.data(), r.lineHeaderLength);
    bounds.programStart = bounds.headerAt + r.lineHeaderLength;
    return true;
}

// Reads the state-machine parameters and the standard opcode lengths from
// the header copy, and resets the registers. False when the header is too
// short to hold the parameters.
bool ReadLineParameters(DwarfReader &r, ByteCursor &in)
{
    r.minInstLength = in.Byte();
    r.defaultIsStmt = in.Byte();
    r.lineBase = (int8_t)in.Byte();
    r.lineRange = in.Byte();
    r.opcodeBase = in.Byte();
    r.ResetLineRegisters();
    if (!in.ok) {
        DwarfLog("WARNING: line table header of %d bytes too short\n", (int)r.lineHeaderLength);
        return false;
    }
    DwarfLog("\t\tMin. Instruction length: %d\n", r.minInstLength);
    DwarfLog("\t\tDefault is_stmt_start: %d\n", r.defaultIsStmt);
    DwarfLog("\t\tLine base: %d\n", r.lineBase);
    DwarfLog("\t\tLine range: %d\n", r.lineRange);
    DwarfLog("\t\tSpecial Opcode base: 0x%x\n", r.opcodeBase);
    DwarfLog("\t\tOpcodes:");
    r.standardOpcodeLengths.clear();
    for (int i = 1; i < r.opcodeBase && in.ok; i++) {
        uint8_t n = in.Byte();
        if (in.ok) {
            r.standardOpcodeLengths.push_back(n);
            DwarfLog(" 0x%x", n);
        }
    }
    DwarfLog("\n");
    return true;
}

// Reads the include directories up to the empty one; they are only shown
// in the dump.
void ReadIncludeDirectories(ByteCursor &in, uint64_t headerBase)
{
    DwarfLog("%08lX:\tInclude directory:\n",
             (unsigned long)(headerBase + (uint64_t)in.Pos()));
    for (int number = 1; in.ok; number++) {
        const char *dir = nullptr;
        size_t dirLength = 0;
        if (!in.String(dir, dirLength) || dirLength == 0)
            break;
        DwarfLog("\t\t[%03d] ", number);
        for (size_t i = 0; i < dirLength; i++)
            DwarfLog("%c", dir[i]);
        DwarfLog("\n");
    }
}

// Reads the file entries up to the empty name; with headerOnly set, each
// name is stored at its number in the unit's file-name table.
void ReadFileEntries(DwarfReader &r, ByteCursor &in, uint64_t headerBase, bool headerOnly)
{
    DwarfLog("%08lX:\tSource Files:\n",
             (unsigned long)(headerBase + (uint64_t)in.Pos()));
    for (uint64_t number = 1; in.ok; number++) {
        const char *name = nullptr;
        size_t nameLength = 0;
        if (!in.String(name, nameLength) || nameLength == 0)
            break;
        std::string kept(name, std::min(nameLength, kMaxFileName));
        uint64_t dirIndex = in.StreamULEB();
        uint64_t modified = in.StreamULEB();
        uint64_t size = in.StreamULEB();
        DwarfLog("\t[%03d] ", (int)number);
        DwarfLog("\"%s\"\n", kept.c_str());
        DwarfLog("\t\tDir. Index: %d, ", (int)dirIndex);
        DwarfLog("Modified: 0x%08lX, ", (unsigned long)modified);
        DwarfLog("Size: %ld (0x%lX)\n", (long)size, (unsigned long)size);
        if (headerOnly && number <= DwarfReader::kMaxFileNames) {
            if (r.fileNames.size() <= number)
                r.fileNames.resize(number + 10);
            r.fileNames[number] = kept;
        }
    }
}

// Runs one extended opcode (after its 0 byte). False when its length ends
// the program.
bool RunExtendedOpcode(DwarfReader &r, uint64_t end)
{
    ByteStream *line = r.line;
    const uint64_t n = line->ReadULEB128();
    const uint64_t afterLength = line->Tell();
    // A length of 0 would go back over the sub-opcode; one past
    // the program cannot be skipped.
    if (n == 0 || n > end - std::min(end, afterLength)) {
        DwarfLog("WARNING: extended opcode length %ld out of range\n", (long)n);
        return false;
    }
    const uint8_t sub = (uint8_t)line->ReadU8();
    switch (sub) {
    case DW_LNE_set_address:
        if (r.addressSize == 4)
            r.lineAddress = line->ReadU32();
        else if (r.addressSize == 8)
            r.lineAddress = line->ReadU64();
        DwarfLog("LNE_set_address : %s0x%08llX", "", (unsigned long long)r.lineAddress);
        DwarfLog("\n");
        break;
    case DW_LNE_define_file: {
        char defined[kMaxFileName + 1];
        uint64_t got = line->ReadString(defined, sizeof defined);
        if (got + 1 == sizeof defined)
            line->SkipString();
        uint64_t dirIndex = line->ReadULEB128();
        uint64_t modified = line->ReadULEB128();
        uint64_t size = line->ReadULEB128();
        DwarfLog("LNE_define_file '%s'", defined);
        DwarfLog(" Dir.Index: %d, ", (int)dirIndex);
        DwarfLog("Modified: 0x%x, ", (unsigned)modified);
        DwarfLog("Length: 0x%x\n", (unsigned)size);
        return true;   // the rest of its length is not skipped
    }
    case DW_LNE_end_sequence:
        DwarfLog("LNE_end_sequence -- ");
        r.endSequence = 1;
        LogRow(r);
        r.ResetLineRegisters();
        break;
    default:
        DwarfLog("LNE 0x%x\n", sub);
        break;
    }
    const uint64_t used = line->Tell() - afterLength;
    if (used < n) {
        if (n - used > end - std::min(end, line->Tell()))
            return false;
        line->Skip(n - used);
    }
    return true;
}

// Runs a special opcode: advances address and line together and makes a row.
void RunSpecialOpcode(DwarfReader &r, uint8_t op)
{
    // Below the opcode base (from 13 up) the difference is negative.
    const int a = (int)op - (int)r.opcodeBase;
    r.lineAddress += (uint64_t)(int64_t)(a / r.lineRange) * r.minInstLength;
    r.lineLine = (int64_t)((uint64_t)r.lineLine + (uint64_t)(int64_t)(r.lineBase + a % r.lineRange));
    DwarfLog("opcode %d (0x%x) -- ", op, op);
    r.EmitLineRow();
    LogRow(r);
    r.basicBlock = 0;
}

// Runs a standard opcode (1 to 12) with its operand.
void RunStandardOpcode(DwarfReader &r, uint8_t op)
{
    ByteStream *line = r.line;
    switch (op) {
    case DW_LNS_copy:
        DwarfLog("LNS_copy -- ");
        r.EmitLineRow();
        LogRow(r);
        r.basicBlock = 0;
        break;
    case DW_LNS_advance_pc: {
        uint64_t v = line->ReadULEB128();
        r.lineAddress += v * r.minInstLength;
        DwarfLog("LNS_advance_pc 0x%x (%d)\n", (unsigned)v, (int)v);
        break;
    }
    case DW_LNS_advance_line: {
        int64_t v = line->ReadSLEB128();
        r.lineLine = (int64_t)((uint64_t)r.lineLine + (uint64_t)v);
        DwarfLog("LNS_advance_line 0x%x (%d)\n", (unsigned)v, (int)v);
        break;
    }
    case DW_LNS_set_file: {
        uint64_t v = line->ReadULEB128();
        r.lineFile = (int64_t)v;
        DwarfLog("LNS_set_file 0x%x (%d)\n", (unsigned)v, (int)v);
        break;
    }
    case DW_LNS_set_column: {
        uint64_t v = line->ReadULEB128();
        r.lineColumn = (int64_t)v;
        DwarfLog("LNS_set_column 0x%x (%d)\n", (unsigned)v, (int)v);
        break;
    }
    case DW_LNS_negate_stmt:
        r.isStmt = !r.isStmt;
        DwarfLog("LNS_negate_stmt\n");
        break;
    case DW_LNS_set_basic_block:
        r.basicBlock = 1;
        DwarfLog("LNS_set_basic_block\n");
        break;
    case DW_LNS_const_add_pc:
        r.lineAddress += (uint64_t)((255u - r.opcodeBase) / r.lineRange) * r.minInstLength;
        DwarfLog("LNS_const_add_pc :: ");
        DwarfLog(" - new address: %s0x%08llX", "", (unsigned long long)r.lineAddress);
        DwarfLog("\n");
        break;
    case DW_LNS_fixed_advance_pc: {
        uint64_t v = line->ReadU16();
        r.lineAddress += v;
        DwarfLog("LNS_fixed_advance_pc 0x%04x\n", (unsigned)v);
        break;
    }
    case DW_LNS_set_prologue_end:
        r.prologueEnd = 1;
        DwarfLog("LNS_set_prologue_end (DWARF3)\n");
        break;
    case DW_LNS_set_epilogue_begin:
        r.epilogueBegin = 1;
        DwarfLog("LNS_set_epilogue_begin (DWARF3)\n");
        break;
    case DW_LNS_set_isa:
        r.isa = line->ReadULEB128();
        DwarfLog("LNS_set_isa (DWARF3) 0x%x (%d)\n", (unsigned)r.isa, (int)r.isa);
        break;
    default:
        break;
    }
}

// Runs the opcodes of the program up to its end, collecting the rows.
void RunLineOpcodes(DwarfReader &r, uint64_t end)
{
    ByteStream *line = r.line;
    while (line->Tell() < end) {
        DwarfLog("%08lX: ", (unsigned long)line->Position());
        const uint8_t op = (uint8_t)line->ReadU8();
        if (op == 0) {
            if (!RunExtendedOpcode(r, end))
                break;
            continue;
        }
        const bool special = op >= 13 || (op >= 10 && op >= r.opcodeBase);
        if (special)
            RunSpecialOpcode(r, op);
        else
            RunStandardOpcode(r, op);
    }
}

// Sorts the rows by address, line and column and enters each in the line
// table of its source file.
void EnterSortedRows(DwarfReader &r)
{
    std::sort(r.lineRows.begin(), r.lineRows.end(), [](const DwarfLineRow &a, const DwarfLineRow &b) {
        if (a.address != b.address)
            return a.address < b.address;
        if (a.line != b.line)
            return (uint64_t)a.line < (uint64_t)b.line;
        return (uint64_t)a.column < (uint64_t)b.column;
    });
    for (const DwarfLineRow &row : r.lineRows) {
        r.lineAddress = row.address;
        r.lineFile = row.file;
        r.lineLine = row.line;
        r.lineColumn = row.column;
        DwarfOnLineRow(r);
    }
}

} // namespace

void DwarfReader::ReadLineProgram(bool headerOnly)
{
    if (lineProgramOffset == -1)
        return;
    const uint64_t start = (uint64_t)lineProgramOffset;
    line->Seek(start);
    LineProgramBounds bounds;
    if (!ReadLineUnitHeader(*this, start, bounds))
        return;

    ByteCursor in(lineHeader.data(), lineHeader.size());
    if (!ReadLineParameters(*this, in))
        return;
    const uint64_t headerBase = line->Base() + bounds.headerAt;
    ReadIncludeDirectories(in, headerBase);
    ReadFileEntries(*this, in, headerBase, headerOnly);
    if (!in.ok) {
        // The header ends inside its own fields: there is no program to run.
        DwarfLog("WARNING: line table header of %d bytes too short\n", (int)lineHeaderLength);
        return;
    }
    if (!in.AtEnd())
        DwarfLog("WARNING: %d extra bytes after prologue\n", (int)in.Remaining());
    if (headerOnly)
        return;

    // Run the program.
    lineRows.clear();
    lineSourceFiles.clear();
    line->Seek(bounds.programStart);
    DwarfLog("\n%08lX: ======== Start of statement program =========\n\n",
             (unsigned long)line->Position());
    if (lineRange == 0) {
        // Every address advance divides by the line range.
        DwarfLog("WARNING: line range of 0\n");
        return;
    }
    RunLineOpcodes(*this, bounds.end);
    DwarfLog("\n%08lX: ======== End of statement program ===========\n\n",
             (unsigned long)line->Position());

    EnterSortedRows(*this);
    lineRows.clear();
    lineSourceFiles.clear();
}

void DwarfOnLineRow(DwarfReader &reader)
{
    const uint64_t number = (uint64_t)reader.lineFile;
    if (number >= reader.fileNames.size() || reader.fileNames[number].empty())
        return;
    SymbolTable *table = DwarfCurrentFile ? &DwarfCurrentFile->symbols : nullptr;
    if (!table)
        return;
    std::vector<SourceFile *> &files = reader.lineSourceFiles;
    if (files.size() < reader.fileNames.size())
        files.resize(reader.fileNames.size(), nullptr);
    SourceFile *&file = files[number];
    if (!file) {
        const char *path = reader.fileNames[number].c_str();
        GrowableArray<SourceFile *> found;
        if (table->FindSourceFiles(path, found))
            file = found[0];
        else if (DwarfCurrentModule)
            file = DwarfCurrentModule->AddSourceFile(path);
        if (!file)
            return;
    }
    file->lines.AddLine(file, Address(reader.lineAddress), (int32_t)reader.lineLine);
}
