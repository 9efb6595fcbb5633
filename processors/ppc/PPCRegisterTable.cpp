// The PowerPC register table.
#include "processors/ppc/PPCRegisterTable.h"

#include <cstring>

// Row order fixes the register numbers that the header constants name, so inserting a row shifts
// every later index (pc at 32, f0 at 37, cr1 at 69); the third field carries the flag bits listed
// in the header.
const RegisterRow kPPCRegisterTable[kPPCRegisterCount] = {
    {"r0", 32, 0}, {"r1", 32, 1}, {"r2", 32, 0}, {"r3", 32, 0}, {"r4", 32, 0}, {"r5", 32, 0},
    {"r6", 32, 0}, {"r7", 32, 0}, {"r8", 32, 0}, {"r9", 32, 0}, {"r10", 32, 0}, {"r11", 32, 0},
    {"r12", 32, 0}, {"r13", 32, 0}, {"r14", 32, 0}, {"r15", 32, 0}, {"r16", 32, 0}, {"r17", 32, 0},
    {"r18", 32, 0}, {"r19", 32, 0}, {"r20", 32, 0}, {"r21", 32, 0}, {"r22", 32, 0}, {"r23", 32, 0},
    {"r24", 32, 0}, {"r25", 32, 0}, {"r26", 32, 0}, {"r27", 32, 0}, {"r28", 32, 0}, {"r29", 32, 0},
    {"r30", 32, 0}, {"r31", 32, 0}, {"pc", 32, 4}, {"flags", 32, 16}, {"lr", 32, 0}, {"ctr", 32, 0},
    {"ca", 32, 0},
    {"f0", 64, 8}, {"f1", 64, 8}, {"f2", 64, 8}, {"f3", 64, 8}, {"f4", 64, 8}, {"f5", 64, 8},
    {"f6", 64, 8}, {"f7", 64, 8}, {"f8", 64, 8}, {"f9", 64, 8}, {"f10", 64, 8}, {"f11", 64, 8},
    {"f12", 64, 8}, {"f13", 64, 8}, {"f14", 64, 8}, {"f15", 64, 8}, {"f16", 64, 8}, {"f17", 64, 8},
    {"f18", 64, 8}, {"f19", 64, 8}, {"f20", 64, 8}, {"f21", 64, 8}, {"f22", 64, 8}, {"f23", 64, 8},
    {"f24", 64, 8}, {"f25", 64, 8}, {"f26", 64, 8}, {"f27", 64, 8}, {"f28", 64, 8}, {"f29", 64, 8},
    {"f30", 64, 8}, {"f31", 64, 8},
    {"cr1", 32, 16}, {"cr2", 32, 16}, {"cr3", 32, 16}, {"cr4", 32, 16}, {"cr5", 32, 16},
    {"cr6", 32, 16}, {"cr7", 32, 16},
};

int PPCRegisterNumber(const char *text)
{
    if (!text)
        return 0;
    // The names ctr and lr are tested first because they have no digits; any other text not
    // starting with a digit, such as "r5", gives 0.
    if (strcmp(text, "ctr") == 0)
        return kPPCRegCTR;
    if (strcmp(text, "lr") == 0)
        return kPPCRegLR;
    int value = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The cap is applied during the scan, which also keeps value from overflowing: "123456"
        // reaches 12345 on its fifth digit and returns 9999.
        if (value > 9999)
            return 9999;
    }
    return value;
}

int PPCFindRegister(const char *name)
{
    if (!name)
        return -1;
    // Only one leading % is skipped and the match is exact and case-sensitive, so "%r3" gives row
    // 3 while "R3" or "%%r3" gives -1.
    if (*name == '%')
        ++name;
    for (int i = 0; i < kPPCRegisterCount; ++i)
        if (strcmp(kPPCRegisterTable[i].name, name) == 0)
            return i;
    return -1;
}
