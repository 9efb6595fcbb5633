// The MIPS register definitions: the 32 general registers as the decoder
// names them, then pc, flags and _cmp (35 in all, number = position).
#pragma once

#include <cstddef>
#include <cstdint>

// One register definition, in the shape the processor's register list needs.
struct MipsRegisterDef {
    const char* name;
    uint16_t width;  // bits
    int kind;        // 2 = integer register
    uint32_t flags;  // 1 stack pointer, 4 program counter, 16 flags register
};

constexpr size_t kMipsRegisterCount = 35;
extern const MipsRegisterDef kMipsRegisters[kMipsRegisterCount];

// Register numbers the processor answers for.
constexpr int kMipsRegZero = 0;
constexpr int kMipsRegV0 = 2;   // return location
constexpr int kMipsRegT9 = 25;
constexpr int kMipsRegGp = 28;
constexpr int kMipsRegSp = 29;
constexpr int kMipsRegRa = 31;  // also answered as the frame-pointer register
constexpr int kMipsRegPc = 32;
constexpr int kMipsRegFlags = 33;
constexpr int kMipsRegCmp = 34;

// Name of general register 0-31 as the decoder writes it ("zero", "AT", "v0", ...).
const char* MipsRegisterName(uint32_t number);
