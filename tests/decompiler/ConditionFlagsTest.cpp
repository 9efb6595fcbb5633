// Conditions read what set their flags, on the flags fixture: one small
// function per flag-setting operation and condition that reads it, and one
// per unsigned condition, each decompiled at level 9. A condition prints on
// the result (or, for a subtraction, the operands) of the operation that set
// the flags; an unsigned condition prints an unsigned comparison. The
// structuring may print a condition negated, so either form is accepted.
// Traps (hlt, ud2, break, teq) end their path. The carry of a multiply
// (one operand, and the overflow of two and three) and of a sum in memory
// are read too. VFP compares on ARM, moves
// on m68k and the conditional moves on a MIPS condition bit are read too.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcPipeline.h"
#include "foundation/String.h"
#include "tests/decompiler/WalkTestSupport.h"

namespace {

using namespace walktest;

// The analysis of one program of the fixture; Text decompiles one of its
// functions.
class FlagsProgram {
public:
    explicit FlagsProgram(const char *name) : file_(LoadFixture((std::string("flags/") + name).c_str()))
    {
        if (!file_)
            return;
        services_.reset(new ScopedMainFile(file_.get()));
        analyzer_.Analyze(services_.get());
    }
    ~FlagsProgram() { analyzer_.walker.SetFile(nullptr); }

    bool Loaded() const { return file_ != nullptr; }

    std::string Text(const std::string &function)
    {
        ProcList *procs = file_->symbols.Procs();
        if (!procs)
            return "";
        for (Proc *proc : procs->items) {
            if (!proc || function != proc->NameText())
                continue;
            proc->Decompile(file_.get(), 9);
            String text;
            PrepareOutput(*proc, proc->Analysis());
            proc->Print(text);
            proc->FreeAnalysis();
            return text.Text();
        }
        return "";
    }

private:
    std::unique_ptr<BinaryFile> file_;
    std::unique_ptr<ScopedMainFile> services_;
    FileAnalyzer analyzer_;
};

// A condition "left OP right" and its negation.
struct Condition {
    std::string left, op, right;

    std::string Text() const { return left + " " + op + " " + right; }
    std::string Negated() const
    {
        static const char *const kPairs[][2] = {{"==", "!="}, {"<", ">="}, {">", "<="}};
        for (const auto &pair : kPairs) {
            if (op == pair[0])
                return left + " " + pair[1] + " " + right;
            if (op == pair[1])
                return left + " " + pair[0] + " " + right;
        }
        return "?";
    }
};

// The function's text holds "if(condition)" or "if(negated)".
void ExpectBranchOn(FlagsProgram &program, const std::string &function, const Condition &condition)
{
    std::string text = program.Text(function);
    ASSERT_FALSE(text.empty()) << function;
    bool found = text.find("if(" + condition.Text() + ")") != std::string::npos ||
                 text.find("if(" + condition.Negated() + ")") != std::string::npos;
    EXPECT_TRUE(found) << function << ": expected if(" << condition.Text() << ")\n" << text;
    EXPECT_EQ(text.find("flags"), std::string::npos) << function << "\n" << text;
}

// The function's text holds "if(condition)" for a condition that is no
// single relation (an || or && of two, a negation), and reads no flags
// register and no assembly.
void ExpectIf(FlagsProgram &program, const std::string &function, const std::string &condition)
{
    std::string text = program.Text(function);
    ASSERT_FALSE(text.empty()) << function;
    EXPECT_NE(text.find("if(" + condition + ")"), std::string::npos) << function << ": expected if(" << condition
                                                                     << ")\n" << text;
    EXPECT_EQ(text.find("flags"), std::string::npos) << function << "\n" << text;
    EXPECT_EQ(text.find("asm("), std::string::npos) << function << "\n" << text;
}

// The x86 table: every flag-setting operation on the first two arguments
// (a, b) followed by each condition.
void ExpectX86Table(FlagsProgram &program, const std::string &a, const std::string &b)
{
    // Operations whose flags come from their result.
    const struct {
        const char *name;
        std::string result;
    } results[] = {
        {"and", "(" + a + " & " + b + ")"}, {"or", "(" + a + " | " + b + ")"}, {"xor", "(" + a + " ^ " + b + ")"},
        {"test", "(" + a + " & " + b + ")"}, {"add", a + " + " + b}, {"inc", a + " + 1"},
        {"shl", a + " << 2"}, {"shr", (a.compare(0, 2, "__") == 0 ? "(unsigned)" : "") + a + " >> 2"}, {"sar", a + " >> 2"},
    };
    // ja and jbe test a result for "not 0" and "0" as an unsigned number.
    const char *const kResultConditions[][2] = {
        {"je", "=="}, {"jne", "!="}, {"js", "<"}, {"jns", ">="}, {"jl", "<"},
        {"jge", ">="}, {"jle", "<="}, {"jg", ">"}, {"ja", "!="}, {"jbe", "=="},
    };
    for (const auto &op : results)
        for (const auto &cc : kResultConditions)
            ExpectBranchOn(program, std::string("f_") + op.name + "_" + cc[0], {op.result, cc[1], "0"});

    // A subtraction sets the flags as the compare of its operands does.
    const struct {
        const char *name;
        std::string left, right, unsignedLeft, unsignedRight;
    } compares[] = {
        {"sub", a, b, "(unsigned)" + a, "(unsigned)" + b},
        {"dec", a, "1", "(unsigned)" + a, "1"},
        {"neg", "0", a, "0", "(unsigned)" + a},
    };
    const char *const kCompareConditions[][2] = {
        {"je", "=="}, {"jne", "!="}, {"js", "<"}, {"jns", ">="}, {"jl", "<"},
        {"jge", ">="}, {"jle", "<="}, {"jg", ">"},
    };
    for (const auto &op : compares) {
        for (const auto &cc : kCompareConditions)
            ExpectBranchOn(program, std::string("f_") + op.name + "_" + cc[0], {op.left, cc[1], op.right});
        ExpectBranchOn(program, std::string("f_") + op.name + "_ja", {op.unsignedLeft, ">", op.unsignedRight});
        ExpectBranchOn(program, std::string("f_") + op.name + "_jbe", {op.unsignedLeft, "<=", op.unsignedRight});
    }

    // The unsigned conditions of a compare; the signed ones stay as they
    // were.
    const std::string ua = "(unsigned)" + a, ub = "(unsigned)" + b;
    const struct {
        const char *function;
        Condition condition;
    } unsignedCases[] = {
        {"f_cmp_ja", {ua, ">", ub}}, {"f_cmp_jae", {ua, ">=", ub}}, {"f_cmp_jb", {ua, "<", ub}},
        {"f_cmp_jbe", {ua, "<=", ub}}, {"f_cmp_jg", {a, ">", b}}, {"f_cmp_jl", {a, "<", b}},
    };
    for (const auto &c : unsignedCases)
        ExpectBranchOn(program, c.function, c.condition);

    // A set on condition reads the same flags.
    const struct {
        const char *function;
        std::string value;
    } sets[] = {
        {"f_and_sete", "(" + a + " & " + b + ") == 0"}, {"f_and_setg", "(" + a + " & " + b + ") > 0"},
        {"f_and_seta", "(" + a + " & " + b + ") != 0"}, {"f_sub_setne", a + " != " + b},
        {"f_sub_setl", a + " < " + b},                  {"f_sub_seta", ua + " > " + ub},
        {"f_sub_setbe", ua + " <= " + ub},               {"f_dec_sete", a + " == 1"},
        {"f_dec_setg", a + " > 1"},
    };
    for (const auto &c : sets) {
        // The set writes dl; its zero-extension returns the condition.
        std::string text = program.Text(c.function);
        EXPECT_NE(text.find("return " + c.value + ";"), std::string::npos) << c.function << "\n" << text;
    }
    // A conditional move too.
    const struct {
        const char *function, *condition;
    } moves[] = {{"f_and_cmove", " == 0 ? 7 : "}, {"f_and_cmovs", " < 0 ? 7 : "}, {"f_and_cmova", " != 0 ? 7 : "},
                 {"f_sub_cmova", "(unsigned)"}};
    for (const auto &c : moves) {
        std::string text = program.Text(c.function);
        EXPECT_NE(text.find(c.condition), std::string::npos) << c.function << "\n" << text;
        EXPECT_EQ(text.find("flags"), std::string::npos) << c.function << "\n" << text;
    }

    // Flags set in one block and read in the next: both conditions test
    // the result of the and.
    std::string text = program.Text("f_and_je_js");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("(\\w+) = " + a + " & " + b + ";"))) << text;
    EXPECT_NE(text.find("if(" + m[1].str() + " == 0)"), std::string::npos) << text;
    EXPECT_NE(text.find("if(" + m[1].str() + " < 0)"), std::string::npos) << text;

    // while (x) { x &= x - 1; n++; }: the loop leaves when x is 0.
    text = program.Text("f_popcount");
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"((\w+) = \1 & \1 - 1;)"))) << text;
    std::string x = m[1];
    EXPECT_TRUE(text.find("if(" + x + " == 0) {\n                break;") != std::string::npos ||
                text.find("while(" + x + " != 0)") != std::string::npos)
        << text;

    // The carry as an input: of a sum (the sum below its addend), of a
    // difference, and the bit a shift by one moves out.
    EXPECT_NE(program.Text("f_add_adc").find("return 7 + ((unsigned)(" + a + " + " + b + ") < " + ub + ");"),
              std::string::npos)
        << program.Text("f_add_adc");
    EXPECT_NE(program.Text("f_sub_sbb").find("return 0 - (" + ua + " < " + ub + ");"), std::string::npos)
        << program.Text("f_sub_sbb");
    ExpectBranchOn(program, "f_shr_jb", {"0", "<", "(unsigned)(" + a + " & 1)"});

    // A one-operand multiply carries (jb) and overflows (jo) when the high
    // half of the product is not 0; imul when it is not the low half's
    // sign.
    const Condition highHalf = {"0", "<", "(unsigned)(" + a + " * " + b + " >> 32)"};
    ExpectBranchOn(program, "f_mul_jb", highHalf);
    ExpectBranchOn(program, "f_mul_jo", highHalf);
    text = program.Text("f_imul_jno");
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(if\(0 (<|>=) \(unsigned\)\(.* >> 32 \^ .* >> 31\)\))")))
        << text;
    // imul of two and three operands (gcc's __builtin_mul_overflow, read by
    // jo, cmovo and cmovno) overflows when the high half of the whole
    // product is not the low half's sign; the operands are read from
    // before the product replaced one of them.
    for (const char *function : {"f_mul_overflow", "f_mul_overflow_imm", "f_mul_overflow_branch"}) {
        text = program.Text(function);
        EXPECT_TRUE(std::regex_search(
            text, m, std::regex(R"(0 (<|>=) \(unsigned\)\((\w+) \* (\w+) >> 32 \^ (\w+) \* \3 >> 31\))")))
            << function << "\n" << text;
        const std::string right = m[3].str();
        if (std::string(function) == "f_mul_overflow_imm")
            EXPECT_EQ(right, "1000") << text;
        else
            EXPECT_TRUE(right == a || right == b) << function << "\n" << text;
        EXPECT_EQ(text.find("flags"), std::string::npos) << function << "\n" << text;
    }
    // A two-word sum in memory: the high word's adc adds the carry of the
    // low word's sum (the sum below its addend).
    text = program.Text("f_adc_memory");
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"((\w+) = wide_sum \+ (\w+);)"))) << text;
    EXPECT_NE(text.find("(unsigned)" + m[1].str() + " < (unsigned)" + m[2].str()), std::string::npos) << text;
    EXPECT_EQ(text.find("flags"), std::string::npos) << text;

    // Bit tests: the carry is the bit at the count modulo 32, read by jb
    // and jae, setb and setae, and cmovae; bts, btr and btc test the bit
    // before they change it.
    const std::string word = (a.compare(0, 2, "__") == 0 ? "(unsigned)" : "") + a;
    const std::string bit = "(unsigned)(" + word + " >> (" + b + " & 31) & 1)";
    for (const char *op : {"bt", "bts", "btr", "btc"}) {
        ExpectBranchOn(program, std::string("f_") + op + "_jb", {"0", "<", bit});
        ExpectBranchOn(program, std::string("f_") + op + "_jae", {"0", ">=", bit});
    }
    ExpectBranchOn(program, "f_bt_imm_jb", {"0", "<", "(unsigned)(" + word + " >> 5 & 1)"});
    const struct {
        const char *function;
        std::string value;
    } bitReads[] = {
        {"f_bt_setb", "return 0 < " + bit + ";"},
        {"f_bt_setae", "return 0 >= " + bit + ";"},
        {"f_bt_cmovae", "return 0 >= " + bit + " ? 7 : 1;"},
    };
    for (const auto &c : bitReads) {
        text = program.Text(c.function);
        EXPECT_NE(text.find(c.value), std::string::npos) << c.function << "\n" << text;
        EXPECT_EQ(text.find("asm("), std::string::npos) << c.function << "\n" << text;
    }

    // hlt and ud2 end the path: neither runs on into the function after it.
    EXPECT_EQ(program.Text("f_ud2").find("hlt"), std::string::npos);
    EXPECT_EQ(program.Text("f_hlt").find("return 5"), std::string::npos);
}

// The carry out of an addition with a carry in c, 7 + b + c, read by the
// next one: below b, or equal to it with c set (s + c may wrap to 0).
const char kCarryChain[] =
    R"(return \(unsigned\)\(7 \+ \((\w+) \+ (\w+)\)\) < \(unsigned\)\1 \|\| 7 \+ \(\1 \+ \2\) == \1 && \2 != 0;)";
// The borrow of 7 - b - c, c the borrow of a - b: 7 below b, or equal to
// it with c set.
const char kBorrowChain[] = R"(return 7 < \(unsigned\)\w+ \|\| 7 == \w+ && \(unsigned\)_a4 < \(unsigned\)\w+;)";

TEST(ConditionFlags, X86)
{
    FlagsProgram program("flags-i686");
    ASSERT_TRUE(program.Loaded());
    ExpectX86Table(program, "_a4", "_a8");
    // long is 32 bits wide here.
    ExpectBranchOn(program, "f_mul_overflow_long", {"0", "<", "(unsigned)(_a8 * _a4 >> 32 ^ _a8 * _a4 >> 31)"});
    const std::string adc = program.Text("f_adc_chain"), sbb = program.Text("f_sbb_chain");
    EXPECT_TRUE(std::regex_search(adc, std::regex(kCarryChain))) << adc;
    EXPECT_TRUE(std::regex_search(sbb, std::regex(kBorrowChain))) << sbb;
}

TEST(ConditionFlags, X86_64)
{
    FlagsProgram program("flags-x86_64");
    ASSERT_TRUE(program.Loaded());
    ExpectX86Table(program, "__edi", "__esi");
    // The high half of a 64-bit product is the intrinsic.
    ExpectBranchOn(program, "f_mul_overflow_long",
                   {"0", "<", "(unsigned long long)(__mulh(__rdi, __rsi) ^ __rdi * __rsi >> 63)"});
}

struct ProgramCase {
    const char *function;
    Condition condition;
};

void ExpectTable(const char *name, const std::vector<ProgramCase> &cases)
{
    FlagsProgram program(name);
    ASSERT_TRUE(program.Loaded()) << name;
    for (const ProgramCase &c : cases)
        ExpectBranchOn(program, c.function, c.condition);
}

TEST(ConditionFlags, ARM)
{
    const std::string u0 = "(unsigned)__r0", u1 = "(unsigned)__r1";
    ExpectTable("flags-arm", {
        {"f_cmp_bhi", {u0, ">", u1}}, {"f_cmp_bls", {u0, "<=", u1}}, {"f_cmp_bcs", {u0, ">=", u1}},
        {"f_cmp_bcc", {u0, "<", u1}}, {"f_cmp_bgt", {"__r0", ">", "__r1"}}, {"f_cmp_blt", {"__r0", "<", "__r1"}},
        {"f_cmp_bge", {"__r0", ">=", "__r1"}}, {"f_cmp_ble", {"__r0", "<=", "__r1"}},
        {"f_cmp_beq", {"__r0", "==", "__r1"}}, {"f_cmp_bne", {"__r0", "!=", "__r1"}},
        {"f_tst_beq", {"(__r0 & __r1)", "==", "0"}}, {"f_tst_bne", {"(__r0 & __r1)", "!=", "0"}},
        {"f_tst_bmi", {"(__r0 & __r1)", "<", "0"}}, {"f_tst_bpl", {"(__r0 & __r1)", ">=", "0"}},
        // VFP compares reach the branch through vmrs.
        {"f_vcmp_bmi", {"__d0", "<", "__d1"}}, {"f_vcmp_bgt", {"__d0", ">", "__d1"}},
        {"f_vcmp_ble", {"__d0", "<=", "__d1"}}, {"f_vcmp_bge", {"__d0", ">=", "__d1"}},
        {"f_vcmp_beq", {"__d0", "==", "__d1"}}, {"f_vcmp_bne", {"__d0", "!=", "__d1"}},
        {"f_vcmpz_bgt", {"__d0", ">", "0.0"}},
    });
    // A compare under the condition of the one before: the branch reads
    // either (cmpgt runs only when the first was greater; cmpne only when
    // the first was not equal).
    FlagsProgram program("flags-arm");
    ExpectIf(program, "f_cmpgt_bgt", "__r0 > 0 && __r1 > 0");
    ExpectIf(program, "f_cmpne_beq", "__r0 == __r1 || __r1 == __r2");
}

TEST(ConditionFlags, MIPS)
{
    const std::string u0 = "(unsigned)__a0", u1 = "(unsigned)__a1";
    ExpectTable("flags-mips", {
        {"f_sltu_bnez", {u0, "<", u1}}, {"f_sltu_beqz", {u0, ">=", u1}},
        {"f_sltiu_bnez", {u0, "<", "10"}}, {"f_sltiu_beqz", {u0, ">=", "10"}},
    });
    FlagsProgram program("flags-mips");
    EXPECT_NE(program.Text("f_sltu_value").find("return " + u0 + " < " + u1 + ";"), std::string::npos);
    EXPECT_NE(program.Text("f_sltiu_value").find("return " + u0 + " < 100;"), std::string::npos);
    // break and an unconditional teq end the path.
    EXPECT_EQ(program.Text("f_break").find("teq"), std::string::npos);
    EXPECT_EQ(program.Text("f_teq").find("return 5"), std::string::npos);
    // movt and movf select on the condition bit of the compare before them.
    const std::string movt = program.Text("f_movt"), movf = program.Text("f_movf");
    EXPECT_NE(movt.find("fcc0 = __f12 < __f14;"), std::string::npos) << movt;
    // (fcc0 != 0 ? 0 : 1, a condition used as a value)
    EXPECT_NE(movt.find("return fcc0 == 0;"), std::string::npos) << movt;
    EXPECT_NE(movf.find("fcc3 = __f12 <= __f14;"), std::string::npos) << movf;
    EXPECT_NE(movf.find("return fcc3 == 0 ? __a1 : 1;"), std::string::npos) << movf;
    EXPECT_EQ((movt + movf).find("asm("), std::string::npos);
}

TEST(ConditionFlags, PowerPC)
{
    const std::string u3 = "(unsigned)__r3", u4 = "(unsigned)__r4";
    std::vector<ProgramCase> cases = {
        {"f_cmplw_bgt", {u3, ">", u4}}, {"f_cmplw_blt", {u3, "<", u4}}, {"f_cmplw_bge", {u3, ">=", u4}},
        {"f_cmplw_ble", {u3, "<=", u4}}, {"f_cmplw_beq", {"__r3", "==", "__r4"}},
        {"f_cmplw_bne", {"__r3", "!=", "__r4"}},
        {"f_cmplwi_bgt", {u3, ">", "10"}}, {"f_cmplwi_blt", {u3, "<", "10"}}, {"f_cmplwi_bge", {u3, ">=", "10"}},
        {"f_cmplwi_ble", {u3, "<=", "10"}}, {"f_cmplwi_beq", {"__r3", "==", "10"}},
        {"f_cmpw_bgt", {"__r3", ">", "__r4"}}, {"f_cmpw_blt", {"__r3", "<", "__r4"}},
        {"f_cmpw_bge", {"__r3", ">=", "__r4"}}, {"f_cmpw_ble", {"__r3", "<=", "__r4"}},
        {"f_anddot_beq", {"(__r3 & __r4)", "==", "0"}}, {"f_anddot_bne", {"(__r3 & __r4)", "!=", "0"}},
        {"f_anddot_blt", {"(__r3 & __r4)", "<", "0"}}, {"f_anddot_bgt", {"(__r3 & __r4)", ">", "0"}},
        // Each field is its own: cmpw cr7 then cmpw cr0, a branch on either.
        {"f_cr7_cr0_bgt", {"__r3", ">", "__r4"}}, {"f_cr0_cr7_bgt", {"__r5", ">", "__r6"}},
        {"f_cr7_cr0_blt", {"__r3", "<", "__r4"}}, {"f_cr0_cr7_blt", {"__r5", "<", "__r6"}},
        {"f_cr7_cr0_beq", {"__r3", "==", "__r4"}}, {"f_cr0_cr7_beq", {"__r5", "==", "__r6"}},
    };
    ExpectTable("flags-ppc", cases);
    // Condition-register logic on bits of cr7 and cr6 (cr7 from r3 and r4,
    // cr6 from r5 and r6), and on one field after a floating compare.
    FlagsProgram program("flags-ppc");
    const char *const kLogic[][2] = {
        {"f_cror_beq", "__r3 > __r4 || __r5 > __r6"},
        {"f_crnor_beq", " !(__r3 < __r4 || __r5 < __r6)"},
        {"f_crand_beq", "__r3 == __r4 && __r5 == __r6"},
        {"f_creqv_beq", "__r3 == __r4 == (__r5 == __r6)"},
        {"f_fcmpu_cror_beq", "__f1 > __f2 || __f1 == __f2"},
        {"f_fcmpu_crnor_beq", " !(__f1 > __f2 || __f1 > __f2)"},
    };
    for (const auto &c : kLogic)
        ExpectIf(program, c[0], c[1]);
}

TEST(ConditionFlags, SPARC)
{
    const std::string u0 = "(unsigned)__o0", u1 = "(unsigned)__o1";
    ExpectTable("flags-sparc", {
        {"f_cmp_bgu", {u0, ">", u1}}, {"f_cmp_bleu", {u0, "<=", u1}}, {"f_cmp_bcs", {u0, "<", u1}},
        {"f_cmp_bcc", {u0, ">=", u1}}, {"f_cmp_bg", {"__o0", ">", "__o1"}}, {"f_cmp_bl", {"__o0", "<", "__o1"}},
        {"f_cmp_bge", {"__o0", ">=", "__o1"}}, {"f_cmp_ble", {"__o0", "<=", "__o1"}},
        {"f_cmp_be", {"__o0", "==", "__o1"}}, {"f_cmp_bne", {"__o0", "!=", "__o1"}},
    });
    // subcc into a register sets the flags as the compare of its operands:
    // the branch compares the first operand (held in a temporary while the
    // result is written) with the second.
    FlagsProgram program("flags-sparc");
    const char *const kSubtractions[][2] = {{"f_subcc_be", " == __o1)"}, {"f_subcc_bne", " != __o1)"},
                                            {"f_subcc_bg", " > __o1)"}, {"f_subcc_bl", " < __o1)"}};
    for (const auto &c : kSubtractions) {
        std::string text = program.Text(c[0]);
        EXPECT_NE(text.find(c[1]), std::string::npos) << c[0] << "\n" << text;
        EXPECT_EQ(text.find("flags"), std::string::npos) << c[0] << "\n" << text;
    }
}

TEST(ConditionFlags, M68k)
{
    const std::string u0 = "(unsigned)_a4", u1 = "(unsigned)_a8";
    ExpectTable("flags-m68k", {
        {"f_cmp_bhi", {u0, ">", u1}}, {"f_cmp_bls", {u0, "<=", u1}}, {"f_cmp_bcs", {u0, "<", u1}},
        {"f_cmp_bcc", {u0, ">=", u1}}, {"f_cmp_bgt", {"_a4", ">", "_a8"}}, {"f_cmp_blt", {"_a4", "<", "_a8"}},
        {"f_cmp_bge", {"_a4", ">=", "_a8"}}, {"f_cmp_ble", {"_a4", "<=", "_a8"}},
        {"f_cmp_beq", {"_a4", "==", "_a8"}}, {"f_cmp_bne", {"_a4", "!=", "_a8"}},
        // A move sets N and Z from the value moved.
        {"f_move_beq", {"_a8", "==", "0"}}, {"f_move_bne", {"_a8", "!=", "0"}},
        {"f_move_bmi", {"_a8", "<", "0"}}, {"f_move_bgt", {"_a8", ">", "0"}},
        {"f_move_ble", {"_a8", "<=", "0"}},
        // bpl: the sign of the difference clear.
        {"f_cmp_bpl", {"_a4", ">=", "_a8"}},
        // The FPU's condition codes: from fcmp of x (_a4) with y (_a12),
        // from ftst of y, and from the move of x itself.
        {"f_fcmp_fbgt", {"_a4", ">", "_a12"}}, {"f_fcmp_fbge", {"_a4", ">=", "_a12"}},
        {"f_fcmp_fblt", {"_a4", "<", "_a12"}}, {"f_fcmp_fble", {"_a4", "<=", "_a12"}},
        {"f_fcmp_fbeq", {"_a4", "==", "_a12"}}, {"f_fcmp_fbne", {"_a4", "!=", "_a12"}},
        {"f_ftst_fbgt", {"_a12", ">", "0"}}, {"f_fmove_fblt", {"_a4", "<", "0"}},
        {"f_fmove_fbeq", {"_a4", "==", "0"}},
    });
    // The extend bit as an input: of a sum, of a negation, and the bit a
    // shift by one moves out.
    FlagsProgram program("flags-m68k");
    const struct {
        const char *function, *text;
    } extend[] = {
        {"f_add_addx", "return 7 + (7 + ((unsigned)(_a4 + _a8) < (unsigned)_a8));"},
        {"f_neg_subx", "return 0 - (0 < (unsigned)_a4);"},
        {"f_lsr_roxr", "return _a8 >> 1 | (0 < (unsigned)(_a4 & 1)) << 31;"},
        // A move between leaves X as the add set it.
        {"f_add_move_addx", "return 7 + (7 + ((unsigned)(_a4 + _a8) < (unsigned)_a8));"},
    };
    for (const auto &c : extend) {
        const std::string text = program.Text(c.function);
        EXPECT_NE(text.find(c.text), std::string::npos) << c.function << "\n" << text;
    }
    // A push sets N from the value pushed (not the moveq before it): smi
    // reads the sign of a, directly or through the copy the push leaves.
    const std::string pushed = program.Text("f_push_smi");
    EXPECT_TRUE(std::regex_search(pushed, std::regex(R"(_t(\d+) = _a4;\s+return 0 - \(_t\1 < 0\);|return 0 - \(_a4 < 0\);)")))
        << pushed;
    // The carry (borrow) out of addx (subx) counts X; moveq leaves X.
    const std::string addx = program.Text("f_addx_chain"), subx = program.Text("f_subx_chain");
    EXPECT_TRUE(std::regex_search(addx, std::regex(kCarryChain))) << addx;
    EXPECT_TRUE(std::regex_search(subx, std::regex(kBorrowChain))) << subx;
}

} // namespace
