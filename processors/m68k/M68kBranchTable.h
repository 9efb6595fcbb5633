// Branch table of the m68k processor: which mnemonics transfer control, whether
// conditionally, and the comparison the translation puts into the branch.
#pragma once

#include "ircore/ExprNodeKind.h"

// One row: a mnemonic prefix compared over `length` characters.
struct M68kBranchRow {
    const char *prefix;
    int length;
    int code;          // 1 unconditional, otherwise a conditional transfer
    ExprNodeKind kind; // comparison the branch tests (kExprEq ... kExprLe, kExprUGt ... kExprULe), kExprNone none
};

// 17 rows, searched in order, ended by a row without a prefix.
extern const M68kBranchRow kM68kBranchTable[18];

// First row whose prefix matches the start of the mnemonic, or null.
const M68kBranchRow *FindM68kBranch(const char *mnemonic);
