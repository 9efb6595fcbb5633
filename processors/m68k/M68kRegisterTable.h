// Register table of the m68k processor, the register number being the row:
// the 18 integer registers (32 bits wide), then the floating-point
// registers fp0-fp7 and the floating-point condition fpcc.
#pragma once

#include "processors/RegisterRow.h"

constexpr int kM68kRegisterCount = 27;
constexpr int kM68kFPRegister = 14;
constexpr int kM68kSPRegister = 15;
constexpr int kM68kPCRegister = 16;
constexpr int kM68kSRRegister = 17;
constexpr int kM68kFp0Register = 18;  // fpN is kM68kFp0Register + N
constexpr int kM68kFpccRegister = 26; // the condition fcmp and ftst set

// Role flags: 1 stack pointer, 2 frame pointer, 4 program counter, 8 floating
// point, 16 flags register.
extern const RegisterRow kM68kRegisters[kM68kRegisterCount];
