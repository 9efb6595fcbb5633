// Operand texts of decoded SPARC instructions read as registers, constants,
// address computations and memory references.
#include <gtest/gtest.h>

#include <string>

#include "processors/sparc/SparcInsn.h"
#include "processors/sparc/SparcOperand.h"

namespace {

// A compact picture of a parsed operand: "[r30 - c20]", "r8", "c-96", "n(%y)".
std::string Describe(const SparcTerm& t)
{
    switch (t.kind) {
    case SparcTerm::Register: return "r" + std::to_string(t.reg);
    case SparcTerm::Constant: return "c" + std::to_string(t.value);
    default: return "n(" + std::string(t.name, (size_t)t.nameLength) + ")";
    }
}

std::string Describe(const char* text)
{
    SparcOperand o;
    if (!SparcParseOperand(text, o))
        return "none";
    std::string s = Describe(o.base);
    if (o.op != 0)
        s += std::string(" ") + o.op + " " + Describe(o.offset);
    return o.memory ? "[" + s + "]" : s;
}

TEST(SparcOperand, ReadsTheDecoderForms)
{
    struct {
        const char* text;
        const char* picture;
    } const cases[] = {
        {"%o0", "r8"},
        {"%sp", "r14"},
        {"%fp", "r30"},
        {"%i7", "r31"},
        {"%g0", "c0"},
        {"-96", "c-96"},
        {"4095", "c4095"},
        {"0x0001000c", "c65548"},
        {"[%fp - 20]", "[r30 - c20]"},
        {"[%sp + 64]", "[r14 + c64]"},
        {"[%o0 + %g3]", "[r8 + r3]"},
        {"[%g1]", "[r1]"},
        {"[%g0 + 12]", "[c0 + c12]"},
        {"%i7 + 8", "r31 + c8"},
        {"  %g1 + %g0 ", "r1 + c0"},
        {"%y", "n(%y)"},
        {"%hi(0x10000)", "n(%hi(0x10000))"},
        {"%psr", "n(%psr)"},
        {"[]", "[n()]"},
        {"", "n()"},
        {"0x", "n(0x)"},
        {"12abc", "n(12abc)"},
        {"0x12345678901234567", "n(0x12345678901234567)"},
        {"%", "n(%)"},
        {"[%fp", "n([%fp)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(c.text), c.picture) << c.text;
    EXPECT_EQ(Describe(nullptr), "none");
}

// The load and store of the same slot read alike; "or N, rd" gets %g0 as
// its first source, so the translator moves N instead of or-ing rd into it.
TEST(SparcOperand, ArithmeticOperandsFillInG0)
{
    const uint8_t words[][4] = {
        {0x92, 0x10, 0x20, 0x06},  // or 6, %o1
        {0x90, 0x10, 0x00, 0x09},  // or %g0, %o1, %o0
        {0x9D, 0xE3, 0xBF, 0xA0},  // save %sp, -96, %sp
        {0x90, 0x00, 0x3D, 0xA2},  // add -606, %o0
    };
    const char* expected[][3] = {{"%g0", "6", "%o1"}, {"%g0", "%o1", "%o0"}, {"%sp", "-96", "%sp"}, {"%g0", "-606", "%o0"}};
    for (size_t i = 0; i < sizeof words / sizeof words[0]; i++) {
        SparcInsn insn;
        SparcDecodeInsn(words[i], 4, 0, insn);
        const char *a = nullptr, *b = nullptr, *d = nullptr;
        ASSERT_TRUE(SparcArithmeticOperands(insn, a, b, d)) << insn.text;
        EXPECT_STREQ(a, expected[i][0]) << insn.text;
        EXPECT_STREQ(b, expected[i][1]) << insn.text;
        EXPECT_STREQ(d, expected[i][2]) << insn.text;
    }

    SparcInsn ld, st, nop;
    const uint8_t ldWord[] = {0xD0, 0x07, 0xBF, 0xEC};  // ld [%fp - 20], %o0
    const uint8_t stWord[] = {0xD0, 0x27, 0xBF, 0xEC};  // st %o0, [%fp - 20]
    const uint8_t nopWord[] = {0x01, 0x00, 0x00, 0x00};
    SparcDecodeInsn(ldWord, 4, 0, ld);
    SparcDecodeInsn(stWord, 4, 0, st);
    SparcDecodeInsn(nopWord, 4, 0, nop);
    EXPECT_EQ(Describe(ld.Operand(0)), "[r30 - c20]");
    EXPECT_EQ(Describe(ld.Operand(1)), "r8");
    EXPECT_EQ(Describe(st.Operand(0)), "r8");
    EXPECT_EQ(Describe(st.Operand(1)), "[r30 - c20]");
    const char *a, *b, *d;
    EXPECT_FALSE(SparcArithmeticOperands(ld, a, b, d));  // "[..]" is no immediate
    EXPECT_FALSE(SparcArithmeticOperands(nop, a, b, d));
}

}  // namespace
