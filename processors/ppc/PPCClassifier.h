// Control-flow classification of decoded PowerPC instructions: returns,
// jumps (conditional or not, direct or through the count register) and
// calls, with the branch target read from the decoder's text.
#pragma once

#include "processors/ppc/PPCBranchTable.h"
#include "processors/ppc/PPCInsn.h"

#include <cstddef>
#include <cstdint>

class PPCClassifier {
public:
    // Decodes the instruction at the start of `bytes` (`size` remain) at
    // insn.address: clears flags and target, writes the text, length 4,
    // cuts the mnemonic, then classifies. Answers true when the
    // instruction is a return, jump or call. Fewer than 4 bytes give the
    // text "?" and false.
    static bool DecodeInsn(PPCInsn &insn, const uint8_t *bytes, size_t size);
    // IsReturn, else IsBranch, else IsCall on an instruction whose text is set.
    static bool Classify(PPCInsn &insn);

    // blr (and every mnemonic starting with it): flag return.
    static bool IsReturn(PPCInsn &insn);
    // b, ba and bc on eq/ne/ge/le/gt/lt: jump with a direct target (bc
    // conditional); bdnz and bdz: conditional jump with a direct target;
    // bctr: jump through the count register.
    static bool IsBranch(PPCInsn &insn);
    // Mnemonics starting with "bl" that have an operand: call with a
    // direct target; but bl to the next instruction (the get-PC idiom)
    // is no call and answers false.
    static bool IsCall(PPCInsn &insn);

    // Reads the target operand that `rule` names into insn.target.
    // Hexadecimal after "0x", else decimal; anything else answers false
    // and leaves the target as it is.
    static bool ParseTarget(PPCTargetRule rule, PPCInsn &insn);
    // The condition operand of "bc": the first operand, or the second when
    // the first is a condition-register field. nullptr when absent.
    static const char *ConditionOperand(const PPCInsn &insn);
    // Parses a whole target number (hexadecimal after "0x", else decimal,
    // at most 32 bits). False on any other text.
    static bool ParseNumber(const char *text, uint64_t *value);
};
