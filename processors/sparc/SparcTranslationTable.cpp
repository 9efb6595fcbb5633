// Text-keyed tables of the SPARC processor: the mnemonics it translates into
// micro-instructions and the integer branches it classifies. Both are sorted
// by mnemonic and searched by bisection.
#include "processors/sparc/SparcTranslationTable.h"

#include <cstring>

const SparcTranslationRow kSparcTranslationRows[] = {
    {"add", 2, 32},
    {"and", 7, 32},
    {"ba", 36, 0},
    {"bcc", 35, 0},
    {"bcs", 35, 0},
    {"be", 35, 0},
    {"bg", 35, 0},
    {"bge", 35, 0},
    {"bgu", 35, 0},
    {"bl", 35, 0},
    {"ble", 35, 0},
    {"bleu", 35, 0},
    {"blu", 35, 0},  // no such branch in the branch table: stays untranslated
    {"bne", 35, 0},
    {"call", 37, 32},
    {"cmp", 26, 32},
    {"dec", 3, 32},
    {"inc", 2, 32},
    {"jmpl", 36, 0},
    {"ld", 1, 32},
    {"ldb", 1, 8},
    {"ldh", 1, 16},
    {"ldsb", 1, 8},
    {"ldsh", 1, 16},
    {"ldub", 1, 8},
    {"lduh", 1, 16},
    {"mov", 1, 32},
    {"nop", 0, 0},
    {"not", 11, 32},
    {"or", 8, 32},
    {"restore", 44, 32},
    {"ret", 38, 32},
    {"save", 41, 32},
    {"sethi", 1, 32},
    {"sll", 14, 32},
    {"sra", 13, 32},
    {"srl", 15, 32},
    {"st", 1, 32},
    {"stb", 1, 8},
    {"sth", 1, 16},
    {"sub", 3, 32},
    {"subcc", 3, 32},
    {"tst", 26, 32},
    {"xor", 9, 32},
};
const int kSparcTranslationRowCount = sizeof kSparcTranslationRows / sizeof kSparcTranslationRows[0];

const SparcBranchRow kSparcBranchRows[] = {
    {"ba", 1, 0},
    {"bcc", 10, 31},
    {"bcs", 9, 30},
    {"be", 2, 27},
    {"bg", 4, 29},
    {"bge", 6, 31},
    {"bgu", 8, 29},
    {"bl", 5, 30},
    {"ble", 7, 32},
    {"bleu", 11, 32},
    {"bne", 3, 28},
};
const int kSparcBranchRowCount = sizeof kSparcBranchRows / sizeof kSparcBranchRows[0];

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
