// Decoded PowerPC instruction: the fields that the processor's DecodeInsn
// fills (text, length, control-flow flags, target) and the mnemonic and
// operand texts cut from the text.
#pragma once

#include <cstddef>
#include <cstdint>

// Control-flow flag bits, the same values as the engine's instruction record.
enum PPCInsnFlag : uint32_t {
    kPPCFlagJump = 0x1,
    kPPCFlagCall = 0x2,
    kPPCFlagReturn = 0x4,
    kPPCFlagConditional = 0x8,
    kPPCFlagIndirect = 0x20000,
    kPPCFlagDirect = 0x40000,
};

// One decoded instruction. Holds pointers into itself, so it is not copied.
struct PPCInsn {
    // Most operands an instruction text is cut into; the list ends with nullptr.
    static constexpr int kMaxOperands = 6;

    uint64_t address = 0;   // address of the instruction
    uint32_t flags = 0;     // PPCInsnFlag bits
    uint16_t length = 0;    // length in bytes (4 once decoded)
    uint64_t target = 0;    // destination of a jump or call when kPPCFlagDirect is set
    char text[128] = {};    // assembly text
    const char *mnemonic = buffer;               // points into buffer
    const char *operands[kMaxOperands + 1] = {}; // point into buffer, nullptr-ended
    char buffer[128] = {};  // storage of the mnemonic and operand texts

    PPCInsn() = default;
    PPCInsn(const PPCInsn &) = delete;
    PPCInsn &operator=(const PPCInsn &) = delete;

    // Copies the mnemonic (the text up to the first blank or tab, leading
    // blanks skipped) into the buffer; answers the operand text behind it.
    const char *SplitMnemonic();
    // SplitMnemonic, then cuts the operand text at the commas outside
    // parentheses into operands (blanks before an operand skipped, empty
    // operands dropped, at most kMaxOperands).
    void SplitOperands();
    // Number of operands after SplitOperands.
    int OperandCount() const;
};
