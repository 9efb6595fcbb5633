// Condition names of the PowerPC conditional branch "bc".
#include "processors/ppc/PPCConditionTable.h"

#include <cstring>

#include "ircore/ExprNodeKind.h"

// Rows are searched in this order. Each code matches the branch table's numbering, and compareKind
// names the expression comparison for that condition.
const PPCConditionRow kPPCConditionTable[] = {
    {"eq", 2, kExprEq},
    {"ne", 3, kExprNe},
    {"ge", 6, kExprGe},
    {"le", 7, kExprLe},
    {"gt", 4, kExprGt},
    {"lt", 5, kExprLt},
};

const int kPPCConditionTableSize = sizeof(kPPCConditionTable) / sizeof(kPPCConditionTable[0]);

// This is an exact strcmp, so "so", "ns" or any other name, and null, give -1.
int FindPPCCondition(const char *name)
{
    if (!name)
        return -1;
    for (int i = 0; i < kPPCConditionTableSize; ++i)
        if (strcmp(kPPCConditionTable[i].name, name) == 0)
            return i;
    return -1;
}
