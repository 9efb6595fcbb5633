// Register table of the m68k processor.
#include "processors/m68k/M68kRegisterTable.h"

const M68kRegisterRow kM68kRegisters[kM68kRegisterCount] = {
    {"d0", 0}, {"d1", 0}, {"d2", 0}, {"d3", 0}, {"d4", 0},  {"d5", 0},
    {"d6", 0}, {"d7", 0}, {"a0", 0}, {"a1", 0}, {"a2", 0},  {"a3", 0},
    {"a4", 0}, {"a5", 0}, {"a6", 2}, {"a7", 1}, {"pc", 4},  {"sr", 16},
};
