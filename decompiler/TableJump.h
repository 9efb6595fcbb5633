// TableJump: recognises an indirect jump through a table of targets from
// the instructions that lead up to it, whatever the processor: the table's
// address, the format of its entries and, from the range check that guards
// the jump, the number of entries.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Address.h"
#include "processors/Instruction.h"

class BinaryFile;
class Processor;

// What a table jump reads.
struct TableJumpMatch {
    Address table;       // first entry
    int32_t mode = 0;    // entry format, as IndirectJump::mode
    int32_t count = 0;   // entries the range check lets through; 0 unknown
};

// Decides whether the last instruction of `window` (the instructions
// before it in address order, the jump last) jumps through a table: the
// jump's destination must come from an entry loaded at a scaled index,
// plus nothing (absolute entries), the table's own address (offsets from
// the table) or the global-offset-table pointer (offsets from it). The
// table must lie in file-held bytes outside the file's headers.
bool RecogniseTableJump(Processor &cpu, BinaryFile &file, const std::vector<Instruction> &window,
                        TableJumpMatch &match);

// The address offsets of "g4" tables are taken from: the global pointer on
// MIPS, the global offset table's own address elsewhere. Zero when the file
// has no global offset table.
Address GotPointerOf(const BinaryFile &file);
