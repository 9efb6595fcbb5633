// Text-keyed tables of the SPARC processor: the mnemonics it translates into
// micro-instructions and the integer branches it classifies.
#pragma once

#include <cstdint>

#include "ircore/ExprNodeKind.h"

// One translated mnemonic: `type` picks the translation (for most rows the
// micro-instruction's operation; kExprNone nop, kExprAssign move or
// load/store, kExprCondGoto conditional branch, kExprGoto, kExprCall,
// kExprReturn, kExprBlockOpen save, kExprBlockClose restore, which is only
// translated in a delay slot) and `value` the size value of the
// micro-instruction in bits (8, 16, 32, or 0 for control transfers).
struct SparcTranslationRow {
    const char* mnemonic;
    ExprNodeKind type;
    uint8_t value;
};

// The rows, sorted by mnemonic (strcmp order).
extern const SparcTranslationRow kSparcTranslationRows[];
extern const int kSparcTranslationRowCount;

// The row whose mnemonic equals `mnemonic` exactly, or null.
const SparcTranslationRow* SparcFindTranslation(const char* mnemonic);

// One integer branch that the processor knows: `code` 1 for ba (unconditional),
// 2-11 for the conditions; `conditionKind` the comparison of the condition
// (kExprEq ... kExprLe, kExprUGt ... kExprULe for the carry conditions),
// kExprNone for ba.
struct SparcBranchRow {
    const char* mnemonic;
    uint8_t code;
    ExprNodeKind conditionKind;
};

extern const SparcBranchRow kSparcBranchRows[];
extern const int kSparcBranchRowCount;

// The branch row whose mnemonic equals `mnemonic` exactly, or null.
const SparcBranchRow* SparcFindBranch(const char* mnemonic);

// The floating-point branches (fba, fbe, ...), rows of the same form: code 1
// for fba; `conditionKind` the comparison of the two compared values that
// takes the branch, an unordered result (a NaN) aside; kExprNone for fba
// and for fbu and fbo, which test only for a NaN. fbn is no branch.
extern const SparcBranchRow kSparcFloatBranchRows[];
extern const int kSparcFloatBranchRowCount;

const SparcBranchRow* SparcFindFloatBranch(const char* mnemonic);

// The branches on a register's contents (brz, brnz, ...): the register
// compared with 0 by `conditionKind`; `code` 2 (all are conditional).
extern const SparcBranchRow kSparcRegisterBranchRows[];
extern const int kSparcRegisterBranchRowCount;

const SparcBranchRow* SparcFindRegisterBranch(const char* mnemonic);
