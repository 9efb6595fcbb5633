// Classification of decoded SPARC instructions (returns, calls, branches,
// indirect transfers), operand splitting, the processor's text-keyed tables,
// and robustness of the decoder on arbitrary words.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "processors/sparc/SparcDecodeInstr.h"
#include "processors/sparc/SparcInsn.h"
#include "processors/sparc/SparcOperand.h"
#include "processors/sparc/SparcRegisterTable.h"
#include "processors/sparc/SparcTranslationTable.h"

namespace {

// Decodes `word` followed by a nop delay slot at `address`.
SparcInsn Decode(uint32_t word, uint64_t address, bool* answer = nullptr)
{
    // The word is laid out big-endian and followed by 0x01000000, the nop, so a delayed transfer
    // finds a delay word; RecordsDelaySlotAndAnnulBit reads that word back as `delayWord`.
    const uint8_t bytes[8] = {(uint8_t)(word >> 24), (uint8_t)(word >> 16), (uint8_t)(word >> 8), (uint8_t)word,
                              0x01, 0x00, 0x00, 0x00};
    SparcInsn insn;
    // The result is passed out through `answer` only when the caller asks for it;
    // ClassifiesReturnsCallsAndBranches compares it with the expected flags.
    bool matched = SparcDecodeInsn(bytes, sizeof bytes, address, insn);
    if (answer != nullptr)
        *answer = matched;
    return insn;
}

// One expected decoding: the text the decoder must write, the flag bits it must set, and the
// length it must report. The length is 8 when a delay slot is counted, and 4 for an annulled
// unconditional branch or an unclassified word.
struct ClassCase {
    uint32_t word;
    const char* text;
    uint32_t flags;
    uint16_t length;
    // When the direct flag is clear, the decoder must leave `target` at 0, whatever this field
    // holds.
    uint64_t target;  // checked when the direct flag is set
};

// Base address for every case, so targets are A plus the displacement times 4. For example,
// 0x40000010 has disp30 = 0x10, so the target is A + 64 = 0x10040. 0x7FFFFFFF has disp30 all ones,
// which is -1, so the target is A - 4.
constexpr uint64_t A = 0x10000;

// clang-format off
const ClassCase kClassCases[] = {
    // returns
    {0x81C7E008, "jmpl %i7 + 8, %g0",    0x4,     8, 0},   // ret
    {0x81C3E008, "jmpl %o7 + 8, %g0",    0x4,     8, 0},   // retl returns like ret
    {0x81C3E00C, "jmpl %o7 + 12, %g0",   0x4,     8, 0},   // past a struct call's unimp word
    {0x81C7E00C, "jmpl %i7 + 12, %g0",   0x4,     8, 0},
    {0x81CFE008, "rett [%i7 + 8]",       0x4,     8, 0},
    // calls
    {0x40000010, "call 0x00010040",      0x40002, 8, A + 64},
    {0x7FFFFFFF, "call 0x0000fffc",      0x40002, 8, A - 4},
    {0x9FC60000, "jmpl %i0 + %g0, %o7",  0x20002, 8, 0},   // call through a register
    {0x9FC06010, "jmpl %g1 + 16, %o7",   0x20002, 8, 0},
    {0x83C06004, "jmpl %g1 + 4, %g1",    0x20002, 8, 0},   // links into another register
    // branches
    {0x12800003, "bne 0x0001000c",       0x40009, 8, A + 12},
    {0x32800003, "bne 0x0001000c",       0x40009, 8, A + 12},
    {0x10BFFFFF, "ba 0x0000fffc",        0x40001, 8, A - 4},
    {0x02800002, "be 0x00010008",        0x40009, 8, A + 8},
    {0x14800002, "bg 0x00010008",        0x40009, 8, A + 8},
    {0x06800002, "bl 0x00010008",        0x40009, 8, A + 8},
    {0x18800002, "bgu 0x00010008",       0x40009, 8, A + 8},
    {0x1A800002, "bcc 0x00010008",       0x40009, 8, A + 8},
    {0x0A800002, "bcs 0x00010008",       0x40009, 8, A + 8},
    {0x16800002, "bge 0x00010008",       0x40009, 8, A + 8},
    {0x04800002, "ble 0x00010008",       0x40009, 8, A + 8},
    {0x08800002, "bleu 0x00010008",      0x40009, 8, A + 8},
    {0x81C04000, "jmpl %g1 + %g0, %g0",  0x20001, 8, 0},   // jump through a register (switch)
    {0x81C06004, "jmpl %g1 + 4, %g0",    0x20001, 8, 0},
    {0x30800002, "ba 0x00010008",        0x40001, 4, A + 8},   // ba,a: no slot
    {0x32800002, "bne 0x00010008",       0x40009, 8, A + 8},   // bne,a
    {0x09800002, "fbl 0x00010008",       0x40009, 8, A + 8},
    {0x1D800002, "fbule 0x00010008",     0x40009, 8, A + 8},
    {0x11800002, "fba 0x00010008",       0x40001, 8, A + 8},
    {0x31800002, "fba 0x00010008",       0x40001, 4, A + 8},   // fba,a
    {0x0F800002, "fbu 0x00010008",       0x40009, 8, A + 8},
    // V9 branches: the destination is the last operand
    {0x10680000, "ba %xcc, 0x00010000",  0x40001, 8, A},       // b %xcc, .
    {0x12480002, "bne %icc, 0x00010008", 0x40009, 8, A + 8},
    {0x30480002, "ba %icc, 0x00010008",  0x40001, 4, A + 8},   // ba,a
    {0x13600002, "fbe %fcc2, 0x00010008", 0x40009, 8, A + 8},
    {0x02C20002, "brz %o0, 0x00010008",  0x40009, 8, A + 8},
    {0x0EF63FFE, "brgez %i0, 0x0000fff8", 0x40009, 8, A - 8},
    {0x00500005, "!unimplemented, op2 = 1", 0,    4, 0},
    // not classified
    {0x00800002, "bn 0x00010008",        0,       4, 0},
    {0x0C800002, "bneg 0x00010008",      0,       4, 0},
    {0x1E800002, "bvc 0x00010008",       0,       4, 0},
    {0x01800002, "fbn 0x00010008",       0,       4, 0},
    {0x11C00002, "cba 0x00010008",       0,       4, 0},
    {0x9DE3BFA0, "save %sp, -96, %sp",   0,       4, 0},
    {0x81E80000, "restore %g0, %g0, %g0", 0,      4, 0},
    {0x01000000, "nop",                  0,       4, 0},
    {0x91D02010, "ta 16",                0,       4, 0},
};
// clang-format on

TEST(SparcInsn, ClassifiesReturnsCallsAndBranches)
{
    // Every case is decoded at A with the nop slot behind it. SCOPED_TRACE labels each failure
    // with the expected text.
    for (const ClassCase& c : kClassCases) {
        bool answer = false;
        SparcInsn insn = Decode(c.word, A, &answer);
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(insn.text, c.text);
        EXPECT_EQ(insn.flags, c.flags);
        EXPECT_EQ(insn.length, c.length);
        // The decoder returns true exactly for the classified words. A word with flags 0, such as
        // "bn" or the unimplemented op2 = 1 form, must return false even though it was still
        // decoded to text.
        EXPECT_EQ(answer, c.flags != 0);
        // Targets are only checked for direct transfers. Indirect ones such as "jmpl %g1 + 4, %o7"
        // must report 0.
        EXPECT_EQ(insn.target, (c.flags & kSparcFlagDirect) ? c.target : 0u);
    }
}

TEST(SparcInsn, RecordsDelaySlotAndAnnulBit)
{
    // A plain bne has a slot but no annul. The slot word is the nop that Decode appended.
    SparcInsn bne = Decode(0x12800003, A);
    EXPECT_TRUE(bne.delayed);
    EXPECT_FALSE(bne.annul);
    EXPECT_TRUE(bne.hasDelayWord);
    EXPECT_EQ(bne.delayWord, 0x01000000u);
    EXPECT_TRUE(Decode(0x32800003, A).annul);
    EXPECT_TRUE(Decode(0x40000010, A).delayed);
    EXPECT_TRUE(Decode(0x9FC60000, A).delayed);
    EXPECT_TRUE(Decode(0x81CFE008, A).delayed);  // rett
    EXPECT_TRUE(Decode(0x09800002, A).delayed);  // fbl
    // bn is unclassified in kClassCases (flags 0), yet it is still marked as having a delay slot.
    EXPECT_TRUE(Decode(0x00800002, A).delayed);  // bn
    EXPECT_FALSE(Decode(0x9DE3BFA0, A).delayed);
    // op = 0 with op2 = 4 is sethi. Being in the branch format alone must not make an instruction
    // delayed.
    EXPECT_FALSE(Decode(0x01000001, A).delayed); // sethi, same format as the branches
    EXPECT_FALSE(Decode(0x1000000C, A).annul);   // ba without annul
    // Bit 29 is the annul bit only in branches. In sethi it belongs to rd, so it must not be read
    // as annul.
    EXPECT_FALSE(Decode(0x3D3FFFFF, A).annul);   // sethi with bit 29 set is no branch

    const uint8_t four[4] = {0x12, 0x80, 0x00, 0x03};
    SparcInsn insn;
    // With only four bytes the branch still decodes, but there is no delay word to record.
    EXPECT_TRUE(SparcDecodeInsn(four, sizeof four, A, insn));
    EXPECT_FALSE(insn.hasDelayWord);
    // The length counts the delay slot even when its bytes are absent.
    EXPECT_EQ(insn.length, 8);
}

TEST(SparcInsn, ShortInputIsNotDecoded)
{
    const uint8_t bytes[3] = {0x81, 0xC7, 0xE0};
    // Sizes 0 to 3 are all shorter than one word. Each attempt must leave the placeholder state:
    // "?" text, length 4, no flags and not decoded.
    for (size_t size = 0; size <= sizeof bytes; size++) {
        SparcInsn insn;
        EXPECT_FALSE(SparcDecodeInsn(bytes, size, A, insn));
        EXPECT_FALSE(insn.decoded);
        EXPECT_STREQ(insn.text, "?");
        EXPECT_STREQ(insn.Mnemonic(), "?");
        EXPECT_EQ(insn.length, 4);
        EXPECT_EQ(insn.flags, 0u);
    }
    SparcInsn insn;
    // A null buffer is rejected even when the stated size would be large enough.
    EXPECT_FALSE(SparcDecodeInsn(nullptr, 8, A, insn));
}

TEST(SparcInsn, SplitsMnemonicAndOperands)
{
    SparcInsn ld = Decode(0xD007BFEC, 0);
    EXPECT_STREQ(ld.Mnemonic(), "ld");
    ASSERT_EQ(ld.operandCount, 2);
    EXPECT_STREQ(ld.Operand(0), "[%fp - 20]");
    EXPECT_STREQ(ld.Operand(1), "%o0");
    // Out-of-range indexes, both past the count and negative, give nullptr rather than reading
    // past the operand list.
    EXPECT_EQ(ld.Operand(2), nullptr);
    EXPECT_EQ(ld.Operand(-1), nullptr);

    SparcInsn copy = Decode(0x9DE3BFA0, 0);
    SparcInsn save = copy;  // operands are offsets, so a copy stays valid
    // Zeroing the original would expose any pointer the copy had kept into it; the copy must still
    // read its own text.
    memset(&copy, 0, sizeof copy);
    ASSERT_EQ(save.operandCount, 3);
    EXPECT_STREQ(save.Operand(0), "%sp");
    EXPECT_STREQ(save.Operand(1), "-96");
    EXPECT_STREQ(save.Operand(2), "%sp");

    SparcInsn nop = Decode(0x01000000, 0);
    EXPECT_STREQ(nop.Mnemonic(), "nop");
    EXPECT_EQ(nop.operandCount, 0);

    SparcInsn text{};
    // Leading blanks and tabs are skipped. Commas inside parentheses do not split, so "f(a, b)"
    // stays one operand. An unclosed "(" keeps the rest of the line, inner commas included, as the
    // last operand.
    strcpy(text.text, "  \tcall f(a, b), (x,y , z");
    SparcSplitOperands(text);
    EXPECT_STREQ(text.Mnemonic(), "call");
    ASSERT_EQ(text.operandCount, 2);
    EXPECT_STREQ(text.Operand(0), "f(a, b)");
    EXPECT_STREQ(text.Operand(1), "(x,y , z");

    SparcInsn many{};
    strcpy(many.text, "op a,b,,c,d,e,f,g ");
    SparcSplitOperands(many);
    ASSERT_EQ(many.operandCount, 6);  // the empty operand is dropped, the seventh is beyond the list
    EXPECT_STREQ(many.Operand(2), "c");
    EXPECT_STREQ(many.Operand(5), "f");

    SparcInsn full{};
    // The splitter must stop at the end of the buffer. With no NUL, the last byte ends up as the
    // terminator, so the mnemonic is kTextSize - 1 characters long and no blank leaves room for
    // operands.
    memset(full.text, 'x', sizeof full.text);  // no NUL at all
    SparcSplitOperands(full);
    EXPECT_EQ(strlen(full.Mnemonic()), sizeof full.text - 1);
    EXPECT_EQ(full.operandCount, 0);
}

TEST(SparcInsn, ParsesHexTargetsOnly)
{
    uint64_t t = 0;
    // Only "0x" followed by one to eight hex digits, in either case and filling the whole string,
    // is accepted. The values go up to 0xFFFFFFFF.
    EXPECT_TRUE(SparcParseTarget("0x0001000c", t));
    EXPECT_EQ(t, 0x1000Cu);
    EXPECT_TRUE(SparcParseTarget("0xFFFFFFFF", t));
    EXPECT_EQ(t, 0xFFFFFFFFu);
    // These are rejected: no digits, nine digits, a non-hex digit, decimal text, an empty string,
    // a register, and a trailing blank.
    for (const char* bad : {"0x", "0x123456789", "0x1g", "12", "", "%g1", "0x10 "})
        EXPECT_FALSE(SparcParseTarget(bad, t)) << bad;
    EXPECT_FALSE(SparcParseTarget(nullptr, t));
}

TEST(SparcRegisters, NumbersAndNames)
{
    struct {
        const char* name;
        // Integer registers number g0-g7 as 0-7, o0-o7 as 8-15, l0-l7 as 16-23 and i0-i7 as 24-31.
        // sp and fp alias 14 and 30. fN maps to 35 + N, so f9 is 44 and f31 is 66. Leading zeros,
        // suffixes, out-of-range digits and other names give -1.
        int number;
    } const cases[] = {{"sp", 14}, {"fp", 30}, {"g0", 0}, {"g7", 7}, {"o0", 8}, {"o7", 15}, {"l0", 16},
                       {"l7", 23}, {"i0", 24}, {"i7", 31}, {"o8", -1}, {"g10", -1}, {"y", -1}, {"pc", -1},
                       {"", -1}, {"x1", -1}, {"spx", -1}, {"i", -1}, {"f0", 35}, {"f9", 44},
                       {"f10", 45}, {"f31", 66}, {"f32", -1}, {"f01", -1}, {"f1x", -1}, {"f", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(SparcRegisterNumber(c.name), c.number) << c.name;
    EXPECT_EQ(SparcRegisterNumber(nullptr), -1);

    // Every decoder name maps back to its own number.
    for (unsigned n = 0; n < 32; n++)
        EXPECT_EQ(SparcRegisterNumber(sparc_reg_name(n) + 1), (int)n) << n;
    // An out-of-range number gets a diagnostic text that spells the value in decimal and hex.
    EXPECT_STREQ(sparc_reg_name(32), "bozotic value: 32 (0x20)");

    EXPECT_STREQ(kSparcRegisters[0].name, "r0");
    EXPECT_STREQ(kSparcRegisters[33].name, "flags");
    EXPECT_EQ(kSparcRegisters[kSparcSPRegister].flags, 1u);
    EXPECT_EQ(kSparcRegisters[kSparcFPRegister].flags, 2u);
    EXPECT_EQ(kSparcRegisters[kSparcPCRegister].flags, 4u);
    EXPECT_EQ(kSparcRegisters[kSparcFlagsRegister].flags, 16u);
    // Counts the rows with any flag set: the four special registers plus the 32 floating-point
    // ones. No other row may carry flags.
    int flagged = 0;
    for (const RegisterRow& r : kSparcRegisters)
        flagged += r.flags != 0;
    EXPECT_EQ(flagged, 4 + 32);  // and the floating-point registers
    EXPECT_STREQ(kSparcRegisters[kSparcFccRegister].name, "fcc");
    EXPECT_STREQ(kSparcRegisters[kSparcF0Register + 31].name, "f31");
}

TEST(SparcTables, SortedAndFound)
{
    // Each table must be strictly ascending by strcmp, which also rules out duplicate mnemonics.
    for (int i = 1; i < kSparcTranslationRowCount; i++)
        EXPECT_LT(strcmp(kSparcTranslationRows[i - 1].mnemonic, kSparcTranslationRows[i].mnemonic), 0) << i;
    for (int i = 1; i < kSparcBranchRowCount; i++)
        EXPECT_LT(strcmp(kSparcBranchRows[i - 1].mnemonic, kSparcBranchRows[i].mnemonic), 0) << i;
    for (int i = 1; i < kSparcFloatBranchRowCount; i++)
        EXPECT_LT(strcmp(kSparcFloatBranchRows[i - 1].mnemonic, kSparcFloatBranchRows[i].mnemonic), 0) << i;
    for (int i = 0; i < kSparcFloatBranchRowCount; i++)
        EXPECT_EQ(SparcFindFloatBranch(kSparcFloatBranchRows[i].mnemonic), &kSparcFloatBranchRows[i]);
    EXPECT_EQ(SparcFindFloatBranch("fbn"), nullptr);
    for (int i = 0; i < kSparcTranslationRowCount; i++)
        EXPECT_EQ(SparcFindTranslation(kSparcTranslationRows[i].mnemonic), &kSparcTranslationRows[i]);

    struct {
        const char* mnemonic;
        int type;
        int value;
    } const rows[] = {{"or", 8, 32}, {"ldsb", 1, 8}, {"lduh", 1, 16}, {"st", 1, 32}, {"blu", 35, 0},
                      {"ba", 36, 0}, {"jmpl", 36, 0}, {"call", 37, 32}, {"ret", 38, 32}, {"save", 41, 32},
                      {"restore", 44, 32}, {"nop", 0, 0}, {"subcc", 3, 32}, {"sra", 13, 32}};
    // The type and value codes are compared as the literal numbers the translation table holds.
    for (const auto& r : rows) {
        const SparcTranslationRow* row = SparcFindTranslation(r.mnemonic);
        ASSERT_NE(row, nullptr) << r.mnemonic;
        EXPECT_EQ(row->type, r.type) << r.mnemonic;
        EXPECT_EQ(row->value, r.value) << r.mnemonic;
    }
    // Lookup matches the whole mnemonic only: the prefix "o" and the longer "orx" both miss, as do
    // the empty string and null.
    for (const char* missing : {"rd", "taddcc", "o", "orx", "", "zzz"})
        EXPECT_EQ(SparcFindTranslation(missing), nullptr) << missing;
    EXPECT_EQ(SparcFindTranslation(nullptr), nullptr);

    // Every classified branch translates as a conditional branch, ba as a goto.
    for (int i = 0; i < kSparcBranchRowCount; i++) {
        const SparcBranchRow& b = kSparcBranchRows[i];
        const SparcTranslationRow* row = SparcFindTranslation(b.mnemonic);
        ASSERT_NE(row, nullptr) << b.mnemonic;
        // Code 1 is the only branch row with conditionKind 0. It translates with type 36, the same
        // as ba; every other branch row gets type 35.
        EXPECT_EQ(row->type, b.code == 1 ? 36 : 35) << b.mnemonic;
        EXPECT_EQ(b.conditionKind == 0, b.code == 1) << b.mnemonic;
    }
    EXPECT_EQ(SparcFindBranch("bleu")->code, 11);
    EXPECT_EQ(SparcFindBranch("bleu")->conditionKind, kExprULe);
    EXPECT_EQ(SparcFindBranch("bgu")->conditionKind, kExprUGt);
    EXPECT_EQ(SparcFindBranch("ble")->conditionKind, kExprLe);
    EXPECT_EQ(SparcFindBranch("be")->conditionKind, 27);
    // "blu" has a translation row (type 35 above) but no branch row. "bn" has neither.
    EXPECT_EQ(SparcFindBranch("blu"), nullptr);
    EXPECT_EQ(SparcFindBranch("bn"), nullptr);
}

// Arbitrary words and every size of input: no overrun (the bytes live in an
// exactly sized heap block), bounded text, sane lengths and operand lists,
// and every operand readable.
TEST(SparcInsn, ArbitraryWordsStayInBounds)
{
    // A fixed seed makes each run decode the same 100000 inputs.
    std::mt19937 rng(0x5A4C);
    for (int n = 0; n < 100000; n++) {
        uint32_t w = rng();
        // Cover every op/op2/op3 combination as well as random words.
        if (n < 4 * 64 * 8)
            w = (uint32_t)(n / 512) << 30 | (uint32_t)(n / 8 % 64) << 19 | (uint32_t)(n % 8) << 22 | (w & 0x0007FFFF) |
                (w & 0x3E000000);
        size_t size = rng() % 9;
        // The block holds exactly `size` bytes, so any read past them leaves the allocation. Size
        // 0 still gets one byte so the pointer is valid.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
        for (size_t i = 0; i < size; i++)
            bytes[i] = (uint8_t)(i < 4 ? w >> (24 - 8 * i) : rng());
        SparcInsn insn;
        // A random 32-bit address is used. The result is ignored, since inputs of any size and
        // word must leave a usable SparcInsn.
        SparcDecodeInsn(bytes.get(), size, rng(), insn);
        size_t len = strlen(insn.text);
        ASSERT_LT(len, 64u) << std::hex << w;
        ASSERT_TRUE(insn.length == 4 || insn.length == 8);
        ASSERT_LE(insn.operandCount, SparcInsn::kMaxOperands);
        ASSERT_GT(strlen(insn.Mnemonic()), 0u) << std::hex << w;
        for (int i = 0; i < insn.operandCount; i++) {
            ASSERT_LT(insn.operandOffset[i], SparcInsn::kTextSize);
            SparcOperand operand;
            // As the operand tests show, text that fits no other form still parses as a name. This
            // therefore checks above all that each listed operand is a readable, non-null string.
            ASSERT_TRUE(SparcParseOperand(insn.Operand(i), operand));
        }
        const char *src1, *src2, *dest;
        // Called only to show it copes with any decoded instruction; its result is not checked
        // here.
        SparcArithmeticOperands(insn, src1, src2, dest);
        if (insn.flags & kSparcFlagDirect) {
            // The address comes from a 32-bit generator, and any direct target it yields must also
            // fit in 32 bits.
            ASSERT_LE(insn.target, 0xFFFFFFFFu);
        }
    }
}

}  // namespace
