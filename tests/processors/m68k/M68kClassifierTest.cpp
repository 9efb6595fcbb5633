// Control-flow classification of decoded m68k instructions, the branch and
// translation tables, and operand parsing.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "processors/m68k/M68kBranchTable.h"
#include "processors/m68k/M68kClassifier.h"
#include "processors/m68k/M68kOperandParser.h"
#include "processors/m68k/M68kRegisterTable.h"
#include "processors/m68k/M68kTranslationTable.h"

namespace {

// Builds a fresh record at address 0x1000, copies the given bytes in, decodes it and hands back
// the record; when answer is non-null it also receives DecodeInsn's return value. The copy uses
// the vector's size as is, so callers pass no more bytes than insn.bytes holds.
M68kInsn Classify(std::vector<uint8_t> bytes, bool *answer = nullptr)
{
    M68kInsn insn;
    // Every expected target below is relative to this address plus two. For example, bra with byte
    // displacement 4 gives 0x1002 + 4 = 0x1006, and dbra with word 0xFFFC (-4) gives 0x1002 - 4 =
    // 0xffe.
    insn.address = 0x1000;
    memcpy(insn.bytes, bytes.data(), bytes.size());
    insn.byteCount = bytes.size();
    bool r = M68kClassifier::DecodeInsn(insn);
    if (answer)
        *answer = r;
    return insn;
}

// One row per byte sequence: the disassembly text expected, the length in bytes, DecodeInsn's
// return value, and the flags and target it must leave in the record.
struct ClassCase {
    std::vector<uint8_t> bytes;
    const char *text;
    int length;
    bool answer;
    uint32_t flags;
    uint32_t target;
};

TEST(M68kClassifier, DecodeInsnClassifiesByText)
{
    // In every row whose answer is false, flags and target are both zero, so a non-branch leaves
    // no control-flow data behind. The word 0xA000 still reports length 2 with empty text. Byte
    // 0x86 traces as 0x1002 - 122 = 0xf88.
    const ClassCase cases[] = {
        {{0x4E, 0x75}, "rts", 2, true, 0x4, 0},
        {{0x4E, 0x74, 0x00, 0x08}, "rtd\t#8", 4, true, 0x4, 0},
        {{0x4E, 0x71}, "nop", 2, false, 0, 0},
        {{0x60, 0x04}, "bra\t$1006", 2, true, 0x40001, 0x1006},
        {{0x67, 0x02}, "beq\t$1004", 2, true, 0x40009, 0x1004},
        {{0x61, 0x00, 0x00, 0x10}, "bsr\t$1012", 4, true, 0x40002, 0x1012},
        {{0x51, 0xC8, 0xFF, 0xFC}, "dbra\td0,ffe", 4, true, 0x40009, 0xffe},
        {{0x57, 0xC8, 0xFF, 0xFC}, "dbeq\td0,ffe", 4, false, 0, 0},
        {{0x6A, 0x02}, "bpl\t$1004", 2, true, 0x40009, 0x1004},
        {{0x6A, 0x86}, "bpl\t$f88", 2, true, 0x40009, 0xf88}, // the byte displacement -122
        {{0x68, 0x02}, "bvc\t$1004", 2, false, 0, 0},
        // Jumps through a register, a memory word or an index sum are
        // indirect: no target, and the walk stops behind them.
        {{0x4E, 0xD0}, "jmp\t(a0)", 2, true, 0x20001, 0},
        {{0x4E, 0x90}, "jsr\t(a0)", 2, true, 0x20002, 0},
        {{0x4E, 0xFB, 0x01, 0x71, 0x00, 0x00, 0x1C, 0x2E}, "jmp\t([7214!$1c2e,pc])", 8, true, 0x20001, 0},
        {{0x4E, 0xBA, 0xFF, 0xFE}, "jsr\t(-2,pc)!$1000", 4, true, 0x40002, 0x1000},
        {{0x4E, 0xFB, 0x08, 0x02}, "jmp\t(2,pc,d0.l)", 4, true, 0x20001, 0},
        {{0xA0, 0x00}, "", 2, false, 0, 0},
        // Absolute targets in both sizes are read.
        {{0x4E, 0xB9, 0x00, 0x00, 0x12, 0x34}, "jsr\t$00001234.l", 6, true, 0x40002, 0x1234},
        {{0x4E, 0xF9, 0x80, 0x00, 0x04, 0x98}, "jmp\t$80000498.l", 6, true, 0x40001, 0x80000498},
        {{0x4E, 0xF8, 0xFF, 0xF0}, "jmp\t$fffffff0.w", 4, true, 0x40001, 0xfffffff0},
        {{0x4E, 0xB8, 0x01, 0x00}, "jsr\t$0100.w", 4, true, 0x40002, 0x100},
        // Floating-point branches: bare hexadecimal targets; fbf never
        // branches, fbt always.
        {{0xF2, 0x81, 0x00, 0x10}, "fbeq\t1012", 4, true, 0x40009, 0x1012},
        {{0xF2, 0x9B, 0xFF, 0xFE}, "fbnlt\t1000", 4, true, 0x40009, 0x1000},
        {{0xF2, 0xC8, 0x00, 0x00, 0x00, 0x10}, "fbun\t1012", 6, true, 0x40009, 0x1012},
        {{0xF2, 0x8F, 0x00, 0x10}, "fbt\t1012", 4, true, 0x40001, 0x1012},
        {{0xF2, 0x80, 0x00, 0x10}, "fbf\t1012", 4, false, 0, 0},
    };
    // Each expectation is tagged with the row's text, so a failing row can be told apart from the
    // others in the output.
    for (const ClassCase &c : cases) {
        bool answer = false;
        M68kInsn insn = Classify(c.bytes, &answer);
        EXPECT_STREQ(insn.text, c.text);
        EXPECT_EQ(insn.length, c.length) << c.text;
        EXPECT_EQ(answer, c.answer) << c.text;
        EXPECT_EQ(insn.flags, c.flags) << c.text;
        EXPECT_EQ(insn.target, c.target) << c.text;
    }
}

// A failed ParseTarget must clear a target left over from earlier use (0x4242 here) and leave only
// kM68kFlagIndirect in flags. Later steps check a nine-digit hex number, a missing operand, and a
// 0x prefix with mixed-case digits.
TEST(M68kClassifier, FailedTargetLeavesNoStaleTarget)
{
    M68kInsn insn;
    // The characters after $12 are not hex digits, so no target can be read.
    strcpy(insn.text, "jsr\t$12zz");
    insn.target = 0x4242;
    // Each new text is split again before ParseTarget runs, so the parse sees that text's operands
    // and not the previous split.
    insn.SplitOperands();
    EXPECT_FALSE(M68kClassifier::ParseTarget(insn));
    EXPECT_EQ(insn.target, 0u);
    EXPECT_EQ(insn.flags, static_cast<uint32_t>(kM68kFlagIndirect));
    // Nine hex digits need more than 32 bits, so the parse is rejected.
    strcpy(insn.text, "jsr\t$123456789"); // wider than an address
    insn.SplitOperands();
    EXPECT_FALSE(M68kClassifier::ParseTarget(insn));
    strcpy(insn.text, "jsr");
    insn.SplitOperands();
    EXPECT_FALSE(M68kClassifier::ParseTarget(insn));
    // Both the 0x prefix and upper-case digits are accepted: 0x1a2B reads as 0x1a2b.
    strcpy(insn.text, "bra\t0x1a2B");
    insn.SplitOperands();
    EXPECT_TRUE(M68kClassifier::ParseTarget(insn));
    EXPECT_EQ(insn.target, 0x1a2bu);
}

// Records are reused: decoding a nop into a record that held a bsr must zero the flags and target
// the bsr left there, not only overwrite the text.
TEST(M68kClassifier, DecodeInsnResetsARecordUsedBefore)
{
    M68kInsn insn = Classify({0x61, 0x00, 0x00, 0x10}); // bsr with a target
    const uint8_t nop[2] = {0x4E, 0x71};
    memcpy(insn.bytes, nop, 2);
    insn.byteCount = 2;
    EXPECT_FALSE(M68kClassifier::DecodeInsn(insn));
    EXPECT_EQ(insn.flags, 0u);
    EXPECT_EQ(insn.target, 0u);
}

// Operands split at commas only outside parentheses, so an indexed operand such as
// (16!$10,a0,d1.w) stays one piece, and the list ends with a null pointer.
TEST(M68kInsnSplit, OperandsSplitOutsideParentheses)
{
    M68kInsn insn;
    strcpy(insn.text, "move.l\t(16!$10,a0,d1.w),d0");
    insn.SplitOperands();
    EXPECT_STREQ(insn.mnemonic, "move.l");
    ASSERT_NE(insn.operands[0], nullptr);
    EXPECT_STREQ(insn.operands[0], "(16!$10,a0,d1.w)");
    EXPECT_STREQ(insn.operands[1], "d0");
    EXPECT_EQ(insn.operands[2], nullptr);
    // Leading spaces and the tab are skipped: the mnemonic comes out as nop, and since nothing
    // follows it, the returned string is empty and no operand is produced.
    strcpy(insn.text, "  \tnop");
    EXPECT_STREQ(insn.SplitMnemonic(), "");
    EXPECT_STREQ(insn.mnemonic, "nop");
    insn.SplitOperands();
    EXPECT_EQ(insn.operands[0], nullptr);
    // Seven operands: the list stops at six.
    strcpy(insn.text, "x\ta,b,c,d,e,f,g");
    insn.SplitOperands();
    EXPECT_STREQ(insn.operands[5], "f");
    EXPECT_EQ(insn.operands[6], nullptr);
    // A text filling the whole record stays within the buffer.
    memset(insn.text, 'a', sizeof insn.text);
    insn.text[60] = '\t';
    for (int i = 70; i < 127; i += 3)
        insn.text[i] = ',';
    insn.SplitOperands();
    // Counts entries up to the first null pointer, which the earlier seven-operand case shows sits
    // right after the sixth.
    int n = 0;
    while (insn.operands[n])
        ++n;
    EXPECT_LE(n, 6);
}

// The branch table ends at a row whose prefix is null; 18 rows come before it. Lookups accept size
// suffixes (bgt.w, bpl.s) but reject dbeq, bvs and bclr.b, so a leading b alone does not make a
// match.
TEST(M68kTables, BranchTableRows)
{
    int rows = 0;
    while (kM68kBranchTable[rows].prefix)
        ++rows;
    EXPECT_EQ(rows, 18);
    EXPECT_EQ(FindM68kBranch("beq")->kind, 27);
    EXPECT_EQ(FindM68kBranch("bgt.w")->kind, 29);
    EXPECT_EQ(FindM68kBranch("bra")->code, 1);
    EXPECT_EQ(FindM68kBranch("dbra")->kind, 27);
    EXPECT_EQ(FindM68kBranch("bpl.s")->kind, 31);
    EXPECT_EQ(FindM68kBranch("bvs"), nullptr);
    EXPECT_EQ(FindM68kBranch("dbeq"), nullptr);
    EXPECT_EQ(FindM68kBranch("bclr.b"), nullptr);
}

// 169 distinct mnemonics are collected, and row 163 is unlk, so the table has more rows than 163
// and unlk is not at the end.
TEST(M68kTables, TranslationTableRows)
{
    std::set<std::string> names;
    for (const M68kTranslationRow &row : kM68kTranslationTable)
        names.insert(row.mnemonic);
    EXPECT_EQ(names.size(), 169u);
    EXPECT_STREQ(kM68kTranslationTable[0].mnemonic, "add.b");
    EXPECT_STREQ(kM68kTranslationTable[163].mnemonic, "unlk");
    struct Expect {
        const char *mnemonic;
        int klass, size, op, noMask;
    } expects[] = {
        {"add.l", 90, 32, 2, 0},   {"adda.w", 91, 16, 2, 1}, {"bcc.w", 102, 8, 35, 0},  {"bra.s", 64, 32, 36, 0},
        {"bsr", 63, 8, 37, 0},     {"cmpa", 80, 32, 26, 0},  {"dbra", 67, 32, 35, 0},   {"ext.w", 41, 16, 1, 0},
        {"extb.l", 42, 32, 1, 0},  {"jmp", 64, 32, 36, 0},   {"jsr", 63, 8, 37, 0},     {"lea", 29, 32, 1, 1},
        {"link.w", 50, 16, 41, 0}, {"move.b", 21, 8, 1, 0},  {"movea.w", 25, 16, 1, 1}, {"moveq", 71, 32, 1, 0},
        {"nop", 55, 0, 1, 0},      {"pea", 40, 32, 42, 0},   {"rts", 59, 32, 38, 0},    {"suba.l", 77, 32, 3, 1},
        {"tst.b", 44, 8, 26, 0},   {"unlk", 51, 32, 44, 0},  {"bpl", 102, 8, 35, 0},    {"lsr.b", 107, 8, 15, 0},
    };
    for (const Expect &e : expects) {
        const M68kTranslationRow *row = FindM68kTranslation(e.mnemonic);
        ASSERT_NE(row, nullptr) << e.mnemonic;
        EXPECT_EQ(row->klass, e.klass) << e.mnemonic;
        EXPECT_EQ(row->size, e.size) << e.mnemonic;
        EXPECT_EQ(row->op, e.op) << e.mnemonic;
        EXPECT_EQ(row->noMask, e.noMask) << e.mnemonic;
    }
    // Lookup compares whole names: add.b and unlk exist, but bare add and unlk.l do not. The empty
    // string also finds nothing.
    for (const char *absent : {"divs.l", "asl.b", "movem.w", "fmove.x", "", "add", "unlk.l"})
        EXPECT_EQ(FindM68kTranslation(absent), nullptr) << absent;
    // A null name gives a null row, not a crash.
    EXPECT_EQ(FindM68kTranslation(nullptr), nullptr);
}

TEST(M68kTables, RegisterTable)
{
    EXPECT_STREQ(kM68kRegisters[0].name, "d0");
    // The frame-pointer index names a6, which agrees with RegisterNumber mapping fp to 14 (8 + 6).
    EXPECT_STREQ(kM68kRegisters[kM68kFPRegister].name, "a6");
    EXPECT_EQ(kM68kRegisters[kM68kFPRegister].flags, 2u);
    EXPECT_EQ(kM68kRegisters[kM68kSPRegister].flags, 1u);
    EXPECT_EQ(kM68kRegisters[kM68kPCRegister].flags, 4u);
    EXPECT_EQ(kM68kRegisters[kM68kSRRegister].flags, 16u);
}

// Data registers number 0 to 7 and address registers 8 to 15 (A3 = 8 + 3 = 11), with pc at 16 and
// sr at 17. Case is ignored, a leading % is allowed, and fp and sp are aliases. Anything else,
// including ccr, a8, an empty string, a bare % or null, gives -1.
TEST(M68kOperandParser, RegisterNumbers)
{
    struct {
        const char *text;
        int number;
    } cases[] = {{"d0", 0},  {"D7", 7},   {"a0", 8},  {"%a7", 15}, {"A3", 11}, {"fp", 14}, {"sp", 15}, {"pc", 16},
                 {"sr", 17}, {"ccr", -1}, {"a8", -1}, {"d9", -1},  {"x", -1},  {"", -1},   {"%", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(M68kOperandParser::RegisterNumber(c.text), c.number) << c.text;
    EXPECT_EQ(M68kOperandParser::RegisterNumber(nullptr), -1);
}

TEST(M68kOperandParser, OperandForms)
{
    using K = M68kOperandKind;
    // Every row is parsed with size 16. The output memory field follows the memory argument for
    // each parsed form here, while Named rows report false. A value before ! is taken, and a
    // PC-relative form like (16,pc)!$1012 becomes the Constant 0x1012. A form with no base
    // register reports reg -1.
    struct {
        const char *text;
        bool memory;
        K kind;
        int reg;
        int64_t value;
        bool isMemory, post, pre;
        int indexReg, scale;
    } cases[] = {
        {"d0", true, K::Register, 0, 0, false, false, false, -1, 1},
        {"a7", false, K::Register, 15, 0, false, false, false, -1, 1},
        {"sp", false, K::Register, 15, 0, false, false, false, -1, 1},
        {"d1.w", false, K::Register, 1, 0, false, false, false, -1, 1},
        {"#-128", false, K::Constant, -1, -128, false, false, false, -1, 1},
        {"#9984!$2700", false, K::Constant, -1, 9984, false, false, false, -1, 1},
        {"#-2147483648!-$80000000", false, K::Constant, -1, -2147483648LL, false, false, false, -1, 1},
        {"$00001234.l", false, K::Constant, -1, 0x1234, false, false, false, -1, 1},
        {"$fffffff0.w", true, K::Constant, -1, 0xfffffff0, true, false, false, -1, 1},
        {"(a0)", true, K::Register, 8, 0, true, false, false, -1, 1},
        {"(a7)+", true, K::Register, 15, 0, true, true, false, -1, 1},
        {"-(a7)", false, K::Register, 15, 0, false, false, true, -1, 1},
        {"(16,pc)!$1012", true, K::Constant, -1, 0x1012, true, false, false, -1, 1},
        {"(16,a0)", true, K::Indexed, 8, 16, true, false, false, -1, 1},
        {"(-4660,a0)", false, K::Indexed, 8, -4660, false, false, false, -1, 1},
        {"(16!$10,a0,d1.w)", true, K::Indexed, 8, 16, true, false, false, 1, 1},
        {"(0,a0,d0.l*4)", true, K::Indexed, 8, 0, true, false, false, 0, 4},
        {"(18!$12,pc,a7.w)", true, K::Indexed, 16, 18, true, false, false, 15, 1},
        {"(a0,d0.w)", true, K::Indexed, 8, 0, true, false, false, 0, 1},
        // full extension words: no base register, memory indirect
        {"([a0])", true, K::Indexed, 8, 0, true, false, false, -1, 1},
        {"(-2147474300!-$7fffdb7c,d0.l*4)", true, K::Indexed, -1, -2147474300LL, true, false, false, 0, 4},
        {"([16!$10,a0,d1.w*2],8)", true, K::Indexed, 8, 16, true, false, false, 1, 2},
        {"([a2],a1.l,-4)", true, K::Indexed, 10, 0, true, false, false, 9, 1},
        {"(4096!$1000)", true, K::Constant, -1, 4096, true, false, false, -1, 1},
        {"([1,pc])", true, K::Named, -1, 0, false, false, false, -1, 1},
        {"([1,a0],d0.w,2", false, K::Named, -1, 0, false, false, false, -1, 1},
        {"d0-d7/a0-a6", false, K::Named, -1, 0, false, false, false, -1, 1},
        {"usp", false, K::Named, -1, 0, false, false, false, -1, 1},
        {"(d0)", false, K::Named, -1, 0, false, false, false, -1, 1},
        {"(16,a0", false, K::Named, -1, 0, false, false, false, -1, 1},
    };
    for (const auto &c : cases) {
        // The third argument differs from the expected memory field only for Named results, which
        // is why the table keeps both.
        M68kOperand op = M68kOperandParser::ParseOperand(c.text, 16, c.memory);
        EXPECT_EQ(op.kind, c.kind) << c.text;
        EXPECT_EQ(op.reg, c.reg) << c.text;
        EXPECT_EQ(op.value, c.value) << c.text;
        EXPECT_EQ(op.memory, c.isMemory) << c.text;
        EXPECT_EQ(op.postIncrement, c.post) << c.text;
        EXPECT_EQ(op.preDecrement, c.pre) << c.text;
        EXPECT_EQ(op.indexReg, c.indexReg) << c.text;
        EXPECT_EQ(op.scale, c.scale) << c.text;
        // Named is the fallback when no form fits: register lists, usp, a data register in
        // parentheses, unbalanced parentheses and pc-based memory indirection. Each keeps the
        // original text unchanged in name.
        if (c.kind == K::Named) {
            EXPECT_STREQ(op.name, c.text);
        }
    }
    // Memory indirection: where the index goes and the outer displacement.
    M68kOperand pre = M68kOperandParser::ParseOperand("([16!$10,a0,d1.w*2],8)", 32, true);
    EXPECT_TRUE(pre.indirect);
    EXPECT_FALSE(pre.postIndexed);
    EXPECT_EQ(pre.outer, 8);
    // Here the index follows the brackets, so postIndexed is set. The outer displacement is -4,
    // and the .l suffix gives an index size of 32.
    M68kOperand post = M68kOperandParser::ParseOperand("([a2],a1.l,-4)", 32, true);
    EXPECT_TRUE(post.indirect);
    EXPECT_TRUE(post.postIndexed);
    EXPECT_EQ(post.outer, -4);
    EXPECT_EQ(post.indexSize, 32);
    // Without brackets there is no memory indirection, even with a base, an index and a
    // displacement.
    EXPECT_FALSE(M68kOperandParser::ParseOperand("(16,a0,d1.w)", 32, true).indirect);
    // Immediates keep the asked size; absolute and PC-relative addresses are 32 bits.
    EXPECT_EQ(M68kOperandParser::ParseOperand("#1", 8, false).size, 8);
    EXPECT_EQ(M68kOperandParser::ParseOperand("$0010.w", 8, false).size, 32);
    // A null operand text gives Named, like any other unrecognised form.
    EXPECT_EQ(M68kOperandParser::ParseOperand(nullptr, 8, false).kind, K::Named);
}

} // namespace
