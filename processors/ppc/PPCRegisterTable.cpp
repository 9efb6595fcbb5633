// The PowerPC register table.
#include "processors/ppc/PPCRegisterTable.h"

#include <cstring>

const PPCRegisterRow kPPCRegisterTable[kPPCRegisterCount] = {
    {"r0", 0}, {"r1", 1}, {"r2", 0}, {"r3", 0}, {"r4", 0}, {"r5", 0},
    {"r6", 0}, {"r7", 0}, {"r8", 0}, {"r9", 0}, {"r10", 0}, {"r11", 0},
    {"r12", 0}, {"r13", 0}, {"r14", 0}, {"r15", 0}, {"r16", 0}, {"r17", 0},
    {"r18", 0}, {"r19", 0}, {"r20", 0}, {"r21", 0}, {"r22", 0}, {"r23", 0},
    {"r24", 0}, {"r25", 0}, {"r26", 0}, {"r27", 0}, {"r28", 0}, {"r29", 0},
    {"r30", 0}, {"r31", 0}, {"pc", 4}, {"flags", 16}, {"lr", 0}, {"ctr", 0},
};

int PPCRegisterNumber(const char *text)
{
    if (!text)
        return 0;
    if (strcmp(text, "ctr") == 0)
        return kPPCRegCTR;
    if (strcmp(text, "lr") == 0)
        return kPPCRegLR;
    int value = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > 9999)
            return 9999;
    }
    return value;
}

int PPCFindRegister(const char *name)
{
    if (!name)
        return -1;
    if (*name == '%')
        ++name;
    for (int i = 0; i < kPPCRegisterCount; ++i)
        if (strcmp(kPPCRegisterTable[i].name, name) == 0)
            return i;
    return -1;
}
