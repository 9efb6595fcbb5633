// The MIPS register definitions: the 32 general registers as the decoder
// names them, then pc, flags and _cmp, then the 32 floating-point registers
// f0-f31 (67 in all, number = position).
#pragma once

#include <cstddef>
#include <cstdint>

#include "processors/RegisterRow.h"

constexpr size_t kMipsRegisterCount = 67;
// The general registers 32 bits wide, flags 1 stack pointer, 4 program
// counter, 16 flags register. The floating-point registers are 64 bits
// wide (flag 8): a double's even register names the pair it lives in.
extern const RegisterRow kMipsRegisters[kMipsRegisterCount];

// Register numbers the processor answers for.
constexpr int kMipsRegZero = 0;
constexpr int kMipsRegV0 = 2;   // return location
constexpr int kMipsRegT9 = 25;
constexpr int kMipsRegGp = 28;
constexpr int kMipsRegSp = 29;
constexpr int kMipsRegFp = 30;  // s8: the frame pointer of gcc's "move $fp,$sp"
constexpr int kMipsRegRa = 31;
constexpr int kMipsRegPc = 32;
constexpr int kMipsRegFlags = 33;
constexpr int kMipsRegCmp = 34;
constexpr int kMipsRegF0 = 35;  // f0-f31 follow in order

// Name of general register 0-31 as the decoder writes it ("zero", "AT", "v0", ...).
const char* MipsRegisterName(uint32_t number);
