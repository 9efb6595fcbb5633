// Plain micro-code of one MIPS instruction, as the translator makes it
// before the processor turns it into pooled micro-instructions and
// locations: ops, value bytes, flag masks and operands by value.
#pragma once

#include <cstdint>

// One operand of a micro-op.
struct MipsMicroOperand {
    enum Kind : uint8_t {
        None,      // no operand
        Register,  // register `reg` (size = its width / 8 = 4)
        Constant,  // constant `value` of `size`
        Temp,      // temporary number `temp` (1, 2, ... in order of creation within one translation)
        GotSlot,   // global-offset-table slot at offset `value`, `size` 4
        Absolute,  // absolute address `value` (the instruction an assembly placeholder stands for)
        FloatReg,  // floating-point register `value` (register f0 + `value` of the list), of `size`
        FloatCond, // floating-point condition bit `value` (named "fcc" and its number)
        HiLo,      // the multiply/divide result half `value`: 0 "hi", 1 "lo" (4 bytes)
    };
    Kind kind = None;
    uint8_t memory = 0;  // 1: a memory reference through the location (location flag bit 0)
    uint16_t reg = 0;    // Register
    uint8_t size = 0;    // bytes; constants carry 4 (the nop's constant 0 has size 1)
    int temp = 0;        // Temp
    int64_t value = 0;   // Constant value, GotSlot offset
};

// One micro-instruction: op (an expression-node kind), value byte, flags
// mask and up to three operands.
struct MipsMicroOp {
    uint32_t op = 0;
    uint8_t value = 4;
    uint16_t mask = 0;
    uint8_t compareKind = 0;  // a select's condition (an expression-node kind)
    MipsMicroOperand a, b, c;
};

// The micro-code of one instruction: what the processor copies into its
// instruction-code record. A temporary's first appearance (always the
// destination `a` of its op, without the memory flag) is where it is made;
// every later operand with the same number names the same temporary
// (a copy of that location, with its own memory flag and size).
struct MipsMicroCode {
    static constexpr int kCapacity = 16;  // a branch (3), its delay slot (at most 7, or 1 placeholder), with room to spare
    uint64_t address = 0;
    bool translated = false;
    int length = 4;        // 8 with a delay slot or an lwl/lwr (swl/swr) pair
    int tempCount = 0;     // temporaries made (numbered 1..tempCount)
    int count = 0;
    MipsMicroOp ops[kCapacity];
};
