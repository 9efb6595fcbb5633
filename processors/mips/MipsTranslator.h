// Translation of MIPS instruction words into plain micro-code, straight
// from the word (not the text); the instruction in a branch delay slot is
// translated into the same micro-code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "processors/mips/MipsMicroCode.h"

class MipsTranslator {
public:
    // What the processor's GenerateCode does: the word at bytes[0..size) in
    // the byte order (and the word after it, for delay slots and lwl/lwr
    // pairs) translated at the address. code is reset first (length 4,
    // untranslated, no ops). pic is the processor's PIC flag (lw t9,x(gp)
    // then reads a GOT slot). Answers true, as GenerateCode does, whether or
    // not the word was translated; code.translated tells.
    static bool GenerateCode(const uint8_t* bytes, size_t size, uint64_t address, bool bigEndian, bool pic,
                             MipsMicroCode& code);

    // Appends the micro-ops of one word at the address; next is the word
    // after it (hasNext false when there is none). bigEndian tells how an
    // lwl/lwr (swl/swr) pair covers its word. depth is 1 for the word of a
    // delay slot, where a transfer is not translated. A transfer always
    // translates: its delay slot, when it has no translation, is an assembly
    // placeholder (op 57 on the slot's address). Answers false when the word
    // is not translated; what it appended must then be dropped by the caller.
    // A transfer with a delay slot that has no translation of its own
    // (bal, bgezal, bltzal): its slot is translated in front of an
    // assembly placeholder for it.
    static bool IsUntranslatedTransfer(uint32_t word);
    // bc1f and bc1t (not the "likely" forms): branches on a condition bit
    // of the floating-point compares.
    static bool IsFloatBranch(uint32_t word);
    // c.cond.s / c.cond.d: the condition bit as the comparison's result;
    // false for every other word.
    static bool TranslateFloatCompare(MipsMicroCode& code, uint32_t word);
    // movf/movt rd,rs,cc: a select on the floating-point condition bit.
    static bool TranslateFloatMove(MipsMicroCode& code, uint32_t word);
    // The other floating-point instructions compiled code needs: loads and
    // stores of f registers, moves to and from them, arithmetic, moves
    // and conversions; false for every other word.
    static bool TranslateFloatOp(MipsMicroCode& code, uint32_t word);
    static bool TranslateInsn(MipsMicroCode& code, uint64_t address, uint32_t word, uint32_t next, bool hasNext,
                              bool pic, bool bigEndian, int depth = 0);

    // Register locations of the fields.
    static MipsMicroOperand RsLoc(uint32_t word);
    static MipsMicroOperand RtLoc(uint32_t word);
    static MipsMicroOperand RdLoc(uint32_t word);
};
