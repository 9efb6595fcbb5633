// Branch mnemonics that the PowerPC processor classifies as jumps.
#include "processors/ppc/PPCBranchTable.h"

#include <cstring>

// Rows are searched in this order by exact name. The codes follow the header's numbering, so bdnz
// takes ne's 3 (count not zero) and bdz takes eq's 2 (count zero).
const PPCBranchRow kPPCBranchTable[] = {
    {"beq", PPCTargetRule::ThirdOrSecond, 2},
    {"bne", PPCTargetRule::ThirdOrSecond, 3},
    {"bge", PPCTargetRule::ThirdOrSecond, 6},
    {"ble", PPCTargetRule::ThirdOrSecond, 7},
    {"bgt", PPCTargetRule::ThirdOrSecond, 4},
    {"blt", PPCTargetRule::ThirdOrSecond, 5},
    {"b", PPCTargetRule::First, 1},
    {"ba", PPCTargetRule::First, 1},
    {"bctr", PPCTargetRule::Register, 1},
    {"bdnz", PPCTargetRule::First, 3},
    {"bdz", PPCTargetRule::First, 2},
};

// The count is taken from the array's size, so adding a row needs no other change.
const int kPPCBranchTableSize = sizeof(kPPCBranchTable) / sizeof(kPPCBranchTable[0]);

// This is a linear search with strcmp, so only an exact name matches: "beq+" or "beqlr" find
// nothing. A null mnemonic answers -1 without reading.
int FindPPCBranchRow(const char *mnemonic)
{
    if (!mnemonic)
        return -1;
    for (int i = 0; i < kPPCBranchTableSize; ++i)
        if (strcmp(kPPCBranchTable[i].mnemonic, mnemonic) == 0)
            return i;
    return -1;
}
