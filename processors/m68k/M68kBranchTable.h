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
extern const M68kBranchRow kM68kBranchTable[19];

// First row whose prefix matches the start of the mnemonic, or null.
const M68kBranchRow *FindM68kBranch(const char *mnemonic);

// A floating-point branch: "fb" and a condition of the coprocessor
// (fbeq, fbogt, fbnlt, ...). `code` 0 never (fbf, fbsf), 1 always (fbt,
// fbst), 2 conditional; `kind` the comparison of the values fcmp compared
// that takes the branch, an unordered result (a NaN) aside; kExprNone for
// the conditions that only test for a NaN (or, un, gle, ngle).
struct M68kFloatBranchRow {
    const char *condition;
    int code;
    ExprNodeKind kind;
};

// The row of a floating-point branch mnemonic, or null.
const M68kFloatBranchRow *FindM68kFloatBranch(const char *mnemonic);
