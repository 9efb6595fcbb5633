// Control-flow classification of decoded PowerPC instructions and the
// cutting of their text into mnemonic and operands.
#include "processors/ppc/PPCClassifier.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One expected classification: the instruction's address, its 32-bit word, the exact text
// DecodeInsn must produce, the expected return value, the flags, and the target, which is 0
// wherever no direct target is expected.
struct Case {
    uint64_t address;
    uint32_t word;
    const char *text;
    bool answer;
    uint32_t flags;
    uint64_t target;
};

// Single-letter aliases keep each row of the table below on one line.
constexpr uint32_t J = kPPCFlagJump, C = kPPCFlagCall, R = kPPCFlagReturn,
                   Q = kPPCFlagConditional, D = kPPCFlagDirect, I = kPPCFlagIndirect;

// Rows that expect false also expect flags 0 and target 0, so an unclassified instruction carries
// nothing. The row at 0xFFFFFFFC shows that the next-instruction test wraps in 32 bits: 0xFFFFFFFC
// + 4 becomes 0, which equals the target of "bl 0", so that bl is not a call.
const Case kCases[] = {
    {0x1000, 0x4E800020, "blr ", true, R, 0},
    {0x1000, 0x48000010, "b 0x1010", true, J | D, 0x1010},
    {0x1000, 0x4182000C, "bc eq,0x100c", true, J | D | Q, 0x100c},
    {0x1000, 0x4186000C, "bc cr1,eq,0x100c", true, J | D | Q, 0x100c},
    // bdnz and bdz are conditional jumps: a counted loop keeps its back edge
    {0x1000, 0x4200FFF8, "bdnz 0xff8", true, J | D | Q, 0xff8},
    {0x1000, 0x42400010, "bdz 0x1010", true, J | D | Q, 0x1010},
    {0x1000, 0x4000FFF8, "bdnzc ge,0xff8", false, 0, 0},
    {0x2000, 0x48000011, "bl 0x2010", true, C | D, 0x2010},
    {0x2000, 0x48000103, "bla 0x100", true, C | D, 0x100},
    // bl and bcl 20,31 to the next instruction read the address: no call
    {0x2000, 0x48000005, "bl 0x2004", false, 0, 0},
    {0x100000C8, 0x429F0005, "bl 0x100000cc", false, 0, 0},
    {0xFFFFFFFC, 0x48000005, "bl 0", false, 0, 0},
    {0x1000, 0x4E800421, "blctr ", false, 0, 0},
    {0x1000, 0x4E800021, "bllr ", false, 0, 0},
    {0, 0x48000008, "b 8", true, J | D, 8},
    {0x1000, 0x4183000C, "bc so,0x100c", false, 0, 0},
    // a conditional return falls through when its condition fails
    {0x1000, 0x4D820020, "bclr eq", true, J | Q | I, 0},
    {0x1000, 0x4C800020, "bclr ge", true, J | Q | I, 0},
    // bctr and ba are jumps: through the count register, and absolute
    {0x1000, 0x4E800420, "bctr ", true, J | I, 0},
    {0x1000, 0x48000102, "ba 0x100", true, J | D, 0x100},
    {0x1000, 0x60000000, "nop", false, 0, 0},
    {0x1000, 0x00000000, "?", false, 0, 0},
};

// Each row runs through DecodeInsn, and the row's text is streamed into every failure message so
// the failing case can be identified.
TEST(PPCClassifier, ClassifiesEachCase)
{
    for (const Case &c : kCases) {
        PPCInsn insn;
        insn.address = c.address;
        // The word is split most significant byte first, so DecodeInsn is fed big-endian bytes.
        const uint8_t bytes[4] = {uint8_t(c.word >> 24), uint8_t(c.word >> 16),
                                  uint8_t(c.word >> 8), uint8_t(c.word)};
        EXPECT_EQ(PPCClassifier::DecodeInsn(insn, bytes, 4), c.answer) << c.text;
        EXPECT_STREQ(insn.text, c.text);
        // The length is 4 in every row, including the unknown "?" row and rows that are not
        // classified.
        EXPECT_EQ(insn.length, 4);
        EXPECT_EQ(insn.flags, c.flags) << c.text;
        EXPECT_EQ(insn.target, c.target) << c.text;
    }
}

// The condition here is in field cr7 and the target is relative: 0x1000 + 0x10 gives 0x1010.
TEST(PPCClassifier, GreaterOrEqualIsAConditionalJump)
{
    PPCInsn insn;
    insn.address = 0x1000;
    const uint8_t bytes[4] = {0x40, 0x9C, 0x00, 0x10};
    EXPECT_TRUE(PPCClassifier::DecodeInsn(insn, bytes, 4));
    EXPECT_STREQ(insn.text, "bc cr7,ge,0x1010");
    EXPECT_STREQ(insn.mnemonic, "bc");
    EXPECT_EQ(insn.flags, J | D | Q);
    EXPECT_EQ(insn.target, 0x1010u);
}

// The same PPCInsn is reused, so DecodeInsn must clear the target and flags left by the previous
// decode.
TEST(PPCClassifier, NoStaleTargetSurvives)
{
    PPCInsn insn;
    insn.address = 0x2000;
    const uint8_t call[4] = {0x48, 0x00, 0x00, 0x11};
    ASSERT_TRUE(PPCClassifier::DecodeInsn(insn, call, 4));
    ASSERT_EQ(insn.target, 0x2010u);
    // This word is not a branch, so the target 0x2010 from the bl above has to be reset to 0.
    const uint8_t add[4] = {0x7C, 0x63, 0x22, 0x14};
    EXPECT_FALSE(PPCClassifier::DecodeInsn(insn, add, 4));
    EXPECT_EQ(insn.target, 0u);
    EXPECT_EQ(insn.flags, 0u);

    // A target operand that does not parse: a jump, but no direct target.
    insn.target = 0x1234;
    // The text is written by hand, so SplitMnemonic runs before Classify each time. The operand
    // "cr7" fails ParseNumber, which leaves a plain jump with no direct flag and target 0.
    snprintf(insn.text, sizeof insn.text, "b cr7");
    insn.flags = 0;
    insn.SplitMnemonic();
    EXPECT_TRUE(PPCClassifier::Classify(insn));
    EXPECT_EQ(insn.flags, J);
    EXPECT_EQ(insn.target, 0u);
    // The condition still makes this a conditional jump, but the last operand is not a number, so
    // D is absent and the target 0x99 is cleared.
    snprintf(insn.text, sizeof insn.text, "bc eq,cr1");
    insn.flags = 0;
    insn.target = 0x99;
    insn.SplitMnemonic();
    EXPECT_TRUE(PPCClassifier::Classify(insn));
    EXPECT_EQ(insn.flags, J | Q);
    EXPECT_EQ(insn.target, 0u);
}

// With only three bytes there is no whole word, so decoding fails and leaves the text "?" and
// flags 0.
TEST(PPCClassifier, ShortInputIsUnknown)
{
    PPCInsn insn;
    const uint8_t bytes[3] = {0x48, 0x00, 0x00};
    EXPECT_FALSE(PPCClassifier::DecodeInsn(insn, bytes, 3));
    EXPECT_STREQ(insn.text, "?");
    EXPECT_EQ(insn.flags, 0u);
}

// ParseNumber accepts "0x" hex in any letter case, or plain decimal, up to 32 bits. It rejects a
// bare "0x", trailing characters, a sign, an empty string, a register name, and 0x1ffffffff, which
// needs more than 32 bits.
TEST(PPCClassifier, ParseTargetForms)
{
    struct {
        const char *text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"0x100c", true, 0x100c}, {"0xABCdef", true, 0xabcdef}, {"8", true, 8},
        {"0xfffffffc", true, 0xfffffffc}, {"0x1ffffffff", false, 0}, {"0x", false, 0},
        {"12a", false, 0}, {"-4", false, 0}, {"", false, 0}, {"cr7", false, 0},
    };
    for (const auto &c : cases) {
        uint64_t v = 0;
        // The value is compared only on success, because nothing is expected of it after a
        // failure.
        EXPECT_EQ(PPCClassifier::ParseNumber(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Text cutting, including the engine's own examples.
TEST(PPCInsnText, SplitsMnemonicAndOperands)
{
    // Operands that are not listed are null in the aggregate, and the loop below counts expected
    // operands up to the first null. The rows show several rules. Commas inside parentheses do not
    // split. Leading blanks are skipped. Empty operands ("a,,b") are dropped. A trailing blank
    // stays in the last operand ("fr3 ") but gives no operand after a bare mnemonic ("blr ").
    struct {
        const char *text;
        const char *mnemonic;
        const char *ops[4];
    } cases[] = {
        {"lwz r0,0x14(r1)", "lwz", {"r0", "0x14(r1)"}},
        {"lw t9,-32752(gp)", "lw", {"t9", "-32752(gp)"}},
        {"ret", "ret", {}},
        {"call f(a, b)", "call", {"f(a, b)"}},
        {"  \tnop", "nop", {}},
        {"blr ", "blr", {}},
        {"mtcrf 0x40, r3", "mtcrf", {"0x40", "r3"}},
        {"fadd fr1,fr2,fr3 ", "fadd", {"fr1", "fr2", "fr3 "}},
        {"x a,,b", "x", {"a", "b"}},
    };
    for (const auto &c : cases) {
        PPCInsn insn;
        snprintf(insn.text, sizeof insn.text, "%s", c.text);
        insn.SplitOperands();
        EXPECT_STREQ(insn.mnemonic, c.mnemonic) << c.text;
        int n = 0;
        while (n < 4 && c.ops[n])
            ++n;
        ASSERT_EQ(insn.OperandCount(), n) << c.text;
        for (int i = 0; i < n; ++i)
            EXPECT_STREQ(insn.operands[i], c.ops[i]) << c.text;
        // After the last operand the list is ended by a null pointer.
        EXPECT_EQ(insn.operands[n], nullptr);
    }
}

TEST(PPCInsnText, LongAndManyOperandTextsStayInTheBuffer)
{
    PPCInsn insn;
    // With no terminator anywhere, SplitOperands must stop inside the buffer. The mnemonic then
    // spans every byte but the last.
    memset(insn.text, 'a', sizeof insn.text);  // no NUL at all
    insn.SplitOperands();
    EXPECT_EQ(strlen(insn.mnemonic), sizeof insn.text - 1);
    EXPECT_EQ(insn.OperandCount(), 0);

    // Nine operands are capped at kMaxOperands. The first ones keep their order, so operands[5] is
    // "6".
    snprintf(insn.text, sizeof insn.text, "m 1,2,3,4,5,6,7,8,9");
    insn.SplitOperands();
    EXPECT_EQ(insn.OperandCount(), PPCInsn::kMaxOperands);
    EXPECT_STREQ(insn.operands[5], "6");

    // The parenthesis is never closed, so the comma after "c" is still inside it and the whole
    // rest stays one operand.
    snprintf(insn.text, sizeof insn.text, "m ((a,b),c");
    insn.SplitOperands();
    EXPECT_EQ(insn.OperandCount(), 1);
}

}  // namespace
