// The 35 MIPS register definitions.
#include "processors/mips/MipsRegisterTable.h"

const RegisterRow kMipsRegisters[kMipsRegisterCount] = {
    {"zero", 32, 0}, {"AT", 32, 0}, {"v0", 32, 0}, {"v1", 32, 0},
    {"a0", 32, 0},   {"a1", 32, 0}, {"a2", 32, 0}, {"a3", 32, 0},
    {"t0", 32, 0},   {"t1", 32, 0}, {"t2", 32, 0}, {"t3", 32, 0},
    {"t4", 32, 0},   {"t5", 32, 0}, {"t6", 32, 0}, {"t7", 32, 0},
    {"s0", 32, 0},   {"s1", 32, 0}, {"s2", 32, 0}, {"s3", 32, 0},
    {"s4", 32, 0},   {"s5", 32, 0}, {"s6", 32, 0}, {"s7", 32, 0},
    {"t8", 32, 0},   {"t9", 32, 0}, {"k0", 32, 0}, {"k1", 32, 0},
    {"gp", 32, 0},   {"sp", 32, 1}, {"s8", 32, 0}, {"ra", 32, 0},
    {"pc", 32, 4},   {"flags", 32, 16}, {"_cmp", 32, 0},
};

static_assert(sizeof(kMipsRegisters) / sizeof(kMipsRegisters[0]) == kMipsRegisterCount, "35 MIPS registers");

const char* MipsRegisterName(uint32_t number)
{
    return number < 32 ? kMipsRegisters[number].name : "?";
}
