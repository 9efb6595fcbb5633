// Translation table of the m68k processor: the mnemonics (with their size
// suffix) that become micro-instructions, with their translation class, operand
// size in bits, expression op and no-mask flag.
#include "processors/m68k/M68kTranslationTable.h"

#include <algorithm>
#include <cstring>

#include "ircore/ExprNodeKind.h"

// Rows are not kept in strict byte order: divu.w follows idiv.l, and negx and roxr/roxl come last
// with roxr before roxl. FindM68kTranslation therefore searches through SortedIndex rather than
// this array. Several branch mnemonics share a class, such as bcc and bge (102) or bhi and bgt
// (101). noMask is 1 only on the adda, lea, movea, movem.l and suba rows.
const M68kTranslationRow kM68kTranslationTable[kM68kTranslationRowCount] = {
    {"add.b", 90, 8, kExprAdd, 0},        {"add.l", 90, 32, kExprAdd, 0},        {"add.w", 90, 16, kExprAdd, 0},
    {"addi.b", 90, 8, kExprAdd, 0},       {"addi.l", 90, 32, kExprAdd, 0},       {"addi.w", 90, 16, kExprAdd, 0},
    {"adda.l", 91, 32, kExprAdd, 1},      {"adda.w", 91, 16, kExprAdd, 1},       {"addq.b", 65, 8, kExprAdd, 0},
    {"addq.l", 65, 32, kExprAdd, 0},      {"addq.w", 65, 16, kExprAdd, 0},       {"addx.b", 92, 8, kExprAdd, 0},
    {"addx.l", 92, 32, kExprAdd, 0},      {"addx.w", 92, 16, kExprAdd, 0},       {"and.b", 84, 8, kExprAnd, 0},
    {"and.l", 84, 32, kExprAnd, 0},       {"and.w", 84, 16, kExprAnd, 0},        {"andi.b", 84, 8, kExprAnd, 0},
    {"andi.l", 84, 32, kExprAnd, 0},      {"andi.w", 84, 16, kExprAnd, 0},       {"asl.l", 106, 32, kExprShl, 0},
    {"asl.w", 106, 16, kExprShl, 0},      {"asr.l", 105, 32, kExprSar, 0},       {"asr.w", 105, 16, kExprSar, 0},
    {"bcc", 102, 8, kExprCondGoto, 0},    {"bcc.s", 102, 8, kExprCondGoto, 0},   {"bcc.w", 102, 8, kExprCondGoto, 0},
    {"bclr.b", 110, 8, kExprAnd, 0},      {"bclr.l", 110, 32, kExprAnd, 0},      {"bclr.w", 110, 16, kExprAnd, 0},
    {"bcs", 103, 8, kExprCondGoto, 0},    {"bcs.s", 103, 8, kExprCondGoto, 0},   {"bcs.w", 103, 8, kExprCondGoto, 0},
    {"beq", 99, 8, kExprCondGoto, 0},     {"beq.s", 99, 8, kExprCondGoto, 0},    {"beq.w", 99, 8, kExprCondGoto, 0},
    {"bge", 102, 8, kExprCondGoto, 0},    {"bge.s", 102, 8, kExprCondGoto, 0},   {"bge.w", 102, 8, kExprCondGoto, 0},
    {"bgt", 101, 8, kExprCondGoto, 0},    {"bgt.s", 101, 8, kExprCondGoto, 0},   {"bgt.w", 101, 8, kExprCondGoto, 0},
    {"bhi", 101, 8, kExprCondGoto, 0},    {"bhi.s", 101, 8, kExprCondGoto, 0},   {"bhi.w", 101, 8, kExprCondGoto, 0},
    {"ble", 104, 8, kExprCondGoto, 0},    {"ble.s", 104, 8, kExprCondGoto, 0},   {"ble.w", 104, 8, kExprCondGoto, 0},
    {"bls", 104, 8, kExprCondGoto, 0},    {"bls.s", 104, 8, kExprCondGoto, 0},   {"bls.w", 104, 8, kExprCondGoto, 0},
    {"blt", 103, 8, kExprCondGoto, 0},    {"blt.s", 103, 8, kExprCondGoto, 0},   {"blt.w", 103, 8, kExprCondGoto, 0},
    {"bmi", 103, 8, kExprCondGoto, 0},    {"bmi.s", 103, 8, kExprCondGoto, 0},   {"bmi.w", 103, 8, kExprCondGoto, 0},
    {"bne", 100, 8, kExprCondGoto, 0},    {"bne.s", 100, 8, kExprCondGoto, 0},   {"bne.w", 100, 8, kExprCondGoto, 0},
    {"bpl", 102, 8, kExprCondGoto, 0},    {"bpl.s", 102, 8, kExprCondGoto, 0},   {"bpl.w", 102, 8, kExprCondGoto, 0},
    {"bra", 64, 32, kExprGoto, 0},        {"bra.s", 64, 32, kExprGoto, 0},       {"bra.w", 64, 32, kExprGoto, 0},
    {"bset.b", 109, 8, kExprOr, 0},       {"bset.l", 109, 32, kExprOr, 0},       {"bset.w", 109, 16, kExprOr, 0},
    {"bsr", 63, 8, kExprCall, 0},         {"bsr.s", 63, 8, kExprCall, 0},        {"bsr.w", 63, 8, kExprCall, 0},
    {"btst.b", 108, 8, kExprAnd, 0},      {"btst.l", 108, 32, kExprAnd, 0},      {"btst.w", 108, 16, kExprAnd, 0},
    {"clr.b", 30, 8, kExprAssign, 0},     {"clr.l", 30, 32, kExprAssign, 0},     {"clr.w", 30, 16, kExprAssign, 0},
    {"cmp.b", 80, 8, kExprCompare, 0},    {"cmp.l", 80, 32, kExprCompare, 0},    {"cmp.w", 80, 16, kExprCompare, 0},
    {"cmpa", 80, 32, kExprCompare, 0},    {"cmpa.l", 80, 32, kExprCompare, 0},   {"cmpa.w", 80, 16, kExprCompare, 0},
    {"cmpi.b", 80, 8, kExprCompare, 0},   {"cmpi.l", 80, 32, kExprCompare, 0},   {"cmpi.w", 80, 16, kExprCompare, 0},
    {"dbra", 67, 32, kExprCondGoto, 0},   {"div.l", 48, 32, kExprDiv, 0},        {"divu.l", 48, 32, kExprDiv, 0},
    {"idiv.l", 48, 32, kExprDiv, 0},      {"div.w", 73, 16, kExprDiv, 0},        {"divu.w", 73, 16, kExprDiv, 0},
    {"idiv.w", 73, 16, kExprDiv, 0},      {"eor.b", 82, 8, kExprXor, 0},         {"eor.l", 82, 32, kExprXor, 0},
    {"eor.w", 82, 16, kExprXor, 0},       {"eori.b", 82, 8, kExprXor, 0},        {"eori.l", 82, 32, kExprXor, 0},
    {"eori.w", 82, 16, kExprXor, 0},      {"ext.l", 41, 32, kExprAssign, 0},     {"ext.w", 41, 16, kExprAssign, 0},
    {"extb.l", 42, 32, kExprAssign, 0},   {"jmp", 64, 32, kExprGoto, 0},         {"jsr", 63, 8, kExprCall, 0},
    {"lea", 29, 32, kExprAssign, 1},      {"lea.l", 29, 32, kExprAssign, 1},     {"lea.w", 29, 16, kExprAssign, 1},
    {"link", 37, 32, kExprBlockOpen, 0},  {"link.l", 37, 32, kExprBlockOpen, 0}, {"link.w", 50, 16, kExprBlockOpen, 0},
    {"lsl.b", 106, 8, kExprShl, 0},       {"lsl.l", 106, 32, kExprShl, 0},       {"lsl.w", 106, 16, kExprShl, 0},
    {"lsr.b", 107, 8, kExprShr, 0},       {"lsr.l", 107, 32, kExprShr, 0},       {"lsr.w", 107, 16, kExprShr, 0},
    {"move.b", 21, 8, kExprAssign, 0},    {"move.l", 23, 32, kExprAssign, 0},    {"move.w", 25, 16, kExprAssign, 0},
    {"movea.l", 23, 32, kExprAssign, 1},  {"movea.w", 25, 16, kExprAssign, 1},   {"movem.l", 43, 32, kExprAssign, 1},
    {"moveq", 71, 32, kExprAssign, 0},    {"muls.l", 47, 32, kExprMul, 0},       {"mulu.l", 47, 32, kExprMul, 0},
    {"muls.w", 85, 16, kExprMul, 0},      {"mulu.w", 85, 16, kExprMul, 0},       {"neg.b", 32, 8, kExprNot, 0},
    {"neg.l", 32, 32, kExprNot, 0},       {"neg.w", 32, 16, kExprNot, 0},        {"nop", 55, 0, kExprAssign, 0},
    {"not.b", 34, 8, kExprLogicalNot, 0}, {"not.l", 34, 32, kExprLogicalNot, 0}, {"not.w", 34, 16, kExprLogicalNot, 0},
    {"or.b", 72, 8, kExprOr, 0},          {"or.l", 72, 32, kExprOr, 0},          {"or.w", 72, 16, kExprOr, 0},
    {"ori.b", 72, 8, kExprOr, 0},         {"ori.l", 72, 32, kExprOr, 0},         {"ori.w", 72, 16, kExprOr, 0},
    {"pea", 40, 32, kExprPush, 0},        {"pea.l", 40, 32, kExprPush, 0},       {"pea.w", 40, 16, kExprPush, 0},
    {"rtd", 59, 32, kExprReturn, 0},      {"rts", 59, 32, kExprReturn, 0},       {"sub.b", 77, 8, kExprSub, 0},
    {"sub.l", 77, 32, kExprSub, 0},       {"sub.w", 77, 16, kExprSub, 0},        {"subi.b", 77, 8, kExprSub, 0},
    {"subi.l", 77, 32, kExprSub, 0},      {"subi.w", 77, 16, kExprSub, 0},       {"suba.l", 77, 32, kExprSub, 1},
    {"suba.w", 77, 16, kExprSub, 1},      {"subq.b", 69, 8, kExprSub, 0},        {"subq.l", 69, 32, kExprSub, 0},
    {"subq.w", 69, 16, kExprSub, 0},      {"subx.b", 79, 8, kExprSub, 0},        {"subx.l", 79, 32, kExprSub, 0},
    {"subx.w", 79, 16, kExprSub, 0},      {"tst.b", 44, 8, kExprCompare, 0},     {"tst.l", 44, 32, kExprCompare, 0},
    {"tst.w", 44, 16, kExprCompare, 0},   {"unlk", 51, 32, kExprBlockClose, 0},
    // With the extend bit as an input: negate and rotate through it.
    {"negx.b", 33, 8, kExprSub, 0},       {"negx.l", 33, 32, kExprSub, 0},       {"negx.w", 33, 16, kExprSub, 0},
    {"roxr.l", 111, 32, kExprShr, 0},     {"roxl.l", 112, 32, kExprShl, 0},
};

namespace {

// Row indices sorted by mnemonic, for a binary search (the mnemonics are unique,
// so the first exact match is the only one).
struct SortedIndex {
    // A permutation of 0..kM68kTranslationRowCount-1, ordered so that the mnemonics of consecutive
    // entries rise under strcmp.
    int rows[kM68kTranslationRowCount];
    // Runs once, when the function-local static in FindM68kTranslation is first initialised, so
    // the first lookup pays for the sort.
    SortedIndex()
    {
        // Start from the identity permutation, then reorder indices rather than moving the table
        // rows, which keeps kM68kTranslationTable in its declared order.
        for (int i = 0; i < kM68kTranslationRowCount; ++i)
            rows[i] = i;
        // std::sort is not stable, so if two rows ever shared a mnemonic, which of them a lookup
        // returns would be unspecified.
        std::sort(rows, rows + kM68kTranslationRowCount, [](int a, int b) {
            // strcmp orders by byte value, and '.' sorts before letters, so "add.b" < "add.l" <
            // "add.w" < "adda.l" < "addi.b".
            return strcmp(kM68kTranslationTable[a].mnemonic, kM68kTranslationTable[b].mnemonic) < 0;
        });
    }
};

} // namespace

// The result points into the static table, so it stays valid for the whole program and must not be
// freed. Matching is case-sensitive, so "ADD.L" is not found.
const M68kTranslationRow *FindM68kTranslation(const char *mnemonic)
{
    // The guard keeps a null pointer away from strcmp.
    if (!mnemonic)
        return nullptr;
    // A function-local static is initialised once, on first use, and C++11 makes that
    // initialisation thread-safe.
    static const SortedIndex index;
    const int *end = index.rows + kM68kTranslationRowCount;
    // lower_bound uses a mixed comparator of (row index, key) and stops at the first row whose
    // mnemonic is not less than the key.
    const int *it = std::lower_bound(index.rows, end, mnemonic, [](int row, const char *m) {
        return strcmp(kM68kTranslationTable[row].mnemonic, m) < 0;
    });
    // lower_bound only gives an insertion point, so the exact compare is still needed. For "add"
    // it lands on "add.b", and the mismatch turns that into null. A key greater than every
    // mnemonic lands on end.
    if (it == end || strcmp(kM68kTranslationTable[*it].mnemonic, mnemonic) != 0)
        return nullptr;
    // The sorted slot holds a row index, which is turned back into a pointer to the table row.
    return &kM68kTranslationTable[*it];
}
