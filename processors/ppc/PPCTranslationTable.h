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

// The first row whose mnemonic equals `mnemonic` exactly, or nullptr.
const PPCTranslationRow *FindPPCTranslation(const char *mnemonic);
