// One decoded SPARC instruction with its control-flow class: what the SPARC
// processor copies into its Instruction record, and the classification it
// makes from the decoder's text.
#pragma once

#include <cstddef>
#include <cstdint>

// Control-flow flag bits; the values of the Instruction record's flags.
enum SparcInsnFlag : uint32_t {
    kSparcFlagJump = 0x1,
    kSparcFlagCall = 0x2,
    kSparcFlagReturn = 0x4,         // execution does not continue after it
    kSparcFlagConditional = 0x8,    // with kSparcFlagJump
    kSparcFlagIndirect = 0x20000,   // destination in a register
    kSparcFlagDirect = 0x40000,     // `target` holds the destination
};

// A decoded instruction. Plain data: copying it keeps the operands valid
// (they are offsets into `buffer`).
struct SparcInsn {
    static constexpr int kTextSize = 128;
    static constexpr int kMaxOperands = 6;

    uint64_t address;     // address of the instruction
    uint32_t word;        // the instruction word (0 when not decoded)
    bool decoded;         // four bytes were available
    uint16_t length;      // bytes covered: 4, or 8 for a classified transfer with its delay slot
                          // (12 for a call with the unimp word of a struct return)
    uint32_t flags;       // SparcInsnFlag bits
    uint64_t target;      // destination when kSparcFlagDirect is set (32-bit value)
    bool delayed;         // the word has a delay slot (call, jmpl, rett, the branches)
    bool annul;           // annul bit of a branch (the text does not show it)
    bool hasDelayWord;    // bytes 4-7 were available
    uint32_t delayWord;   // the word at address + 4 when hasDelayWord
    bool hasThirdWord;    // bytes 8-11 were available
    uint32_t thirdWord;   // the word at address + 8 when hasThirdWord
    char text[kTextSize];    // assembly text
    char buffer[kTextSize];  // mnemonic, NUL, operands each ended by NUL
    int operandCount;
    uint8_t operandOffset[kMaxOperands];  // start of each operand in `buffer`

    const char* Mnemonic() const { return buffer; }
    // Operand i, or null past the last one.
    const char* Operand(int i) const
    {
        return i >= 0 && i < operandCount ? buffer + operandOffset[i] : nullptr;
    }
};

// Decodes the instruction at bytes[0..size) as the one at `address`: text,
// mnemonic and operands, then the classification. When fewer than four bytes
// remain the text is "?", the length 4 and nothing is classified. Answers
// whether a control-flow test matched (a return, call or branch).
bool SparcDecodeInsn(const uint8_t* bytes, size_t size, uint64_t address, SparcInsn& insn);

// Cuts insn.text into mnemonic and operands: blanks and tabs skipped before
// each, an operand runs to a comma outside parentheses, at most six kept.
void SparcSplitOperands(SparcInsn& insn);

// The classification tests, run in this order on a split instruction; each
// sets flags, length and target when it matches.
// Return: a mnemonic beginning with "ret" (rett), or jmpl to %i7 or %o7
// plus 8 (ret, retl) or plus 12 (return past the unimp word of a struct-
// returning call) writing %g0. Length 8.
bool SparcIsReturn(SparcInsn& insn);
// Call: "call" with a direct target (0x40002), or any other jmpl that writes
// a register other than %g0 (indirect call, 0x20002). Length 8; 12 when the
// word after the delay slot is an unimp (op 0, op2 0) of a size 1-4095: the
// size word of a call of a struct-returning function, which returns past it
// (to %o7 + 12), so that word is never run.
bool SparcIsCall(SparcInsn& insn);
// Branch: a name of the integer, floating-point or register branch table
// (0x1, plus 0x8 unless ba or fba, plus 0x40000 and the target for a "0x"
// last operand), or
// jmpl writing %g0 that is no return (indirect jump, 0x20001). Length 8,
// but 4 for ba,a and fba,a, whose slot never runs.
bool SparcIsBranch(SparcInsn& insn);

// The operand of a branch that names its destination: the last one
// ("bne 0x...", "bne %icc, 0x...", "brz %o0, 0x..."); null without operands.
const char* SparcBranchTarget(const SparcInsn& insn);

// Parses "0x" and one to eight hexadecimal digits, the whole operand.
bool SparcParseTarget(const char* operand, uint64_t& target);
