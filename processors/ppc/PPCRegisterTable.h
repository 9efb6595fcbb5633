// The PowerPC register set of the user model: r0 to r31, the program
// counter, the flags register, lr and ctr (32 bits wide), then the carry
// bit of XER, the floating-point registers f0 to f31 (64 bits wide) and
// the condition-register fields cr1 to cr7. Each field is a flags
// register of its own: the flags register is field cr0, and a compare
// into cr7 leaves cr0 as it was.
#pragma once

#include <cstdint>

#include "processors/RegisterRow.h"

constexpr int kPPCRegisterCount = 76;
constexpr int kPPCRegSP = 1;      // r1
constexpr int kPPCRegResult = 3;  // r3: the integer result of a procedure
constexpr int kPPCRegPC = 32;
constexpr int kPPCRegFlags = 33;
constexpr int kPPCRegLR = 34;
constexpr int kPPCRegCTR = 35;
constexpr int kPPCRegCarry = 36;  // XER[CA], "ca"
constexpr int kPPCRegF0 = 37;     // f0; fN is kPPCRegF0 + N
constexpr int kPPCRegCR1 = 69;    // cr1; crN is kPPCRegCR1 + N - 1 (cr0 is kPPCRegFlags)

// Register flags: 1 stack pointer, 4 program counter, 8 floating point,
// 16 flags register.
extern const RegisterRow kPPCRegisterTable[kPPCRegisterCount];

// 35 for "ctr", 34 for "lr", else the decimal digits at the start of the
// text (0 when none; a value past the register table saturates at 9999).
int PPCRegisterNumber(const char *text);
// Row of a register name (one leading "%" skipped), or -1.
int PPCFindRegister(const char *name);
