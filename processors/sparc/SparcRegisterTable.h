// Register names of the SPARC decoder and the register list of the SPARC
// processor model.
#pragma once

#include <cstdint>

#include "processors/RegisterRow.h"

// Decoder name of integer register n ("%g0" ... "%i7", with "%sp" for 14 and
// "%fp" for 30). Any other number gives "bozotic value: %d (0x%x)" in a
// static buffer that the next such call overwrites.
const char* sparc_reg_name(unsigned n);

// The processor's registers, indexed by register number: r0-r7, o0-o7,
// l0-l7, i0-i7, pc, flags (32 bits), then the floating-point condition fcc
// and the floating-point registers f0-f31 (a double lives in an even
// register and the next; the even one stands for the pair), y, and the
// carry of addcc.
constexpr int kSparcRegisterCount = 69;
// List names without "%"; flags 1 stack pointer, 2 frame pointer, 4 program
// counter, 8 floating point, 16 flags register.
extern const RegisterRow kSparcRegisters[kSparcRegisterCount];

constexpr int kSparcSPRegister = 14;     // o6, "%sp"
constexpr int kSparcFPRegister = 30;     // i6, "%fp"
constexpr int kSparcPCRegister = 32;     // pc
constexpr int kSparcFlagsRegister = 33;  // condition codes
constexpr int kSparcFccRegister = 34;    // floating-point condition, "fcc"
constexpr int kSparcF0Register = 35;     // f0; fN is kSparcF0Register + N
constexpr int kSparcYRegister = 67;      // y, the high word of a division's dividend
constexpr int kSparcCarryRegister = 68;  // the carry of addcc, which addx adds

// Register number of a decoder register name given without "%": "sp" 14,
// "fp" 30, "oN" 8+N, "lN" 16+N, "iN" 24+N, "gN" N, "fN" (N 0-31)
// kSparcF0Register+N. Anything else (no single digit 0-7 after the letter,
// other letters, trailing text) answers -1.
int SparcRegisterNumber(const char* name);
