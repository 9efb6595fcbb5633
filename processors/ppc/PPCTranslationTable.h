// The PowerPC mnemonics that the processor translates into
// micro-instructions, each with its translation class.
#pragma once

#include <cstdint>

#include "ircore/ExprNodeKind.h"

// One translated mnemonic. `op` is the operation of the micro-instruction,
// which also picks the translation: kExprAssign move/load/store,
// kExprBlockOpen store with update (stwu), kExprCondGoto conditional
// branch; kExprNone and kExprNot (not/neg) are not translated.
struct PPCTranslationRow {
    const char *mnemonic;
    ExprNodeKind op;
    int8_t size;          // operand size in bits (0 for branches)
    uint8_t isUnsigned;   // 1 for the unsigned loads, ori, divwu, cmplw, cmplwi
};

constexpr int kPPCTranslationRowCount = 82;
extern const PPCTranslationRow kPPCTranslationTable[kPPCTranslationRowCount];

// Forms that the decoder prints but the table above lacks: the
// sign-extending halfword loads, the loads and stores with update (rA
// takes the address), the indexed word store under the decoder's name
// "stwx", the shifted and exclusive logical immediates, subfic, the call
// through the count register and the rotate-and-insert rlwimi.
constexpr int kPPCFurtherFormCount = 23;
extern const PPCTranslationRow kPPCFurtherForms[kPPCFurtherFormCount];

// The first row whose mnemonic equals `mnemonic` exactly (the main table
// first, then the load and store forms), or nullptr.
const PPCTranslationRow *FindPPCTranslation(const char *mnemonic);
