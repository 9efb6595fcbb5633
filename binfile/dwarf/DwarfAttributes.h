// DwarfAttributes: the attributes of the current debug-information entry
// that the builders use, each with its presence flag; and DwarfScopeEntry,
// one entry of the stack of open entries.
#pragma once

#include <cstdint>
#include <string>

#include "binfile/dwarf/DwarfEvalEntry.h"

class Function;
class Type;

// Presence flags are cleared before each entry; values are not, so a value
// is read only when its flag is set. The first occurrence of an attribute
// wins, which lets the attributes of a referenced entry be added without
// overriding the entry's own.
struct DwarfAttributes {
    bool hasSibling, hasLocation, hasName, hasByteSize, hasStmtList, hasLowPc, hasHighPc,
        hasLanguage, hasConstValue, hasUpperBound, hasAbstractOrigin, hasDataMemberLocation,
        hasDeclFile, hasDeclLine, hasEncoding, hasFrameBase, hasMacroInfo, hasSpecification,
        hasType, hasRanges, hasLinkageName;

    uint64_t sibling;             // .debug_info offset
    DwarfEvalEntry location;
    std::string name;
    uint64_t byteSize;
    uint64_t stmtList;            // .debug_line offset
    uint64_t lowPc, highPc;
    uint64_t language;
    uint64_t constValue;
    uint64_t upperBound;
    uint64_t abstractOrigin;      // .debug_info offset
    DwarfEvalEntry dataMemberLocation;
    uint64_t declFile, declLine;
    uint64_t encoding;
    DwarfEvalEntry frameBase;
    uint64_t macroInfo;           // .debug_macinfo offset
    uint64_t specification;       // .debug_info offset
    uint64_t type;                // .debug_info offset
    uint64_t ranges;              // only its presence is used
    std::string linkageName;      // DW_AT_MIPS_linkage_name

    void ClearPresence()
    {
        hasSibling = hasLocation = hasName = hasByteSize = hasStmtList = hasLowPc = hasHighPc =
            hasLanguage = hasConstValue = hasUpperBound = hasAbstractOrigin =
                hasDataMemberLocation = hasDeclFile = hasDeclLine = hasEncoding = hasFrameBase =
                    hasMacroInfo = hasSpecification = hasType = hasRanges = hasLinkageName = false;
    }
};

// An open entry: one whose children are being read.
struct DwarfScopeEntry {
    uint32_t tag;
    uint64_t sibling;            // DW_AT_sibling offset, 0 without one
    int64_t lineProgramOffset;   // DW_AT_stmt_list offset, -1 without one
    // What the builder made for the entry, by tag: a Type for array,
    // structure, class, interface, union and enumeration types, a Function
    // for a subprogram; null otherwise.
    union {
        void *data;
        Type *type;
        Function *function;
    };
    int32_t frameOffset;         // the reader's frame offset when the entry was opened
};
