// Reading PowerPC operand texts, compare operands and rotate masks.
#include "processors/ppc/PPCOperand.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using K = PPCOperandKind;

// Each row's text is parsed at size 32; the loop below checks only the member of term that belongs
// to the expected kind.
TEST(PPCOperand, RegistersConstantsAndNames)
{
    struct {
        const char *text;
        K kind;
        int reg;
        int32_t value;
        const char *name;
    } cases[] = {
        {"r3", K::Register, 3, 0, ""},
        {" \tr31", K::Register, 31, 0, ""},
        {"lr", K::Register, 34, 0, ""},
        {"ctr", K::Register, 35, 0, ""},
        {"0x10", K::Constant, 0, 16, ""},
        {"-0x8000", K::Constant, 0, -32768, ""},
        {"-9", K::Constant, 0, -9, ""},
        {"0xffff0000", K::Constant, 0, int32_t(0xffff0000u), ""},
        {"0xFF", K::Constant, 0, 255, ""},
        {"cr7", K::Named, 0, 0, "cr7"},
        {"eq", K::Named, 0, 0, "eq"},
        {"fr1", K::Named, 0, 0, "fr1"},
        // an SPR name that starts with "r" keeps its whole name
        {"rtcu", K::Named, 0, 0, "rtcu"},
        {"r", K::Named, 0, 0, "r"},
        {"5x", K::Named, 0, 0, "5x"},
        {"-", K::Named, 0, 0, "-"},
        {"", K::Named, 0, 0, ""},
    };
    for (const auto &c : cases) {
        PPCOperand op = ParsePPCOperand(c.text, 32);
        EXPECT_EQ(op.kind, c.kind) << c.text;
        // Every kind echoes back the size passed in, even Named and Constant operands.
        EXPECT_EQ(op.size, 32);
        // Each kind fills a different member of term, so only the matching one is compared and the
        // row's other fields are never read.
        if (c.kind == K::Register) {
            EXPECT_EQ(op.term.reg, c.reg) << c.text;
        }
        if (c.kind == K::Constant) {
            EXPECT_EQ(op.term.value, c.value) << c.text;
        }
        if (c.kind == K::Named) {
            EXPECT_STREQ(op.term.name, c.name) << c.text;
        }
    }
}

TEST(PPCOperand, MemoryReferences)
{
    // A leading displacement followed by a parenthesized base yields Memory with the displacement
    // and the base parsed as an operand of its own.
    PPCOperand op = ParsePPCOperand("0x14(r1)", 32);
    ASSERT_EQ(op.kind, K::Memory);
    EXPECT_TRUE(op.hasDisplacement);
    EXPECT_EQ(op.displacement, 0x14);
    EXPECT_EQ(op.base.kind, K::Register);
    EXPECT_EQ(op.base.reg, 1);

    op = ParsePPCOperand("-0x20(r1)", 32);
    ASSERT_EQ(op.kind, K::Memory);
    EXPECT_EQ(op.displacement, -0x20);

    op = ParsePPCOperand("0(r4)", 32);  // no displacement
    ASSERT_EQ(op.kind, K::Memory);
    EXPECT_FALSE(op.hasDisplacement);
    EXPECT_EQ(op.displacement, 0);

    op = ParsePPCOperand("0x10(0)", 32);  // register 0 stands for the value 0
    ASSERT_EQ(op.kind, K::Memory);
    EXPECT_EQ(op.base.kind, K::Constant);
    EXPECT_EQ(op.base.value, 0);

    // Empty parentheses still give Memory, with a Named base whose name is empty, rather than
    // failing.
    op = ParsePPCOperand("()", 32);
    ASSERT_EQ(op.kind, K::Memory);
    EXPECT_EQ(op.base.kind, K::Named);
    EXPECT_STREQ(op.base.name, "");

    op = ParsePPCOperand("8(r3", 32);  // unclosed: the base runs to the end
    ASSERT_EQ(op.kind, K::Memory);
    EXPECT_EQ(op.base.reg, 3);

    op = ParsePPCOperand("8((r3))", 32);  // no nesting: the inside is a name
    ASSERT_EQ(op.kind, K::Memory);
    EXPECT_EQ(op.base.kind, K::Named);

    // The text before the parentheses is no number and there is a comma inside them, so the whole
    // text stays one Named operand instead of Memory.
    op = ParsePPCOperand("f(a, b)", 32);
    EXPECT_EQ(op.kind, K::Named);
}

TEST(PPCOperand, LongTextsAreCut)
{
    // 200 characters of 'x' are cut to the first 31 in the stored name.
    std::string longName(200, 'x');
    PPCOperand op = ParsePPCOperand(longName.c_str(), 32);
    EXPECT_EQ(op.kind, K::Named);
    EXPECT_EQ(std::string(op.term.name), std::string(31, 'x'));
    // An 'r' followed by 100 nines would overflow any integer register number.
    std::string digits = "r" + std::string(100, '9');
    op = ParsePPCOperand(digits.c_str(), 32);
    EXPECT_EQ(op.kind, K::Register);
    EXPECT_EQ(op.term.reg, 9999);  // saturates, never indexes past the table silently
}

// PPCCompareOperands reports the indexes of the two compared operands in insn.operands, past any
// leading field and wide flag.
TEST(PPCOperand, ComparesSkipTheFieldAndTheWideFlag)
{
    struct {
        const char *text;
        bool ok;
        const char *a;
        const char *b;
    } cases[] = {
        {"cmpi cr7,r3,0", true, "r3", "0"},
        {"cmpi r3,0", true, "r3", "0"},
        {"cmp cr7,1,r3,r4", true, "r3", "r4"},
        {"cmpi 1,r3,0", true, "r3", "0"},
        {"cmpli cr7,r3,-1", true, "r3", "-1"},
        {"cmp r0", false, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        PPCInsn insn;
        // Copies the case text into the fixed text buffer, cutting it at that buffer's size.
        snprintf(insn.text, sizeof insn.text, "%s", c.text);
        // Fills insn.operands, which the indexes a and b returned below point into.
        insn.SplitOperands();
        // Both indexes start at -1; they are read only when the call reports success.
        int a = -1, b = -1;
        // For cmp cr7,1,r3,r4 the indexes land on r3 and r4, past cr7 and the 1; cmp r0 has too
        // few operands and gives false.
        EXPECT_EQ(PPCCompareOperands(insn, &a, &b), c.ok) << c.text;
        if (c.ok) {
            EXPECT_STREQ(insn.operands[a], c.a) << c.text;
            EXPECT_STREQ(insn.operands[b], c.b) << c.text;
        }
    }
}

TEST(PPCOperand, RotateMasks)
{
    // Bits are numbered from the most significant, so (0,31) sets all 32 and (16,23) sets bits 15
    // down to 8 counted from the least significant, 0x0000ff00.
    EXPECT_EQ(PPCRotateMask(0, 31), 0xffffffffu);
    EXPECT_EQ(PPCRotateMask(0, 29), 0xfffffffcu);   // rlwinm rA,rS,2,0,29: shift left 2
    EXPECT_EQ(PPCRotateMask(27, 31), 0x0000001fu);  // rlwinm rA,rS,5,27,31: shift right 27
    EXPECT_EQ(PPCRotateMask(16, 31), 0x0000ffffu);  // clrlwi
    EXPECT_EQ(PPCRotateMask(16, 23), 0x0000ff00u);
    EXPECT_EQ(PPCRotateMask(31, 0), 0x80000001u);   // wraps around
    // A single bit: bit 5 from the top is 1<<26.
    EXPECT_EQ(PPCRotateMask(5, 5), 0x04000000u);
}

}  // namespace
