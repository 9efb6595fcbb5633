// Register names of the SPARC decoder and the register list of the SPARC
// processor model.
#include "processors/sparc/SparcRegisterTable.h"

#include <cstdio>

namespace {

// Indexed by register number; 14 and 30 carry the "%sp" and "%fp" names that SparcRegisterNumber
// also accepts.
const char* const kDecoderNames[32] = {
    "%g0", "%g1", "%g2", "%g3", "%g4", "%g5", "%g6", "%g7",
    "%o0", "%o1", "%o2", "%o3", "%o4", "%o5", "%sp", "%o7",
    "%l0", "%l1", "%l2", "%l3", "%l4", "%l5", "%l6", "%l7",
    "%i0", "%i1", "%i2", "%i3", "%i4", "%i5", "%fp", "%i7",
};

}  // namespace

// Row order is the register numbering, so it must match the header constants: 32 pc, 33 flags, 34
// fcc, 35-66 f0-f31, 67 y, 68 carry (69 rows).
const RegisterRow kSparcRegisters[kSparcRegisterCount] = {
    {"r0", 32, 0}, {"r1", 32, 0}, {"r2", 32, 0}, {"r3", 32, 0}, {"r4", 32, 0}, {"r5", 32, 0}, {"r6", 32, 0}, {"r7", 32, 0},
    {"o0", 32, 0}, {"o1", 32, 0}, {"o2", 32, 0}, {"o3", 32, 0}, {"o4", 32, 0}, {"o5", 32, 0}, {"o6", 32, 1}, {"o7", 32, 0},
    {"l0", 32, 0}, {"l1", 32, 0}, {"l2", 32, 0}, {"l3", 32, 0}, {"l4", 32, 0}, {"l5", 32, 0}, {"l6", 32, 0}, {"l7", 32, 0},
    {"i0", 32, 0}, {"i1", 32, 0}, {"i2", 32, 0}, {"i3", 32, 0}, {"i4", 32, 0}, {"i5", 32, 0}, {"i6", 32, 2}, {"i7", 32, 0},
    {"pc", 32, 4}, {"flags", 32, 16}, {"fcc", 32, 0},
    {"f0", 32, 8}, {"f1", 32, 8}, {"f2", 32, 8}, {"f3", 32, 8}, {"f4", 32, 8}, {"f5", 32, 8}, {"f6", 32, 8}, {"f7", 32, 8},
    {"f8", 32, 8}, {"f9", 32, 8}, {"f10", 32, 8}, {"f11", 32, 8}, {"f12", 32, 8}, {"f13", 32, 8}, {"f14", 32, 8}, {"f15", 32, 8},
    {"f16", 32, 8}, {"f17", 32, 8}, {"f18", 32, 8}, {"f19", 32, 8}, {"f20", 32, 8}, {"f21", 32, 8}, {"f22", 32, 8}, {"f23", 32, 8},
    {"f24", 32, 8}, {"f25", 32, 8}, {"f26", 32, 8}, {"f27", 32, 8}, {"f28", 32, 8}, {"f29", 32, 8}, {"f30", 32, 8}, {"f31", 32, 8},
    {"y", 32, 0}, {"carry", 32, 0},
};

const char* sparc_reg_name(unsigned n)
{
    if (n < 32)
        return kDecoderNames[n];
    // Shared between calls; n = 40 gives "bozotic value: 40 (0x28)", and even the longest number
    // still fits in 48 bytes.
    static char bozotic[48];
    snprintf(bozotic, sizeof bozotic, "bozotic value: %d (0x%x)", (int)n, n);
    return bozotic;
}

int SparcRegisterNumber(const char* name)
{
    // A non-empty name guarantees that name[1] can be read below.
    if (name == nullptr || name[0] == '\0')
        return -1;
    if (name[0] == 's' && name[1] == 'p' && name[2] == '\0')
        return 14;
    if (name[0] == 'f' && name[1] == 'p' && name[2] == '\0')
        return 30;
    // One digit, or two without a leading zero: "f12" gives 35 + 12 = 47, while "f05", "f32" and
    // "f123" give -1.
    if (name[0] == 'f' && name[1] >= '0' && name[1] <= '9') {
        int n = name[1] - '0';
        if (name[2] >= '0' && name[2] <= '9' && name[1] != '0')
            n = 10 * n + (name[2] - '0');
        else if (name[2] != '\0')
            return -1;
        if (n > 31 || (n >= 10 && name[3] != '\0'))
            return -1;
        return kSparcF0Register + n;
    }
    // A '\0' at name[1] fails the range test first, so name[2] is never read past the end.
    if (name[1] < '0' || name[1] > '7' || name[2] != '\0')
        return -1;
    int n = name[1] - '0';
    // "o3" gives 8 + 3 = 11, and "i6" gives 30, the same as "fp".
    switch (name[0]) {
    case 'g': return n;
    case 'o': return 8 + n;
    case 'l': return 16 + n;
    case 'i': return 24 + n;
    default: return -1;
    }
}
