// DwarfReader: the reading state of the DWARF-2 reader for one file, and the
// passes over its sections: units, abbreviation tables, debug-information
// entries with their attributes and the stack of open entries. What the
// entries become (builders), line programs, location expressions, address
// ranges, frames, macros and the dump log hook in through the members marked
// below and live in their own files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "binfile/dwarf/DwarfAttributes.h"
#include "binfile/dwarf/DwarfEvalEntry.h"
#include "binfile/dwarf/DwarfSectionTable.h"

class ByteStream;
class DwarfObjectStore;

// Frees a stream when the reader state goes, also when the reading is
// abandoned by an exception.
struct DwarfStreamDeleter {
    void operator()(ByteStream *stream) const;
};
typedef std::unique_ptr<ByteStream, DwarfStreamDeleter> DwarfStreamPtr;

class DwarfReader;
class SourceFile;

// One row of a line-number program: the state registers when it was made.
struct DwarfLineRow {
    uint64_t address;
    int64_t file;
    int64_t line;
    int64_t column;
};

// One address range of .debug_aranges.
struct DwarfArange {
    uint64_t infoOffset;  // the unit's .debug_info offset
    uint64_t address;
    uint64_t length;
};

// Seen by an observer (a debugging and testing aid): each entry as the
// reader meets it, after its attributes are read and before its builder
// runs, so the reader's entry offset, open-entry count (the entry's depth)
// and attribute record describe it; tag 0 for a null entry.
typedef void (*DwarfEntryObserver)(const DwarfReader &reader, uint32_t tag);
extern DwarfEntryObserver gDwarfEntryObserver;

class DwarfReader {
public:
    // Runs every pass over the sections the table describes. Returns 1.
    // A read the file cannot satisfy ends it by DwarfFatal's exception.
    static int Run(DwarfSectionTable &table, FILE *file);

    // Abbreviations and entries.
    void ReadAbbreviations();
    // False (and nothing read) when the code's slot holds another code.
    bool FindAbbreviation(uint64_t code);
    void ReadDie(uint64_t code);
    void ReadEntryAttributes();
    void ReadAttribute();
    void ReadFormValue();
    void ReadAttributes(uint64_t offset);
    void OpenEntry(void *data);
    void CloseEntry();

    // Hooks of the later passes (line programs, location expressions,
    // location lists, address ranges, frames, macro information).
    void ReadLineProgram(bool headerOnly);
    // Appends the line-program registers as a row.
    void EmitLineRow();
    void ResetLineRegisters();
    void ReleaseUnitLines();
    DwarfEvalEntry EvaluateLocation();
    // Runs a DW_TAG_dwarf_procedure's expression on the current stack.
    void EvaluateCalledProcedure(uint64_t offset);
    // Runs the operators of an expression on the current stack.
    void RunExpression(const uint8_t *code, uint32_t length);
    bool FindLocList(uint64_t listOffset, DwarfLocListEntry *first, uint32_t *moreValid);
    void ReadLocLists();
    void ReadAranges();
    void ReadFrameInfo();
    void ReadMacInfo(uint64_t offset);

    // The innermost open entry, or null.
    DwarfScopeEntry *Innermost() { return openCount ? &openEntries[openCount - 1] : nullptr; }
    uint32_t OpenCount() const { return openCount; }
    const DwarfScopeEntry &OpenEntryAt(uint32_t i) const { return openEntries[i]; }

    // Reading state (fields the builders and later passes share).
    DwarfSectionTable *sections;
    bool format64;              // the current unit uses the 64-bit format
    uint64_t unitOffset;        // .debug_info offset of the current unit's header
    uint64_t abbrevOffset;      // .debug_abbrev offset of the current unit's table
    uint32_t addressSize;       // from the unit header
    ByteStream *info, *abbrev, *line, *str, *macinfo;  // str is null without .debug_str
    bool littleEndian;
    int32_t language;           // the last DW_AT_language read
    uint32_t tag;               // tag of the current entry
    uint32_t attrName, attrForm;  // the attribute/form pair being read
    uint64_t entryOffset;       // .debug_info offset of the current entry
    uint64_t innermostSibling;  // compared with each entry's offset; 0 for none
    bool noChildren;            // the current abbreviation says DW_CHILDREN_no
    std::vector<uint64_t> abbrevIndex;  // .debug_abbrev offset of each code, 0 if undefined
    uint32_t entryCount;        // highest code of the unit's table + 1
    uint64_t value;             // last scalar attribute value
    uint32_t blockLength;       // length of the last block value, 0 after other forms
    std::vector<char> stringBuffer;    // last string value, NUL-terminated
    std::vector<uint8_t> blockBuffer;  // last block value
    DwarfAttributes attrs;
    int64_t lineProgramOffset;  // DW_AT_stmt_list of the current entry, -1 for none
    int32_t frameOffset;        // set by the subprogram builder
    FILE *file;                 // the file the streams read

    // Location expressions: the symbolic evaluation stack, and the bounds
    // that end hostile expressions (loops through DW_OP_skip and DW_OP_bra,
    // DW_OP_call recursion) promptly.
    std::vector<DwarfEvalEntry> evalStack;
    uint32_t evalSteps;         // operators run by the current evaluation
    uint32_t callDepth;         // DW_OP_call nesting of the current evaluation
    static const uint32_t kMaxEvalSteps = 10000;
    static const uint32_t kMaxCallDepth = 8;

    // The unit's file-name table (DW_AT_decl_file), indexed by file number
    // from 1; slot 0 and slots never given a name are empty. Filled by the
    // line-program pass when it reads the unit's program header.
    std::vector<std::string> fileNames;
    // File numbers above this are read but not kept (a hostile header
    // could otherwise make the table as large as the section allows).
    static const uint32_t kMaxFileNames = 100000;

    // Line-number program: state registers, header values and the rows of
    // the program being run (DwarfLines.cpp).
    uint64_t lineAddress;
    int64_t lineFile, lineLine, lineColumn;
    uint8_t isStmt, basicBlock, endSequence, prologueEnd, epilogueBegin;
    uint64_t isa;
    std::vector<DwarfLineRow> lineRows;
    uint64_t lineUnitLength;
    uint16_t lineVersion;
    uint64_t lineHeaderLength;
    uint8_t minInstLength, defaultIsStmt;
    int8_t lineBase;
    uint8_t lineRange, opcodeBase;
    std::vector<uint8_t> standardOpcodeLengths;  // shown in the dump only
    std::vector<uint8_t> lineHeader;             // the header bytes being read
    // The source file of each file number while a program's rows are
    // entered, so each name is looked up once per program.
    std::vector<SourceFile *> lineSourceFiles;

    // The dump log: attributes of the current entry already written (an
    // attribute met again is not written twice), and whether the
    // attributes being read are the entry's own (not those of an entry a
    // reference leads to).
    std::vector<uint32_t> loggedAttributes;
    bool dumpingEntry;

    // Address ranges of .debug_aranges (read for the dump only).
    std::vector<DwarfArange> aranges;

    // What the builders made for this file that nothing else owns
    // (members, functions not entered in the function list); handed to
    // the file's symbol table.
    DwarfObjectStore *store;

    // Codes above this can never be looked up (entry codes are read as
    // 16-bit values), so an abbreviation table ends at such a code.
    static const uint64_t kMaxAbbrevCode = 0xFFFF;
    // Longest string value kept (the rest is read as what follows).
    static const uint32_t kMaxString = 8191;

private:
    DwarfReader();
    void ReadUnits();
    void ReadBlockValue(uint64_t length);
    void KeepAttribute();
    // Writes the attribute just read into the dump log (once per entry).
    void LogAttribute(uint64_t valueAt);

    std::vector<DwarfScopeEntry> openEntries;  // capacity grows by 10
    uint32_t openCount;
    DwarfStreamPtr ownedStreams[5];
};
