// Reading one PowerPC operand text of the decoder (r3, lr, -0x20, 0x10(r4),
// cr7, eq) into a plain description that the translator turns into
// locations: a register, a constant, a named location or a memory
// reference at a displacement from a base.
#pragma once

#include "processors/ppc/PPCInsn.h"

#include <cstdint>

enum class PPCOperandKind : uint8_t {
    Register,  // reg
    Constant,  // value
    Named,     // name (a condition-register field, a condition name, an SPR name)
    Memory,    // memory at displacement + base
};

// A register, constant or name; also the inside of a memory operand's
// parentheses.
struct PPCOperandTerm {
    PPCOperandKind kind = PPCOperandKind::Named;
    int reg = 0;         // Register: number in the register table
    int32_t value = 0;   // Constant
    char name[32] = {};  // Named: the text (cut at 31 characters)
};

// One operand. For Memory, `term` holds the base read with size 4.
struct PPCOperand {
    PPCOperandKind kind = PPCOperandKind::Named;
    int size = 0;                 // size it was read with: 32, or 4 inside parentheses
    PPCOperandTerm term;          // Register, Constant or Named: the operand itself
    bool hasDisplacement = false; // Memory: a displacement other than 0 stands before "("
    int32_t displacement = 0;     // Memory: 0 when none
    PPCOperandTerm base;          // Memory: register, constant 0 or name inside "()"
};

// Reads `text` with `size` (4 bytes for instruction operands). Never fails:
// text that is no register, number or memory reference is a named operand.
// "r" and digits is a register; "lr" and "ctr" are registers 34 and 35; a
// number is "-" optional, then "0x" hexadecimal or decimal, taken as 32
// bits; "0(r4)" has no displacement.
PPCOperand ParsePPCOperand(const char *text, int size);

// The two compared operands of a compare (cmp, cmpi, cmpl, cmpli and the
// cmpw forms): the condition-register field in front ("cr7") and the
// 64-bit flag ("1" when four operands remain) are skipped, so
// "cmpi cr7,r3,0" compares r3 with 0. False when fewer remain.
bool PPCCompareOperands(const PPCInsn &insn, int *first, int *second);

// The mask of rlwinm/rlwimi/rlwnm from MB to ME (big-endian bit numbers,
// 0 the most significant), wrapping around when MB > ME.
uint32_t PPCRotateMask(unsigned mb, unsigned me);
