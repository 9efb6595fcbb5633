// Text-keyed tables of the SPARC processor: the mnemonics it translates into
// micro-instructions and the integer branches it classifies. Both are sorted
// by mnemonic and searched by bisection.
#include "processors/sparc/SparcTranslationTable.h"

#include <cstring>

#include "ircore/ExprNodeKind.h"

const SparcTranslationRow kSparcTranslationRows[] = {
    {"add", kExprAdd, 32},
    {"addcc", kExprAdd, 32},
    {"addx", kExprAdd, 32},  // with the carry
    {"and", kExprAnd, 32},
    {"andcc", kExprAnd, 32},
    {"andn", kExprAnd, 32},    // with the complement of the second source
    {"andncc", kExprAnd, 32},
    {"ba", kExprGoto, 0},
    {"bcc", kExprCondGoto, 0},
    {"bcs", kExprCondGoto, 0},
    {"be", kExprCondGoto, 0},
    {"bg", kExprCondGoto, 0},
    {"bge", kExprCondGoto, 0},
    {"bgu", kExprCondGoto, 0},
    {"bl", kExprCondGoto, 0},
    {"ble", kExprCondGoto, 0},
    {"bleu", kExprCondGoto, 0},
    {"blu", kExprCondGoto, 0},  // no such branch in the branch table: stays untranslated
    {"bne", kExprCondGoto, 0},
    {"call", kExprCall, 32},
    {"cmp", kExprCompare, 32},
    {"dec", kExprSub, 32},
    {"inc", kExprAdd, 32},
    {"jmpl", kExprGoto, 0},
    {"ld", kExprAssign, 32},
    {"ldb", kExprAssign, 8},
    {"ldd", kExprAssign, 64},  // a register pair, or a double
    {"ldh", kExprAssign, 16},
    {"ldsb", kExprAssign, 8},
    {"ldsh", kExprAssign, 16},
    {"ldub", kExprAssign, 8},
    {"lduh", kExprAssign, 16},
    {"mov", kExprAssign, 32},
    {"nop", kExprNone, 0},
    {"not", kExprNot, 32},
    {"or", kExprOr, 32},
    {"orcc", kExprOr, 32},
    {"orn", kExprOr, 32},      // with the complement of the second source
    {"orncc", kExprOr, 32},
    {"restore", kExprBlockClose, 32},
    {"ret", kExprReturn, 32},
    {"save", kExprBlockOpen, 32},
    {"sdiv", kExprDiv, 32},  // the Y register's high word is taken as the sign
    {"sethi", kExprAssign, 32},
    {"sll", kExprShl2, 32},
    {"smul", kExprMul, 32},  // and its high word into %y (as umul)
    {"sra", kExprSar, 32},
    {"srl", kExprShr, 32},
    {"st", kExprAssign, 32},
    {"stb", kExprAssign, 8},
    {"std", kExprAssign, 64},  // a register pair, or a double
    {"sth", kExprAssign, 16},
    {"sub", kExprSub, 32},
    {"subcc", kExprSub, 32},
    {"subx", kExprSub, 32},  // with the carry
    {"tst", kExprCompare, 32},
    {"udiv", kExprDiv, 32},
    {"umul", kExprMul, 32},
    {"xnor", kExprXor, 32},    // with the complement of the second source
    {"xnorcc", kExprXor, 32},
    {"xor", kExprXor, 32},
    {"xorcc", kExprXor, 32},
};
const int kSparcTranslationRowCount = sizeof kSparcTranslationRows / sizeof kSparcTranslationRows[0];

const SparcBranchRow kSparcBranchRows[] = {
    {"ba", 1, kExprNone},
    {"bcc", 10, kExprUGe},
    {"bcs", 9, kExprULt},
    {"be", 2, kExprEq},
    {"bg", 4, kExprGt},
    {"bge", 6, kExprGe},
    {"bgu", 8, kExprUGt},
    {"bl", 5, kExprLt},
    {"ble", 7, kExprLe},
    {"bleu", 11, kExprULe},
    {"bne", 3, kExprNe},
};
const int kSparcBranchRowCount = sizeof kSparcBranchRows / sizeof kSparcBranchRows[0];

const SparcBranchRow kSparcFloatBranchRows[] = {
    {"fba", 1, kExprNone},
    {"fbe", 2, kExprEq},
    {"fbg", 4, kExprGt},
    {"fbge", 6, kExprGe},
    {"fbl", 5, kExprLt},
    {"fble", 7, kExprLe},
    {"fblg", 3, kExprNe},
    {"fbne", 3, kExprNe},
    {"fbo", 12, kExprNone},
    {"fbu", 12, kExprNone},
    {"fbue", 2, kExprEq},
    {"fbug", 4, kExprGt},
    {"fbuge", 6, kExprGe},
    {"fbul", 5, kExprLt},
    {"fbule", 7, kExprLe},
};
const int kSparcFloatBranchRowCount = sizeof kSparcFloatBranchRows / sizeof kSparcFloatBranchRows[0];

const SparcBranchRow kSparcRegisterBranchRows[] = {
    {"brgez", 2, kExprGe},
    {"brgz", 2, kExprGt},
    {"brlez", 2, kExprLe},
    {"brlz", 2, kExprLt},
    {"brnz", 2, kExprNe},
    {"brz", 2, kExprEq},
};
const int kSparcRegisterBranchRowCount = sizeof kSparcRegisterBranchRows / sizeof kSparcRegisterBranchRows[0];

namespace {

// Bisection over rows sorted by their `mnemonic` field.
template <typename Row>
const Row* FindSorted(const Row* rows, int count, const char* mnemonic)
{
    if (mnemonic == nullptr)
        return nullptr;
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int c = strcmp(rows[mid].mnemonic, mnemonic);
        if (c == 0)
            return &rows[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

}  // namespace

const SparcTranslationRow* SparcFindTranslation(const char* mnemonic)
{
    return FindSorted(kSparcTranslationRows, kSparcTranslationRowCount, mnemonic);
}

const SparcBranchRow* SparcFindBranch(const char* mnemonic)
{
    return FindSorted(kSparcBranchRows, kSparcBranchRowCount, mnemonic);
}

const SparcBranchRow* SparcFindFloatBranch(const char* mnemonic)
{
    return FindSorted(kSparcFloatBranchRows, kSparcFloatBranchRowCount, mnemonic);
}

const SparcBranchRow* SparcFindRegisterBranch(const char* mnemonic)
{
    return FindSorted(kSparcRegisterBranchRows, kSparcRegisterBranchRowCount, mnemonic);
}
