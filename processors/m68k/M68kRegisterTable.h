// Register table of the m68k processor: 18 registers, all 32 bits wide, the
// register number being the row.
#pragma once

#include "processors/RegisterRow.h"

constexpr int kM68kRegisterCount = 18;
constexpr int kM68kFPRegister = 14;
constexpr int kM68kSPRegister = 15;
constexpr int kM68kPCRegister = 16;
constexpr int kM68kSRRegister = 17;

// Role flags: 1 stack pointer, 2 frame pointer, 4 program counter, 16 flags register.
extern const RegisterRow kM68kRegisters[kM68kRegisterCount];
