// Translation table of the m68k processor: the decoder mnemonics that the
// processor turns into micro-instructions, each with its translation class.
#pragma once

#include "ircore/ExprNodeKind.h"

// One row of the table.
struct M68kTranslationRow {
    const char *mnemonic; // decoder mnemonic with its size suffix ("add.l", "bra", "cmpa")
    int klass;            // translation class (21 move.b ... 110 bclr)
    int size;             // operand size in bits (0 for nop)
    ExprNodeKind op;      // operation of the micro-instruction
    int noMask;           // 1: the micro-instruction carries no flags mask
};

constexpr int kM68kTranslationRowCount = 169;

// The rows in table order (alphabetical by family, add.b first, unlk, then
// the extend-bit rows negx and roxr/roxl).
extern const M68kTranslationRow kM68kTranslationTable[kM68kTranslationRowCount];

// The row of exactly this mnemonic, or null when it is not translated.
const M68kTranslationRow *FindM68kTranslation(const char *mnemonic);
