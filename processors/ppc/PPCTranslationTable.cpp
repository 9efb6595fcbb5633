// The PowerPC translation table. Rows are searched in order and the first
// exact match wins, so the later duplicates ("and", "or", "ori", "xor",
// "not", "neg") are never reached; they are kept so that the table reads
// as one list per group.
#include "processors/ppc/PPCTranslationTable.h"

#include <string_view>
#include <unordered_map>

// The array length is kPPCTranslationRowCount, so more rows than the count do not compile until it
// is raised; row order decides which duplicate FindPPCTranslation returns.
const PPCTranslationRow kPPCTranslationTable[kPPCTranslationRowCount] = {
    {"lwz", kExprAssign, 32, 1},
    {"lhz", kExprAssign, 16, 1},
    {"lbz", kExprAssign, 8, 1},
    {"lwzx", kExprAssign, 32, 1},
    {"lhzx", kExprAssign, 16, 1},
    {"lbzx", kExprAssign, 8, 1},
    {"lis", kExprAssign, 32, 0},
    {"li", kExprAssign, 32, 0},
    {"mr", kExprAssign, 32, 0},
    {"mfspr", kExprAssign, 32, 0},
    {"mtspr", kExprAssign, 32, 0},
    {"stb", kExprAssign, 8, 0},
    {"sth", kExprAssign, 16, 0},
    {"stw", kExprAssign, 32, 0},
    {"stbx", kExprAssign, 8, 0},
    {"sthx", kExprAssign, 16, 0},
    {"stx", kExprAssign, 32, 0},
    {"stwu", kExprBlockOpen, 32, 0},
    {"add", kExprAdd, 32, 0},
    {"addi", kExprAdd, 32, 0},
    {"addis", kExprAdd, 32, 0},
    {"addic", kExprAdd, 32, 0},
    {"add.", kExprAdd, 32, 0},
    {"addi.", kExprAdd, 32, 0},
    {"and.", kExprAnd, 32, 0},
    {"andi.", kExprAnd, 32, 0},
    {"or.", kExprOr, 32, 0},
    {"ori.", kExprOr, 32, 0},
    {"xor.", kExprXor, 32, 0},
    {"not.", kExprNot, 32, 0},
    {"neg.", kExprNot, 32, 0},
    {"and", kExprAnd, 32, 0},
    {"andi", kExprAnd, 32, 0},
    {"or", kExprOr, 32, 0},
    {"ori", kExprOr, 32, 1},
    {"xor", kExprXor, 32, 0},
    {"not", kExprNot, 32, 0},
    {"neg", kExprNot, 32, 0},
    {"subf", kExprSub, 32, 0},
    {"mullw", kExprMul, 32, 0},
    {"mulli", kExprMul, 32, 0},
    {"divw", kExprDiv, 32, 0},
    {"divwu", kExprDiv, 32, 1},
    {"and", kExprAnd, 32, 0},
    {"or", kExprOr, 32, 0},
    {"ori", kExprOr, 32, 1},
    {"xor", kExprXor, 32, 0},
    {"not", kExprNot, 32, 0},
    {"neg", kExprNot, 32, 0},
    {"cmpw", kExprCompare, 32, 0},
    {"cmplw", kExprCompare, 32, 1},
    {"cmpl", kExprCompare, 32, 0},
    {"cmpwi", kExprCompare, 32, 0},
    {"cmpi", kExprCompare, 32, 0},
    {"cmpli", kExprCompare, 32, 0},
    {"cmplwi", kExprCompare, 32, 1},
    {"cmp", kExprCompare, 32, 0},
    {"bc", kExprCondGoto, 0, 0},
    {"beq", kExprCondGoto, 0, 0},
    {"bne", kExprCondGoto, 0, 0},
    {"bge", kExprCondGoto, 0, 0},
    {"ble", kExprCondGoto, 0, 0},
    {"bgt", kExprCondGoto, 0, 0},
    {"blt", kExprCondGoto, 0, 0},
    {"bl", kExprCall, 32, 0},
    {"blr", kExprReturn, 32, 0},
    {"bctr", kExprGoto, 32, 0},
    {"b", kExprGoto, 0, 0},
    {"crclr", kExprNone, 0, 0},
    {"nop", kExprNone, 0, 0},
    {"srw", kExprShr, 32, 0},
    {"slw", kExprShl2, 32, 0},
    {"rlwinm", kExprShl2, 32, 0},
    {"sraw", kExprSar, 32, 0},
    {"srawi", kExprSar, 32, 0},
    {"lmw", kExprAssign, 32, 0},
    {"lm", kExprAssign, 32, 0},
    {"stmw", kExprAssign, 32, 0},
    {"stm", kExprAssign, 32, 0},
    {"lwzu", kExprAssign, 32, 0},
    {"extsb", kExprAssign, 8, 0},
    {"extsh", kExprAssign, 16, 0},
};

// These rows are indexed after the main table, so a name listed in both would resolve to the main
// row; none of these names appears there.
const PPCTranslationRow kPPCFurtherForms[kPPCFurtherFormCount] = {
    {"lha", kExprAssign, 16, 0},
    {"lhax", kExprAssign, 16, 0},
    {"lhau", kExprAssign, 16, 0},
    {"lhaux", kExprAssign, 16, 0},
    {"lbzu", kExprAssign, 8, 1},
    {"lhzu", kExprAssign, 16, 1},
    {"lwzux", kExprAssign, 32, 1},
    {"lbzux", kExprAssign, 8, 1},
    {"lhzux", kExprAssign, 16, 1},
    {"stwx", kExprAssign, 32, 0},
    {"stbu", kExprAssign, 8, 0},
    {"sthu", kExprAssign, 16, 0},
    {"stwux", kExprAssign, 32, 0},
    {"stbux", kExprAssign, 8, 0},
    {"sthux", kExprAssign, 16, 0},
    {"xori", kExprXor, 32, 1},
    {"xoris", kExprXor, 32, 1},
    {"oris", kExprOr, 32, 1},
    {"andis.", kExprAnd, 32, 1},
    {"mr.", kExprAssign, 32, 0},
    {"subfic", kExprSub, 32, 0},
    {"blctr", kExprCall, 32, 0},
    {"rlwimi", kExprShl2, 32, 0},
};

const PPCTranslationRow *FindPPCTranslation(const char *mnemonic)
{
    // Index by mnemonic, keeping the first row of each; the main table
    // comes first.
    static const std::unordered_map<std::string_view, const PPCTranslationRow *> index = [] {
        // Keys are views of the rows' string literals, which live as long as the program, so the
        // map holds no dangling names.
        std::unordered_map<std::string_view, const PPCTranslationRow *> map;
        // emplace leaves an existing key untouched, which keeps the first row of each mnemonic:
        // "ori" maps to row 34 of the main table, and its later rows never enter the map.
        for (const PPCTranslationRow &row : kPPCTranslationTable)
            map.emplace(row.mnemonic, &row);
        for (const PPCTranslationRow &row : kPPCFurtherForms)
            map.emplace(row.mnemonic, &row);
        return map;
    }();
    // The index is built once, on the first call, even when that call passes null; a null mnemonic
    // then returns nullptr without a string_view being made from it.
    if (!mnemonic)
        return nullptr;
    // The pointer becomes a string_view of the text up to its NUL, so the whole text must equal a
    // key: "add " with a trailing blank finds nothing.
    auto it = index.find(mnemonic);
    // A hit points into one of the two static tables and stays valid for the life of the program.
    return it == index.end() ? nullptr : it->second;
}
