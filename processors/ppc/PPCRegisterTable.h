// The PowerPC register set of the user model: r0 to r31, the program
// counter, the flags register, lr and ctr; every register 32 bits wide.
#pragma once

#include <cstdint>

// One register: its name and register flags (1 stack pointer, 4 program
// counter, 16 flags register). Its number is its row.
struct PPCRegisterRow {
    const char *name;
    uint32_t flags;
};

constexpr int kPPCRegisterCount = 36;
constexpr int kPPCRegPC = 32;
constexpr int kPPCRegFlags = 33;
constexpr int kPPCRegLR = 34;
constexpr int kPPCRegCTR = 35;

extern const PPCRegisterRow kPPCRegisterTable[kPPCRegisterCount];

// 35 for "ctr", 34 for "lr", else the decimal digits at the start of the
// text (0 when none; a value past the register table saturates at 9999).
int PPCRegisterNumber(const char *text);
// Row of a register name (one leading "%" skipped), or -1.
int PPCFindRegister(const char *name);
