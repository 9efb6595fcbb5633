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

void DwarfReader::ReadLineProgram(bool headerOnly)
{
    if (lineProgramOffset == -1)
        return;
    const uint64_t start = (uint64_t)lineProgramOffset;
    line->Seek(start);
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
        return;
    lineUnitLength = length;
    // A length that carries the end past the top of the offset space would
    // put the end before the start.
    if (length > UINT64_MAX - initialSize || start > UINT64_MAX - initialSize - length) {
        DwarfLog("%08lX:\tWARNING: line table length 0x%lX out of range\n",
                 (unsigned long)startPosition, (unsigned long)length);
        return;
    }
    const uint64_t end = start + initialSize + length;
    DwarfLog("\n%08lX: Module line table length: %ld bytes (0x%lX) (offs: 0x%lX)\n",
             (unsigned long)startPosition, (long)length, (unsigned long)length, (unsigned long)start);

    const uint64_t versionAt = line->Position();
    lineVersion = (uint16_t)line->ReadU16();
    DwarfLog("%08lX:\tVersion: %d\n", (unsigned long)versionAt, lineVersion);
    const uint64_t headerLengthAt = line->Position();
    lineHeaderLength = is64 ? line->ReadU64() : line->ReadU32();
    DwarfLog("%08lX:\tPrologue length: %d\n", (unsigned long)headerLengthAt, (int)lineHeaderLength);

    // The header length comes from the file: it must lie in the section
    // before the copy is sized from it.
    const uint64_t headerAt = line->Tell();
    if (!line->CheckRange(headerAt, lineHeaderLength))
        return;
    lineHeader.resize(lineHeaderLength);
    line->ReadBlock(lineHeader.data(), lineHeaderLength);
    const uint64_t programStart = headerAt + lineHeaderLength;

    ByteCursor in(lineHeader.data(), lineHeader.size());
    minInstLength = in.Byte();
    defaultIsStmt = in.Byte();
    lineBase = (int8_t)in.Byte();
    lineRange = in.Byte();
    opcodeBase = in.Byte();
    ResetLineRegisters();
    if (!in.ok) {
        DwarfLog("WARNING: line table header of %d bytes too short\n", (int)lineHeaderLength);
        return;
    }
    DwarfLog("\t\tMin. Instruction length: %d\n", minInstLength);
    DwarfLog("\t\tDefault is_stmt_start: %d\n", defaultIsStmt);
    DwarfLog("\t\tLine base: %d\n", lineBase);
    DwarfLog("\t\tLine range: %d\n", lineRange);
    DwarfLog("\t\tSpecial Opcode base: 0x%x\n", opcodeBase);
    DwarfLog("\t\tOpcodes:");
    standardOpcodeLengths.clear();
    for (int i = 1; i < opcodeBase && in.ok; i++) {
        uint8_t n = in.Byte();
        if (in.ok) {
            standardOpcodeLengths.push_back(n);
            DwarfLog(" 0x%x", n);
        }
    }
    DwarfLog("\n");

    const uint64_t headerBase = line->Base() + headerAt;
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
        if (headerOnly && number <= kMaxFileNames) {
            if (fileNames.size() <= number)
                fileNames.resize(number + 10);
            fileNames[number] = kept;
        }
    }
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
    line->Seek(programStart);
    DwarfLog("\n%08lX: ======== Start of statement program =========\n\n",
             (unsigned long)line->Position());
    if (lineRange == 0) {
        // Every address advance divides by the line range.
        DwarfLog("WARNING: line range of 0\n");
        return;
    }
    char defined[kMaxFileName + 1];
    while (line->Tell() < end) {
        DwarfLog("%08lX: ", (unsigned long)line->Position());
        const uint8_t op = (uint8_t)line->ReadU8();
        if (op == 0) {
            const uint64_t n = line->ReadULEB128();
            const uint64_t afterLength = line->Tell();
            // A length of 0 would go back over the sub-opcode; one past
            // the program cannot be skipped.
            if (n == 0 || n > end - std::min(end, afterLength)) {
                DwarfLog("WARNING: extended opcode length %ld out of range\n", (long)n);
                break;
            }
            const uint8_t sub = (uint8_t)line->ReadU8();
            switch (sub) {
            case DW_LNE_set_address:
                if (addressSize == 4)
                    lineAddress = line->ReadU32();
                else if (addressSize == 8)
                    lineAddress = line->ReadU64();
                DwarfLog("LNE_set_address : %s0x%08llX", "", (unsigned long long)lineAddress);
                DwarfLog("\n");
                break;
            case DW_LNE_define_file: {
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
                continue;   // the rest of its length is not skipped
            }
            case DW_LNE_end_sequence:
                DwarfLog("LNE_end_sequence -- ");
                endSequence = 1;
                LogRow(*this);
                ResetLineRegisters();
                break;
            default:
                DwarfLog("LNE 0x%x\n", sub);
                break;
            }
            const uint64_t used = line->Tell() - afterLength;
            if (used < n) {
                if (n - used > end - std::min(end, line->Tell()))
                    break;
                line->Skip(n - used);
            }
            continue;
        }
        const bool special = op >= 13 || (op >= 10 && op >= opcodeBase);
        if (special) {
            // Below the opcode base (from 13 up) the difference is negative.
            const int a = (int)op - (int)opcodeBase;
            lineAddress += (uint64_t)(int64_t)(a / lineRange) * minInstLength;
            lineLine = (int64_t)((uint64_t)lineLine + (uint64_t)(int64_t)(lineBase + a % lineRange));
            DwarfLog("opcode %d (0x%x) -- ", op, op);
            EmitLineRow();
            LogRow(*this);
            basicBlock = 0;
            continue;
        }
        switch (op) {
        case DW_LNS_copy:
            DwarfLog("LNS_copy -- ");
            EmitLineRow();
            LogRow(*this);
            basicBlock = 0;
            break;
        case DW_LNS_advance_pc: {
            uint64_t v = line->ReadULEB128();
            lineAddress += v * minInstLength;
            DwarfLog("LNS_advance_pc 0x%x (%d)\n", (unsigned)v, (int)v);
            break;
        }
        case DW_LNS_advance_line: {
            int64_t v = line->ReadSLEB128();
            lineLine = (int64_t)((uint64_t)lineLine + (uint64_t)v);
            DwarfLog("LNS_advance_line 0x%x (%d)\n", (unsigned)v, (int)v);
            break;
        }
        case DW_LNS_set_file: {
            uint64_t v = line->ReadULEB128();
            lineFile = (int64_t)v;
            DwarfLog("LNS_set_file 0x%x (%d)\n", (unsigned)v, (int)v);
            break;
        }
        case DW_LNS_set_column: {
            uint64_t v = line->ReadULEB128();
            lineColumn = (int64_t)v;
            DwarfLog("LNS_set_column 0x%x (%d)\n", (unsigned)v, (int)v);
            break;
        }
        case DW_LNS_negate_stmt:
            isStmt = !isStmt;
            DwarfLog("LNS_negate_stmt\n");
            break;
        case DW_LNS_set_basic_block:
            basicBlock = 1;
            DwarfLog("LNS_set_basic_block\n");
            break;
        case DW_LNS_const_add_pc:
            lineAddress += (uint64_t)((255u - opcodeBase) / lineRange) * minInstLength;
            DwarfLog("LNS_const_add_pc :: ");
            DwarfLog(" - new address: %s0x%08llX", "", (unsigned long long)lineAddress);
            DwarfLog("\n");
            break;
        case DW_LNS_fixed_advance_pc: {
            uint64_t v = line->ReadU16();
            lineAddress += v;
            DwarfLog("LNS_fixed_advance_pc 0x%04x\n", (unsigned)v);
            break;
        }
        case DW_LNS_set_prologue_end:
            prologueEnd = 1;
            DwarfLog("LNS_set_prologue_end (DWARF3)\n");
            break;
        case DW_LNS_set_epilogue_begin:
            epilogueBegin = 1;
            DwarfLog("LNS_set_epilogue_begin (DWARF3)\n");
            break;
        case DW_LNS_set_isa:
            isa = line->ReadULEB128();
            DwarfLog("LNS_set_isa (DWARF3) 0x%x (%d)\n", (unsigned)isa, (int)isa);
            break;
        default:
            break;
        }
    }
    DwarfLog("\n%08lX: ======== End of statement program ===========\n\n",
             (unsigned long)line->Position());

    std::sort(lineRows.begin(), lineRows.end(), [](const DwarfLineRow &a, const DwarfLineRow &b) {
        if (a.address != b.address)
            return a.address < b.address;
        if (a.line != b.line)
            return (uint64_t)a.line < (uint64_t)b.line;
        return (uint64_t)a.column < (uint64_t)b.column;
    });
    for (const DwarfLineRow &row : lineRows) {
        lineAddress = row.address;
        lineFile = row.file;
        lineLine = row.line;
        lineColumn = row.column;
        DwarfOnLineRow(*this);
    }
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
