// The PowerPC mnemonics that the processor translates into
// micro-instructions, each with its translation class.
#pragma once

#include <cstdint>

#include "ir/ExprNodeKind.h"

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

// The loads and stores that the decoder prints but the table above lacks:
// the sign-extending halfword loads, the forms with update (rA takes the
// address) and the indexed word store under the decoder's name "stwx".
constexpr int kPPCLoadStoreFormCount = 15;
extern const PPCTranslationRow kPPCLoadStoreForms[kPPCLoadStoreFormCount];

// The first row whose mnemonic equals `mnemonic` exactly (the main table
// first, then the load and store forms), or nullptr.
const PPCTranslationRow *FindPPCTranslation(const char *mnemonic);
