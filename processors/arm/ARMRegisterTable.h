// The ARM processor's register table: the 17 integer registers and flags,
// then the VFP double registers and the VFP status register.
#pragma once

#include <cstdint>

#include "processors/RegisterRow.h"

// The rows: 32 bits wide but for the 64-bit VFP registers (flags: 1 stack
// pointer, 4 program counter, 8 floating point, 16 flags register).
extern const RegisterRow kARMRegisterTable[];
extern const int kARMRegisterCount;  // 82

// Bit width of every integer register.
constexpr int kARMRegisterWidth = 32;

// Register numbers the processor reports.
// r11: the frame pointer of ARM-mode code (gcc's "add fp, sp, #c").
constexpr int kARMRegFP = 11;
constexpr int kARMRegSP = 13;
constexpr int kARMRegLR = 14;
constexpr int kARMRegPC = 15;
constexpr int kARMRegFlags = 16;
constexpr int kARMRegD0 = 17;     // d0 to d31 follow
constexpr int kARMRegFpscr = 49;  // the VFP compare flags (N, Z, C, V)
constexpr int kARMRegS0 = 50;     // s0 to s31 follow
constexpr int kARMRegTotal = 82;

// Position of a name in the table (one leading '%' skipped), -1 when absent.
int arm_find_register(const char* name);

// "pc" 15, "lr" 14, "sp" 13, "ip" 12, else the decimal value of the text.
int arm_register_number(const char* text);
