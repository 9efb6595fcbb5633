// Branch table of the m68k processor.
#include "processors/m68k/M68kBranchTable.h"

#include <cstring>

#include "ircore/ExprNodeKind.h"

// bpl (the sign clear: the compared value at or above 0) is a conditional
// branch as bmi is; bvc and bvs test the overflow alone, which no
// comparison says, and stay out.
const M68kBranchRow kM68kBranchTable[19] = {
    {"beq", 3, 2, kExprEq},   {"bne", 3, 3, kExprNe},     {"bge", 3, 6, kExprGe},   {"ble", 3, 7, kExprLe},
    {"bgt", 3, 4, kExprGt},   {"blt", 3, 5, kExprLt},     {"bmi", 3, 5, kExprLt},   {"bcs", 3, 9, kExprULt},
    {"bcc", 3, 10, kExprUGe},  {"bhi", 3, 8, kExprUGt},     {"bls", 3, 11, kExprULe},  {"bra", 3, 1, kExprNone},
    {"bsr", 3, 1, kExprNone}, {"dbra", 4, 2, kExprEq},    {"jmp", 3, 1, kExprNone}, {"jsr", 3, 1, kExprNone},
    {"rts", 3, 1, kExprNone}, {"bpl", 3, 12, kExprGe},    {nullptr, 0, 0, kExprNone},
};

// Rows are tried in table order and only the first `length` characters are compared, so a size
// suffix rides along: "bne.w" fails against "beq", matches "bne" and gets code 3 with kExprNe.
const M68kBranchRow *FindM68kBranch(const char *mnemonic)
{
    // A null mnemonic matches no row.
    if (!mnemonic)
        return nullptr;
    // The loop stops at the row whose prefix is null, so that row is never returned.
    for (const M68kBranchRow *row = kM68kBranchTable; row->prefix; ++row)
        if (strncmp(mnemonic, row->prefix, static_cast<size_t>(row->length)) == 0)
            return row;
    return nullptr;
}

namespace {

// Every spelling of a coprocessor condition has its own row, and several spellings share one kind.
// There is no end row: the range loop in FindM68kFloatBranch uses the array's size.
const M68kFloatBranchRow kM68kFloatBranches[] = {
    {"f", 0, kExprNone},   {"sf", 0, kExprNone},  {"t", 1, kExprNone},    {"st", 1, kExprNone},
    {"eq", 2, kExprEq},    {"ueq", 2, kExprEq},   {"seq", 2, kExprEq},    {"ngl", 2, kExprEq},
    {"ne", 2, kExprNe},    {"sne", 2, kExprNe},   {"ogl", 2, kExprNe},    {"gl", 2, kExprNe},
    {"gt", 2, kExprGt},    {"ogt", 2, kExprGt},   {"ugt", 2, kExprGt},    {"nle", 2, kExprGt},
    {"ge", 2, kExprGe},    {"oge", 2, kExprGe},   {"uge", 2, kExprGe},    {"nlt", 2, kExprGe},
    {"lt", 2, kExprLt},    {"olt", 2, kExprLt},   {"ult", 2, kExprLt},    {"nge", 2, kExprLt},
    {"le", 2, kExprLe},    {"ole", 2, kExprLe},   {"ule", 2, kExprLe},    {"ngt", 2, kExprLe},
    {"or", 2, kExprNone},  {"un", 2, kExprNone},  {"gle", 2, kExprNone},  {"ngle", 2, kExprNone},
};

} // namespace

// After the "fb" prefix the rest must equal a condition whole, not merely begin with it. For
// example, "fbogt" compares "ogt" and returns the row with code 2 and kExprGt.
const M68kFloatBranchRow *FindM68kFloatBranch(const char *mnemonic)
{
    if (!mnemonic || strncmp(mnemonic, "fb", 2) != 0)
        return nullptr;
    for (const M68kFloatBranchRow &row : kM68kFloatBranches)
        if (strcmp(mnemonic + 2, row.condition) == 0)
            return &row;
    return nullptr;
}
