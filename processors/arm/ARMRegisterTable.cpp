// Register table of the ARM processor and the static options of its disassembler.
#include "processors/arm/ARMRegisterTable.h"

#include "processors/arm/ARMDisassemblyOptions.h"

#include <cstdlib>
#include <cstring>

const RegisterRow kARMRegisterTable[] = {
    {"r0", 32, 0},   {"r1", 32, 0},   {"r2", 32, 0},   {"r3", 32, 0},
    {"r4", 32, 0},   {"r5", 32, 0},   {"r6", 32, 0},   {"r7", 32, 0},
    {"r8", 32, 0},   {"r9", 32, 0},   {"r10", 32, 0}, {"r11", 32, 0},
    {"ip", 32, 0},  {"sp", 32, 1},  {"lr", 32, 0},  {"pc", 32, 4},
    {"_flags", 32, 16},
    // The VFP double registers and the status register its compares set.
    {"d0", 64, 8},  {"d1", 64, 8},  {"d2", 64, 8},  {"d3", 64, 8},
    {"d4", 64, 8},  {"d5", 64, 8},  {"d6", 64, 8},  {"d7", 64, 8},
    {"d8", 64, 8},  {"d9", 64, 8},  {"d10", 64, 8}, {"d11", 64, 8},
    {"d12", 64, 8}, {"d13", 64, 8}, {"d14", 64, 8}, {"d15", 64, 8},
    {"d16", 64, 8}, {"d17", 64, 8}, {"d18", 64, 8}, {"d19", 64, 8},
    {"d20", 64, 8}, {"d21", 64, 8}, {"d22", 64, 8}, {"d23", 64, 8},
    {"d24", 64, 8}, {"d25", 64, 8}, {"d26", 64, 8}, {"d27", 64, 8},
    {"d28", 64, 8}, {"d29", 64, 8}, {"d30", 64, 8}, {"d31", 64, 8},
    {"_fpscr", 32, 16},
    // The VFP single registers (s2n and s2n+1 are the halves of dn, kept
    // apart here: compiled code moves integers through them and converts).
    {"s0", 32, 8},  {"s1", 32, 8},  {"s2", 32, 8},  {"s3", 32, 8},
    {"s4", 32, 8},  {"s5", 32, 8},  {"s6", 32, 8},  {"s7", 32, 8},
    {"s8", 32, 8},  {"s9", 32, 8},  {"s10", 32, 8}, {"s11", 32, 8},
    {"s12", 32, 8}, {"s13", 32, 8}, {"s14", 32, 8}, {"s15", 32, 8},
    {"s16", 32, 8}, {"s17", 32, 8}, {"s18", 32, 8}, {"s19", 32, 8},
    {"s20", 32, 8}, {"s21", 32, 8}, {"s22", 32, 8}, {"s23", 32, 8},
    {"s24", 32, 8}, {"s25", 32, 8}, {"s26", 32, 8}, {"s27", 32, 8},
    {"s28", 32, 8}, {"s29", 32, 8}, {"s30", 32, 8}, {"s31", 32, 8},
};
const int kARMRegisterCount = sizeof(kARMRegisterTable) / sizeof(kARMRegisterTable[0]);

const ARMDisassemblyOptions kARMProcessorOptions = {
    kARMOptNoBlankAfterComma,
    {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "ip", "sp", "lr", "pc"},
};

int arm_find_register(const char* name)
{
    if (!name)
        return -1;
    if (*name == '%')
        ++name;
    for (int i = 0; i < kARMRegisterCount; ++i)
        if (std::strcmp(kARMRegisterTable[i].name, name) == 0)
            return i;
    return -1;
}

int arm_register_number(const char* text)
{
    if (!text)
        return 0;
    if (std::strcmp(text, "pc") == 0) return 15;
    if (std::strcmp(text, "lr") == 0) return 14;
    if (std::strcmp(text, "sp") == 0) return 13;
    if (std::strcmp(text, "ip") == 0) return 12;
    // Decimal value; strtol does not overflow into undefined behaviour.
    long v = std::strtol(text, nullptr, 10);
    if (v > 0x7fffffffL || v < -0x7fffffffL)
        return 0;
    return static_cast<int>(v);
}
