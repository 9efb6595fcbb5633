// The 67 MIPS register definitions.
#include "processors/mips/MipsRegisterTable.h"

// Row positions are register numbers: 0-31 are the general registers zero..ra, 32-34 are pc, flags
// and _cmp, and 35-66 are f0-f31. The general registers are 32 bits wide and the floating-point
// registers 64.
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
    {"f0", 64, 8}, {"f1", 64, 8}, {"f2", 64, 8}, {"f3", 64, 8}, {"f4", 64, 8}, {"f5", 64, 8},
    {"f6", 64, 8}, {"f7", 64, 8}, {"f8", 64, 8}, {"f9", 64, 8}, {"f10", 64, 8}, {"f11", 64, 8},
    {"f12", 64, 8}, {"f13", 64, 8}, {"f14", 64, 8}, {"f15", 64, 8}, {"f16", 64, 8}, {"f17", 64, 8},
    {"f18", 64, 8}, {"f19", 64, 8}, {"f20", 64, 8}, {"f21", 64, 8}, {"f22", 64, 8}, {"f23", 64, 8},
    {"f24", 64, 8}, {"f25", 64, 8}, {"f26", 64, 8}, {"f27", 64, 8}, {"f28", 64, 8}, {"f29", 64, 8},
    {"f30", 64, 8}, {"f31", 64, 8},
};

// The build fails if a row is added or dropped without changing kMipsRegisterCount.
static_assert(sizeof(kMipsRegisters) / sizeof(kMipsRegisters[0]) == kMipsRegisterCount, "67 MIPS registers");

const char* MipsRegisterName(uint32_t number)
{
    // Only the 32 general registers have names here. Any larger number, such as 32 (pc) or 35
    // (f0), gives "?".
    return number < 32 ? kMipsRegisters[number].name : "?";
}
