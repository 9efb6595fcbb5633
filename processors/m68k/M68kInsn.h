// Decoded m68k instruction record: what the processor's DecodeInsn fills (text,
// length, control-flow flags, target) and the mnemonic and operand split of
// its text. It has the fields of the shared instruction record, so the
// processor class can copy them across.
#pragma once

#include <cstddef>
#include <cstdint>

// Control-flow flags, as in the shared instruction record.
enum : uint32_t {
    kM68kFlagJump = 0x1,
    kM68kFlagCall = 0x2,
    kM68kFlagReturn = 0x4,
    kM68kFlagConditional = 0x8,
    kM68kFlagIndirect = 0x20000,
    kM68kFlagDirect = 0x40000,
};

// One decoded instruction.
struct M68kInsn {
    uint32_t address = 0;
    uint8_t bytes[64] = {};
    size_t byteCount = 0;     // bytes of `bytes` that hold program bytes
    uint32_t flags = 0;       // kM68kFlag* bits
    uint16_t length = 0;      // instruction length in bytes
    uint32_t target = 0;      // destination of a jump or call when known
    char text[128] = {};      // decoder text
    char *mnemonic = nullptr; // into `buffer`
    char *operands[7] = {};   // into `buffer`, ended by a null entry (at most six)
    char buffer[128] = {};    // storage of the mnemonic and operand texts

    // Copies the mnemonic (the text up to the first blank or tab) into the
    // buffer and answers the operand text that follows it.
    const char *SplitMnemonic();
    // Splits the operand text at commas outside parentheses into `operands`.
    void SplitOperands();
};
