// X86PlainForms: the mnemonic and printed operand forms of the most common
// x86 instructions read from their bytes, as the translator would read them
// from the decoder's instruction and operands.
#pragma once

#include <cstdint>

#include <Zydis/Zydis.h>

#include "processors/x86/X86OperandForm.h"

// What the translation reads of one instruction.
struct X86PlainInsn {
    int length = 0;
    ZydisMnemonic mnemonic = ZYDIS_MNEMONIC_INVALID;  // as the decoder names it
    int count = 0;                                     // printed operands
    X86OperandForm forms[3];
};

// The length, mnemonic and printed operand forms of the instructions of a
// fixed set of opcodes (ALU, mov, lea, push, pop, test, imul, movzx,
// movsx, movsxd, cmov, setcc, shifts by a number, calls, jumps and returns
// by a number or none, calls and jumps through a register or memory, leave,
// cdq, cwde, nop, endbr64 and endbr32) without a prefix but one REX
// byte in mode 64, read from at most `available` bytes at `address` in
// `mode` (32 or 64); false for any other bytes. Where it answers, the
// decoder decodes the bytes to the same length and mnemonic, prints no
// prefix word and no other operands, and its operands read as these forms
// (registers not checked against the register table).
bool X86PlainForms(const uint8_t *bytes, int available, int mode, uint64_t address, X86PlainInsn &out);
