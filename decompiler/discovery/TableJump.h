// TableJump: recognises an indirect jump through a table of targets from
// the instructions that lead up to it, whatever the processor: the table's
// address, the format of its entries and, from the range check that guards
// the jump, the number of entries.
#pragma once

#include <cstdint>
#include <functional>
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
    bool baseBefore = false; // the table's address came from valueBefore
};

// Decides whether the last instruction of `window` (the instructions
// before it in address order, the jump last) jumps through a table: the
// jump's destination must come from an entry loaded at a scaled index,
// plus nothing (absolute entries), the table's own address (offsets from
// the table) or the global-offset-table pointer (offsets from it). The
// table must lie in file-held bytes outside the file's headers.
//
// An entry read from a register not set in the window (a table address
// loaded once, before a loop) gets the register's value from
// `valueBefore`, asked with the register's root and the address of the
// window's instruction that first reads it: true and the value when every
// path to that instruction sets the register to that one constant.
using RegisterValueBefore = std::function<bool(int root, Address before, int64_t &value)>;
bool RecogniseTableJump(Processor &cpu, BinaryFile &file, const std::vector<Instruction> &window,
                        TableJumpMatch &match, const RegisterValueBefore &valueBefore = nullptr);

// What the instruction, run by itself, does to the register (a root): 0
// when it does not write it, 1 when it sets it to a constant (`value`),
// -1 when it sets it to anything else.
int RegisterEffect(Processor &cpu, BinaryFile &file, const Instruction &insn, int root, int64_t &value);

// The address offsets of "g4" tables are taken from: the global pointer on
// MIPS, the global offset table's own address elsewhere. Zero when the file
// has no global offset table.
Address GotPointerOf(const BinaryFile &file);
