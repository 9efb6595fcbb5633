// Text-keyed tables of the SPARC processor: the mnemonics it translates into
// micro-instructions and the integer branches it classifies.
#pragma once

#include <cstdint>

// One translated mnemonic: `type` picks the translation (for most rows the
// micro-instruction's operation, an expression-node kind; 0 nop, 1 move or
// load/store, 35 conditional branch, 36 goto, 37 call, 38 return, 41 save,
// 44 restore, which stays untranslated) and `value` the size value of the
// micro-instruction in bits (8, 16, 32, or 0 for control transfers).
struct SparcTranslationRow {
    const char* mnemonic;
    uint8_t type;
    uint8_t value;
};

// The rows, sorted by mnemonic (strcmp order).
extern const SparcTranslationRow kSparcTranslationRows[];
extern const int kSparcTranslationRowCount;

// The row whose mnemonic equals `mnemonic` exactly, or null.
const SparcTranslationRow* SparcFindTranslation(const char* mnemonic);

// One integer branch that the processor knows: `code` 1 for ba (unconditional),
// 2-11 for the conditions; `conditionKind` the comparison node kind of the
// condition (27 equal, 28 not equal, 29 greater, 30 less, 31 greater or
// equal, 32 less or equal; signed and unsigned alike), 0 for ba.
struct SparcBranchRow {
    const char* mnemonic;
    uint8_t code;
    uint8_t conditionKind;
};

extern const SparcBranchRow kSparcBranchRows[];
extern const int kSparcBranchRowCount;

// The branch row whose mnemonic equals `mnemonic` exactly, or null.
const SparcBranchRow* SparcFindBranch(const char* mnemonic);
