// Control-flow classification of m68k instructions from the decoder's text:
// calls, jumps (conditional or not), counter branches and returns, with their
// targets.
#pragma once

#include "processors/m68k/M68kInsn.h"

// The classification steps of the m68k processor's DecodeInsn.
class M68kClassifier {
public:
    // Decodes the record's bytes at its address (text, length) and classifies
    // it; answers true for a call, jump or return.
    static bool DecodeInsn(M68kInsn &insn);
    // rts, rtd: flag 4.
    static bool IsReturn(M68kInsn &insn);
    // jsr, bsr: flag 2 and the target.
    static bool IsCall(M68kInsn &insn);
    // Rows of the branch table and dbra: flags 0x40001, 8 when conditional.
    static bool IsBranch(M68kInsn &insn);
    // Reads the target from the first operand: "$1012", "(16,pc)!$1012",
    // "$00001234.l", "$fffffff0.w"; a register form gives the target 0.
    // A text that is not an address answers false and leaves the target 0.
    static bool ParseTarget(M68kInsn &insn);
};
