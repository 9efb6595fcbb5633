// Condition names of the PowerPC conditional branch "bc".
#include "processors/ppc/PPCConditionTable.h"

#include <cstring>

const PPCConditionRow kPPCConditionTable[] = {
    {"eq", 2, 27},
    {"ne", 3, 28},
    {"ge", 6, 31},
    {"le", 7, 32},
    {"gt", 4, 29},
    {"lt", 5, 30},
};

const int kPPCConditionTableSize = sizeof(kPPCConditionTable) / sizeof(kPPCConditionTable[0]);

int FindPPCCondition(const char *name)
{
    if (!name)
        return -1;
    for (int i = 0; i < kPPCConditionTableSize; ++i)
        if (strcmp(kPPCConditionTable[i].name, name) == 0)
            return i;
    return -1;
}
