// The result of decoding one MIPS instruction for code discovery: the
// fields the processor copies into its instruction record.
#pragma once

#include <cstdint>

// Control-flow class bits (the same values as the instruction record's flags).
enum : uint32_t {
    kMipsInsnJump = 0x1,
    kMipsInsnCall = 0x2,
    kMipsInsnReturn = 0x4,
    kMipsInsnConditional = 0x8,
    kMipsInsnReturnOperand = 0x10000,
    kMipsInsnIndirect = 0x20000,
    kMipsInsnDirect = 0x40000,
    kMipsInsnGotCall = 0x100000,
};

// One decoded instruction.
struct MipsDecodedInsn {
    uint64_t address = 0;
    int16_t mode = 0;        // decoding width in bits: 32
    uint32_t word = 0;       // the instruction word
    uint32_t nextWord = 0;   // the delay-slot word (0 when no bytes were left for it)
    bool hasNextWord = false;
    int row = -1;            // index of the matching decoder row in kMipsOpcodes, -1 for none
    uint32_t flags = 0;      // kMipsInsn* bits
    int32_t gotOffset = 0;   // GOT slot offset of a call through the GOT
    uint16_t length = 0;     // bytes the instruction covers (4, 8 with its delay slot, 12 for a GOT call)
    uint64_t target = 0;     // destination when kMipsInsnDirect is set
    char text[128] = {};     // assembly text; ".long 0x%x" for an unknown word
};
