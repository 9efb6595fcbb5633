// Register table of the m68k processor: 18 registers, all 32 bits wide, the
// register number being the row.
#pragma once

// One register: its name and its role flags (1 stack pointer, 2 frame pointer,
// 4 program counter, 16 flags register).
struct M68kRegisterRow {
  const char *name;
  unsigned flags;
};

constexpr int kM68kRegisterCount = 18;
constexpr int kM68kFPRegister = 14;
constexpr int kM68kSPRegister = 15;
constexpr int kM68kPCRegister = 16;
constexpr int kM68kSRRegister = 17;

extern const M68kRegisterRow kM68kRegisters[kM68kRegisterCount];
