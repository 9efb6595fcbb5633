// Text-level reading of the operands of decoded SPARC instructions: what the
// processor's translator needs to build locations from the decoder's text.
#pragma once

#include <cstdint>

#include "processors/sparc/SparcInsn.h"

// One term of an operand: a register, a constant or anything else (a name).
struct SparcTerm {
    enum Kind : uint8_t { Register, Constant, Named };
    Kind kind;
    int reg;            // Register: number of the processor's register list (%g0 reads as Constant 0)
    int64_t value;      // Constant
    const char* name;   // Named: the text of the term (points into the parsed text)
    int nameLength;     // Named: its length
};

// An operand: a term, optionally combined with a second term by + or -
// ("%fp - 20", "%o0 + %g3"), optionally a memory reference ("[...]").
struct SparcOperand {
    bool memory;        // written in brackets: the value at the address
    SparcTerm base;
    char op;            // '+', '-' or 0 when there is no second term
    SparcTerm offset;   // valid when op != 0
};

// Reads an operand of the decoder's text: blanks skipped; "%" and a register
// name is that register ("%g0" the constant 0); a following "+" or "-" and a
// second term make an address computation; a decimal or "0x" hexadecimal
// number with an optional "-" is a constant; "[" ... "]" marks memory;
// anything else is a name. Returns false for a null text.
bool SparcParseOperand(const char* text, SparcOperand& out);

// The source and destination operands of a format 3 arithmetic text. The
// decoder writes "name N, rd" when rs1 is %g0 with an immediate; this gives
// ("%g0", "N", "rd") for it, so "or N, rd" is read as rd = 0 | N = N and
// never as rd = N | rd. Three-operand texts give their operands in order.
// Returns false for other operand counts.
bool SparcArithmeticOperands(const SparcInsn& insn, const char*& src1, const char*& src2, const char*& dest);
