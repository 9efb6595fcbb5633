// Register table of the m68k processor.
#include "processors/m68k/M68kRegisterTable.h"

// Each row is {name, width in bits, role flags}; a6 carries the frame-pointer flag 2 and a7 the
// stack-pointer flag 1, while sr and fpcc share the flags-register flag 16.
const RegisterRow kM68kRegisters[kM68kRegisterCount] = {
    {"d0", 32, 0}, {"d1", 32, 0}, {"d2", 32, 0}, {"d3", 32, 0}, {"d4", 32, 0}, {"d5", 32, 0},
    {"d6", 32, 0}, {"d7", 32, 0}, {"a0", 32, 0}, {"a1", 32, 0}, {"a2", 32, 0}, {"a3", 32, 0},
    {"a4", 32, 0}, {"a5", 32, 0}, {"a6", 32, 2}, {"a7", 32, 1}, {"pc", 32, 4}, {"sr", 32, 16},
    {"fp0", 64, 8}, {"fp1", 64, 8}, {"fp2", 64, 8}, {"fp3", 64, 8}, {"fp4", 64, 8}, {"fp5", 64, 8},
    {"fp6", 64, 8}, {"fp7", 64, 8}, {"fpcc", 32, 16},
};
