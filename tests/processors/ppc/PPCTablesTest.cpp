// The PowerPC processor's tables: translation, branch mnemonics,
// condition names and registers.
#include "processors/ppc/PPCBranchTable.h"
#include "processors/ppc/PPCConditionTable.h"
#include "processors/ppc/PPCRegisterTable.h"
#include "processors/ppc/PPCTranslationTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(PPCTables, TranslationTableRowsAndFirstMatch)
{
    std::set<std::string> unsignedRows;
    for (const PPCTranslationRow &row : kPPCTranslationTable) {
        ASSERT_NE(row.mnemonic, nullptr);
        if (row.isUnsigned)
            unsignedRows.insert(row.mnemonic);
        // Each row's mnemonic must be found by lookup, even the later duplicate "and", for which
        // lookup returns the earlier row.
        EXPECT_NE(FindPPCTranslation(row.mnemonic), nullptr) << row.mnemonic;
    }
    // The set must match exactly, so adding or removing an unsigned row means updating this list.
    EXPECT_EQ(unsignedRows, (std::set<std::string>{"lwz", "lhz", "lbz", "lwzx", "lhzx", "lbzx",
                                                   "ori", "divwu", "cmplw", "cmplwi"}));
    EXPECT_STREQ(kPPCTranslationTable[0].mnemonic, "lwz");
    EXPECT_STREQ(kPPCTranslationTable[kPPCTranslationRowCount - 1].mnemonic, "extsh");

    // The first "and" row wins over the later duplicate.
    const PPCTranslationRow *andRow = FindPPCTranslation("and");
    ASSERT_NE(andRow, nullptr);
    // The pointer difference gives the row index: lookup returns row 31, the first "and", not the
    // later duplicate.
    EXPECT_EQ(andRow - kPPCTranslationTable, 31);
    EXPECT_EQ(FindPPCTranslation("stwu")->op, 41);
    EXPECT_EQ(FindPPCTranslation("lbz")->size, 8);
    EXPECT_EQ(FindPPCTranslation("blr")->op, 38);
    EXPECT_EQ(FindPPCTranslation("bctr")->op, 36);
    EXPECT_EQ(FindPPCTranslation("nop")->op, 0);
    // Mnemonics absent from the table, the empty string and a null pointer all give null rather
    // than a row.
    EXPECT_EQ(FindPPCTranslation("fadd"), nullptr);
    EXPECT_EQ(FindPPCTranslation("ba"), nullptr);
    EXPECT_EQ(FindPPCTranslation(""), nullptr);
    EXPECT_EQ(FindPPCTranslation(nullptr), nullptr);
}

TEST(PPCTables, BranchAndConditionRows)
{
    // The branch table has 11 rows, with "beq" at row 0 and "b" at row 6.
    EXPECT_EQ(kPPCBranchTableSize, 11);
    EXPECT_EQ(FindPPCBranchRow("beq"), 0);
    EXPECT_EQ(FindPPCBranchRow("b"), 6);
    // The row index from FindPPCBranchRow is used directly as a table index, so these lookups must
    // succeed.
    EXPECT_EQ(kPPCBranchTable[FindPPCBranchRow("ba")].targetRule, PPCTargetRule::First);
    EXPECT_EQ(kPPCBranchTable[FindPPCBranchRow("bctr")].targetRule, PPCTargetRule::Register);
    EXPECT_EQ(kPPCBranchTable[FindPPCBranchRow("bdnz")].code, 3);
    EXPECT_EQ(kPPCBranchTable[FindPPCBranchRow("bdz")].code, 2);
    // An unknown mnemonic and a null name both give -1.
    EXPECT_EQ(FindPPCBranchRow("bdnzl"), -1);
    EXPECT_EQ(FindPPCBranchRow(nullptr), -1);

    // Each entry pairs a condition name with its expected code and compareKind; the codes run 2 to
    // 7 and the kinds 27 to 32 in the same order.
    struct {
        const char *name;
        int code;
        int kind;
    } conds[] = {{"eq", 2, 27}, {"ne", 3, 28}, {"gt", 4, 29}, {"lt", 5, 30}, {"ge", 6, 31}, {"le", 7, 32}};
    for (const auto &c : conds) {
        int row = FindPPCCondition(c.name);
        ASSERT_GE(row, 0) << c.name;
        EXPECT_EQ(kPPCConditionTable[row].code, c.code);
        EXPECT_EQ(kPPCConditionTable[row].compareKind, c.kind);
    }
    EXPECT_EQ(FindPPCCondition("so"), -1);
    EXPECT_EQ(FindPPCCondition("ns"), -1);
}

TEST(PPCTables, Registers)
{
    EXPECT_STREQ(kPPCRegisterTable[0].name, "r0");
    EXPECT_EQ(kPPCRegisterTable[1].flags, 1u);
    EXPECT_STREQ(kPPCRegisterTable[kPPCRegPC].name, "pc");
    EXPECT_EQ(kPPCRegisterTable[kPPCRegPC].flags, 4u);
    EXPECT_EQ(kPPCRegisterTable[kPPCRegFlags].flags, 16u);
    EXPECT_STREQ(kPPCRegisterTable[kPPCRegCTR].name, "ctr");
    // PPCFindRegister accepts a "%" prefix, maps "lr" to 34 and gives -1 for "r32".
    EXPECT_EQ(PPCFindRegister("%r5"), 5);
    EXPECT_EQ(PPCFindRegister("lr"), 34);
    EXPECT_EQ(PPCFindRegister("r32"), -1);
    // PPCRegisterNumber gives 12 for "12)" despite the trailing parenthesis, and 0 rather than -1
    // for the unknown "x".
    EXPECT_EQ(PPCRegisterNumber("ctr"), 35);
    EXPECT_EQ(PPCRegisterNumber("lr"), 34);
    EXPECT_EQ(PPCRegisterNumber("12)"), 12);
    EXPECT_EQ(PPCRegisterNumber("x"), 0);
}

}  // namespace
