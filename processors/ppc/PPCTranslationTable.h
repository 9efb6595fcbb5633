// The PowerPC mnemonics that the processor translates into
// micro-instructions, each with its translation class.
#pragma once

#include <cstdint>

// One translated mnemonic. `op` is the expression-node kind of the
// micro-instruction or a translation class: 1 move/load/store, 2 add,
// 3 subtract, 4 multiply, 5 divide, 7 and, 8 or, 9 xor, 11 not/neg
// (not translated), 13 arithmetic shift right, 14 shift left, 15 shift
// right, 26 compare, 35 conditional branch, 36 jump, 37 call, 38 return,
// 41 store with update, 0 not translated.
struct PPCTranslationRow {
    const char *mnemonic;
    int op;
    int8_t size;          // operand size in bits (0 for branches)
    uint8_t isUnsigned;   // 1 for the unsigned loads, ori, divwu, cmplw, cmplwi
};

constexpr int kPPCTranslationRowCount = 82;
extern const PPCTranslationRow kPPCTranslationTable[kPPCTranslationRowCount];

// The first row whose mnemonic equals `mnemonic` exactly, or nullptr.
const PPCTranslationRow *FindPPCTranslation(const char *mnemonic);
