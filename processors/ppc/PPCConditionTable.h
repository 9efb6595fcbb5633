// Condition names of the PowerPC conditional branch "bc" and their
// condition codes.
#pragma once

#include "ircore/ExprNodeKind.h"

// One condition name: code eq 2, ne 3, gt 4, lt 5, ge 6, le 7, and the
// comparison kind of the expression nodes that stands for it.
struct PPCConditionRow {
    const char *name;
    int code;
    ExprNodeKind compareKind;  // kExprEq ... kExprLe
};

extern const PPCConditionRow kPPCConditionTable[];
extern const int kPPCConditionTableSize;

// Row index of an exact condition name, or -1 (so and ns have none).
int FindPPCCondition(const char *name);
