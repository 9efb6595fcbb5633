// Splitting of instruction texts into mnemonic and operands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "processors/Instruction.h"

namespace {

// One input text with the mnemonic and operand strings SplitOperands must produce; the operands
// are compared as whole strings, so kept blanks count.
struct SplitCase {
    const char *text;
    const char *mnemonic;
    std::vector<std::string> operands;
};

// Collects operand pointers in order and stops at the first null slot or at kMaxOperands, so the
// vector ends where the splitter's null terminator sits.
std::vector<std::string> Operands(const Instruction &insn)
{
    std::vector<std::string> out;
    for (int i = 0; i < Instruction::kMaxOperands && insn.operands[i]; ++i)
        out.push_back(insn.operands[i]);
    return out;
}

void SetText(Instruction &insn, const char *text)
{
    // strncpy pads with NULs up to the count, so a shorter text, like the second one at 69, leaves
    // no tail of an earlier longer text; the last byte is never written here.
    strncpy(insn.text, text, sizeof insn.text - 1);
}

TEST(InstructionTest, SplitOperandsCases)
{
    const SplitCase cases[] = {
        {"mov eax, [ebx+4]", "mov", {"eax", "[ebx+4]"}},
        {"lw t9,-32752(gp)", "lw", {"t9", "-32752(gp)"}},
        {"ret", "ret", {}},
        {"call f(a, b)", "call", {"f(a, b)"}},
        {"  \tnop", "nop", {}},
        {"", "", {}},
        {"add r1 , r2", "add", {"r1 ", "r2"}},          // trailing blanks kept
        {"op\ta,\tb", "op", {"a", "b"}},                 // tabs skipped before operands
        {"mov [a,b], c", "mov", {"[a", "b]", "c"}},      // brackets do not nest
        {"x ,,b", "x", {"b"}},                           // empty operands are not entered
        {"f a),b", "f", {"a)", "b"}},                    // a stray ")" does not go below 0
        {"g (a,(b,c)),d", "g", {"(a,(b,c))", "d"}},
        {"h a,b,c,d,e,f,g,h", "h", {"a", "b", "c", "d", "e", "f"}}, // at most six
        {"lea eax,", "lea", {"eax"}},
    };
    for (const SplitCase &c : cases) {
        Instruction insn;
        SetText(insn, c.text);
        insn.SplitOperands();
        // Even the empty text must yield a non-null, empty mnemonic, and ASSERT leaves the test at
        // the first case that breaks this.
        ASSERT_NE(insn.mnemonic, nullptr) << c.text;
        EXPECT_STREQ(insn.mnemonic, c.mnemonic) << c.text;
        EXPECT_EQ(Operands(insn), c.operands) << c.text;
        // The slot right after the last operand must be null, which is what Operands relies on to
        // stop.
        EXPECT_EQ(insn.operands[insn.OperandCount()], nullptr) << c.text;
    }
}

// SplitMnemonic answers the text after the mnemonic and its following blanks and tabs: "" for a
// bare mnemonic, "eax, 1" after "mov \t ".
TEST(InstructionTest, SplitMnemonicAnswersOperandText)
{
    Instruction insn;
    SetText(insn, "  \tnop");
    EXPECT_STREQ(insn.SplitMnemonic(), "");
    EXPECT_STREQ(insn.mnemonic, "nop");
    // The mnemonic points into buffer, not into text, and leading blanks are dropped, so it starts
    // at the buffer's first byte.
    EXPECT_EQ(insn.mnemonic, insn.buffer);

    SetText(insn, "mov \t eax, 1");
    EXPECT_STREQ(insn.SplitMnemonic(), "eax, 1");
    EXPECT_STREQ(insn.mnemonic, "mov");
}

// text is filled with 'a' and has no NUL at all, so the split can take at most kTextSize - 1
// characters and still end the mnemonic with a terminator inside the buffer.
TEST(InstructionTest, FullTextWithoutTerminatorStaysInBounds)
{
    Instruction insn;
    memset(insn.text, 'a', sizeof insn.text);
    insn.SplitOperands();
    EXPECT_EQ(strlen(insn.mnemonic), size_t(Instruction::kTextSize - 1));
    EXPECT_EQ(insn.operands[0], nullptr);

    // Mnemonic and two long operands with their NULs fill the buffer exactly.
    std::string text = "m " + std::string(60, 'a') + "," + std::string(64, 'b');
    // Checks the fixture arithmetic: 2 + 60 + 1 + 64 = 127 characters; after the split, "m" and
    // its NUL take 2 bytes, then 61 and 65, for 128 in all.
    ASSERT_EQ(text.size(), size_t(Instruction::kTextSize - 1));
    // Clears the earlier 'a' fill so that the byte after the 127 copied characters is a
    // terminator.
    memset(insn.text, 0, sizeof insn.text);
    memcpy(insn.text, text.data(), text.size());
    insn.SplitOperands();
    EXPECT_STREQ(insn.mnemonic, "m");
    ASSERT_EQ(insn.OperandCount(), 2);
    EXPECT_EQ(std::string(insn.operands[0]), std::string(60, 'a'));
    EXPECT_EQ(std::string(insn.operands[1]), std::string(64, 'b'));
}

TEST(InstructionTest, CopiesPointIntoTheirOwnBuffer)
{
    Instruction a;
    SetText(a, "add r1, r2");
    a.SplitOperands();
    // The copy must re-point mnemonic and every operand into its own buffer; pointers left aimed
    // at a's buffer would fail the range check at 102.
    Instruction b = a;
    EXPECT_EQ(b.mnemonic, b.buffer);
    EXPECT_STREQ(b.operands[1], "r2");
    EXPECT_TRUE(b.operands[1] >= b.buffer && b.operands[1] < b.buffer + Instruction::kTextSize);
    // Clear resets mnemonic to null, length to 0 and the text to empty.
    b.Clear();
    EXPECT_EQ(b.mnemonic, nullptr);
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.text[0], 0);
}

} // namespace
