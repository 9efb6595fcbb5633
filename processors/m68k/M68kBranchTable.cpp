// Branch table of the m68k processor.
#include "processors/m68k/M68kBranchTable.h"

#include <cstring>

const M68kBranchRow kM68kBranchTable[18] = {
    {"beq", 3, 2, 27},  {"bne", 3, 3, 28}, {"bge", 3, 6, 31},  {"ble", 3, 7, 32},
    {"bgt", 3, 4, 29},  {"blt", 3, 5, 30}, {"bmi", 3, 5, 30},  {"bcs", 3, 9, 30},
    {"bcc", 3, 10, 31}, {"bhi", 3, 8, 29}, {"bls", 3, 11, 32}, {"bra", 3, 1, 0},
    {"bsr", 3, 1, 0},   {"dbra", 4, 2, 27}, {"jmp", 3, 1, 0},  {"jsr", 3, 1, 0},
    {"rts", 3, 1, 0},   {nullptr, 0, 0, 0},
};

const M68kBranchRow *FindM68kBranch(const char *mnemonic) {
  if (!mnemonic) return nullptr;
  for (const M68kBranchRow *row = kM68kBranchTable; row->prefix; ++row)
    if (strncmp(mnemonic, row->prefix, static_cast<size_t>(row->length)) == 0) return row;
  return nullptr;
}
