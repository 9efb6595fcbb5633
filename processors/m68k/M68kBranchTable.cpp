// Branch table of the m68k processor.
#include "processors/m68k/M68kBranchTable.h"

#include <cstring>

#include "ircore/ExprNodeKind.h"

const M68kBranchRow kM68kBranchTable[18] = {
    {"beq", 3, 2, kExprEq},   {"bne", 3, 3, kExprNe},     {"bge", 3, 6, kExprGe},   {"ble", 3, 7, kExprLe},
    {"bgt", 3, 4, kExprGt},   {"blt", 3, 5, kExprLt},     {"bmi", 3, 5, kExprLt},   {"bcs", 3, 9, kExprULt},
    {"bcc", 3, 10, kExprUGe},  {"bhi", 3, 8, kExprUGt},     {"bls", 3, 11, kExprULe},  {"bra", 3, 1, kExprNone},
    {"bsr", 3, 1, kExprNone}, {"dbra", 4, 2, kExprEq},    {"jmp", 3, 1, kExprNone}, {"jsr", 3, 1, kExprNone},
    {"rts", 3, 1, kExprNone}, {nullptr, 0, 0, kExprNone},
};

const M68kBranchRow *FindM68kBranch(const char *mnemonic)
{
    if (!mnemonic)
        return nullptr;
    for (const M68kBranchRow *row = kM68kBranchTable; row->prefix; ++row)
        if (strncmp(mnemonic, row->prefix, static_cast<size_t>(row->length)) == 0)
            return row;
    return nullptr;
}
