// The C-like text of expression trees: every printed form, parentheses by
// level, string literals read from the file, symbols and their links, and
// trees too deep, too long or too shared to print by recursion.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <unistd.h>

#include "ExprTestTools.h"
#include "ircore/Intrinsic.h"
#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "decompiler/Proc.h"
#include "foundation/NameTable.h"
#include "ir/ProcLink.h"
#include "tests/processors/TestProcessor.h"
#include "tests/support/TestVariable.h"

namespace {

class ExprPrint : public ExprTest {};

TEST_F(ExprPrint, InfixOperatorsAndTheirTexts)
{
    struct Case { uint32_t kind; const char *text; } cases[] = {
        {kExprAssign, "a = b"}, {kExprAdd, "a + b"}, {kExprSub, "a - b"}, {kExprMul, "a * b"},
        {kExprDiv, "a / b"}, {kExprRem, "a % b"}, {kExprAnd, "a & b"}, {kExprOr, "a | b"},
        {kExprXor, "a ^ b"}, {kExprShl, "a << b"}, {kExprSar, "a >> b"}, {kExprShl2, "a << b"},
        {kExprShr, "(unsigned)a >> b"}, {kExprCompare, "a - b"}, {kExprEq, "a == b"}, {kExprNe, "a != b"},
        {kExprGt, "a > b"}, {kExprLt, "a < b"}, {kExprGe, "a >= b"}, {kExprLe, "a <= b"},
        {kExprLogicalAnd, "a && b"}, {kExprLogicalOr, "a || b"}, {kExprMerge, "(a) := (b)"},
        {kExprNone, "a ?_? b"}, {kExprShift16, "a ?_? b"}, {kExprAssembly, "a ?_? b"}, {77, "a ?_? b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P(N(c.kind, V("a"), V("b"))), c.text) << c.kind;
}

// An unsigned comparison casts its operands by their size; a constant takes
// the other operand's type and keeps no cast unless both are constants.
TEST_F(ExprPrint, UnsignedComparisonsCastTheirOperands)
{
    auto sized = [](ExprNode *node, int16_t size) {
        node->size = size;
        return node;
    };
    struct Case { ExprNode *tree; const char *text; } cases[] = {
        {N(kExprUGt, V("a"), V("b")), "(unsigned)a > (unsigned)b"},
        {N(kExprULt, V("a"), C(10)), "(unsigned)a < 0xa"},
        {N(kExprUGe, C(3), V("b")), "3 >= (unsigned)b"},
        {N(kExprULe, C(3), C(4)), "(unsigned)3 <= 4"},
        {N(kExprULt, sized(V("a"), 1), sized(V("b"), 1)), "(unsigned char)a < (unsigned char)b"},
        {N(kExprULt, sized(V("a"), 2), C(7)), "(unsigned short)a < 7"},
        {N(kExprULt, sized(V("a"), 8), sized(V("b"), 8)), "(unsigned long long)a < (unsigned long long)b"},
        // The cast binds as a unary operator: a sum is parenthesised, a
        // dereference is not.
        {N(kExprULt, N(kExprAdd, V("a"), C(1)), N(kExprDeref, V("p"))), "(unsigned)(a + 1) < (unsigned) *p"},
        // As an operand the comparison ranks with the signed ones.
        {N(kExprLogicalAnd, N(kExprUGt, V("a"), V("b")), N(kExprEq, V("c"), C(0))),
         "(unsigned)a > (unsigned)b && c == 0"},
        {N(kExprEq, N(kExprULt, V("a"), V("b")), C(0)), "(unsigned)a < (unsigned)b == 0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P(c.tree), c.text);
}

// Each level with operands of its own level on both sides: the left one
// groups without parentheses, the right one needs them.
TEST_F(ExprPrint, EqualLevelsParenthesiseTheRightOperand)
{
    uint32_t kinds[] = {kExprAdd, kExprSub, kExprMul, kExprDiv, kExprRem, kExprAnd, kExprOr, kExprXor,
                        kExprShl, kExprSar, kExprEq, kExprNe, kExprGt, kExprLt, kExprGe, kExprLe,
                        kExprLogicalAnd, kExprLogicalOr};
    for (uint32_t k : kinds) {
        std::string op = GetExprKindInfo(k).text;
        ExprNode *tree = N(k, N(k, V("a"), V("b")), N(k, V("c"), V("d")));
        EXPECT_EQ(P(tree), "a" + op + "b" + op + "(c" + op + "d)") << k;
    }
    // The assignment groups to the right: both sides of its own level.
    EXPECT_EQ(P(N(kExprAssign, N(kExprAssign, V("a"), V("b")), N(kExprAssign, V("c"), V("d")))),
              "(a = b) = (c = d)");
}

TEST_F(ExprPrint, ParenthesesFollowC)
{
    ExprNode *p = V("p"), *i = V("i");
    struct Case { ExprNode *tree; const char *text; } cases[] = {
        {N(kExprSub, V("a"), N(kExprAdd, V("b"), V("c"))), "a - (b + c)"},
        {N(kExprMul, V("a"), N(kExprAdd, V("b"), V("c"))), "a * (b + c)"},
        {N(kExprAdd, N(kExprMul, V("a"), V("b")), V("c")), "a * b + c"},
        {N(kExprAdd, V("a"), N(kExprMul, V("b"), V("c"))), "a + b * c"},
        {N(kExprShl, N(kExprAdd, V("a"), V("b")), V("c")), "a + b << c"},
        {N(kExprOr, N(kExprAnd, V("a"), V("b")), N(kExprXor, V("c"), V("d"))), "a & b | c ^ d"},
        {N(kExprAnd, N(kExprOr, V("a"), V("b")), V("c")), "(a | b) & c"},
        {N(kExprLogicalOr, N(kExprLogicalAnd, V("a"), V("b")), V("c")), "a && b || c"},
        {N(kExprLogicalAnd, N(kExprLogicalOr, V("a"), V("b")), V("c")), "(a || b) && c"},
        {N(kExprEq, N(kExprLt, V("a"), V("b")), V("c")), "a < b == c"},
        // The compare node is a subtraction.
        {N(kExprCompare, V("a"), N(kExprSub, V("b"), V("c"))), "a - (b - c)"},
        {N(kExprCompare, N(kExprSub, V("a"), V("b")), V("c")), "a - b - c"},
        {N(kExprCompare, N(kExprShl, V("a"), V("b")), V("c")), "(a << b) - c"},
        {N(kExprLt, N(kExprCompare, V("a"), V("b")), V("c")), "a - b < c"},
        // Objects, bases, callees and x++ operands that are not primary
        // or postfix expressions.
        {N(kExprArrayElement, N(kExprAdd, p, C(1)), i), "(p + 1)[i]"},
        {N(kExprArrayElement, N(kExprDeref, p), i), "( *p)[i]"},
        {N(kExprArrayElement, N(kExprArrayElement, p, i), i), "p[i][i]"},
        {N(kExprPtrMember, N(kExprDeref, p), V("m")), "( *p)->m"},
        {N(kExprMember, N(kExprPtrMember, p, V("a")), V("b")), "p->a.b"},
        // The member of an object's address is the object's member.
        {N(kExprPtrMember, N(kExprAddressOf, V("s")), V("m")), "s.m"},
        {N(kExprPtrMember, N(kExprAddressOf, N(kExprDeref, p)), V("m")), "( *p).m"},
        {N(kExprCall, N(kExprDeref, V("fp")), V("x")), "( *fp)(x)"},
        {N(kExprCall, N(kExprPtrMember, p, V("f")), nullptr), "p->f()"},
        {N(kExprPostInc, N(kExprDeref, p)), "( *p)++"},
        {N(kExprDeref, N(kExprPostInc, p)), " *p++"},
        // An element is a postfix expression under an operator; the extra
        // parentheses of a cast stay.
        {N(kExprAdd, N(kExprArrayElement, V("a"), i), C(1)), "a[i] + 1"},
        {N(kExprAssign, N(kExprArrayElement, V("a"), i), C(1)), "a[i] = 1"},
        {N(kExprAdd, N(kExprCast, V("x")), C(1)), "((x)) + 1"},
        // The select: a condition of its own level, a value when false
        // above it.
        {N(kExprSelect, N(kExprSelect, V("a"), N(kExprSelect, V("b"), V("c"))),
           N(kExprSelect, V("d"), V("e"))), "(a ? b : c) ? d : e"},
        {N(kExprSelect, V("a"), N(kExprSelect, V("b"), N(kExprSelect, V("c"), N(kExprSelect, V("d"), V("e"))))),
         "a ? b : c ? d : e"},
        {N(kExprAdd, N(kExprSelect, V("a"), N(kExprSelect, V("b"), V("c"))), C(1)), "(a ? b : c) + 1"},
        {N(kExprAssign, V("x"), N(kExprAdd, V("a"), V("b"))), "x = a + b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P(c.tree), c.text);
}

TEST_F(ExprPrint, PrefixForms)
{
    struct Case { ExprNode *tree; const char *text; } cases[] = {
        {N(kExprLogicalNot, V("x")), " !x"},
        {N(kExprNot, N(kExprAdd, V("a"), V("b"))), " ~(a + b)"},
        {N(kExprDeref, C(10)), " *0x0000000A"},
        {N(kExprDeref, C(0x123456789)), " *0x0000000123456789"},
        {N(kExprAddressOf, V("x")), " &x"},
        {N(kExprPreInc, V("x")), " ++x"},
        {N(kExprPreDec, N(kExprDeref, V("p"))), " --( *p)"},
        {N(kExprDeref, N(kExprPreInc, V("p"))), " * ++p"},
        {N(kExprDeref, Label(3)), " *L3"},
        {N(kExprLogicalNot), " !"},
        {N(kExprGoto, Label(3)), "goto L3"},
        {N(kExprGoto, V("x")), "goto x"},
        {N(kExprShift17, V("x")), " ?_? x"},
        {N(kExprNone), " ?_? "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P(c.tree), c.text);
}

TEST_F(ExprPrint, StatementAndPostfixForms)
{
    ExprNode *condGoto = N(kExprCondGoto, nullptr, N(kExprLt, V("a"), V("b")));
    condGoto->payload.target = Label(4);
    ExprNode *targets = Label(1);
    targets->right = Label(2);
    targets->right->right = Reg(5);
    Member member;
    member.name = "next";
    ExprNode *viaPayload = N(kExprPtrMember, V("p"));
    viaPayload->payload.member = &member;
    ExprNode *ret = N(kExprReturn, nullptr, C(8));
    ExprNode *real = N(kExprFloatConstant);
    real->payload.real = 1.5;
    ExprNode *temp = N(kExprTemp);
    temp->payload.value = 12;
    // Intrinsics print as calls of their names; an unknown one as
    // "__intrinsic".
    ExprNode *scan = N(kExprIntrinsic, V("x"));
    scan->payload.value = kIntrinsicBitScanReverse;
    ExprNode *high = N(kExprIntrinsic, N(kExprAdd, V("a"), V("b")), V("c"));
    high->payload.value = kIntrinsicMulHighUnsigned;
    ExprNode *unknown = N(kExprIntrinsic, V("x"));
    unknown->payload.value = 200;
    struct Case { ExprNode *tree; const char *text; } cases[] = {
        {condGoto, "if (a < b) goto L4"},
        {scan, "__bsr(x)"},
        {high, "__umulh(a + b, c)"},
        {N(kExprXor, scan, C(3)), "__bsr(x) ^ 3"},
        {unknown, "__intrinsic(x)"},
        {N(kExprGoto, V("x"), targets), "goto x[L1, L2, r5]"},
        {N(kExprCall, V("f"), N(kExprSequence, V("a"), N(kExprSequence, V("b"), V("c")))), "f(a, b, c)"},
        {N(kExprCall, V("f"), N(kExprSequence, V("a"), N(kExprSequence, V("b")))), "f(a, b)"},
        {N(kExprCall, V("f")), "f()"},
        {ret, "return"},
        {N(kExprReturn, V("x"), C(8)), "return x"},
        {N(kExprSelect, V("c"), N(kExprSelect, V("a"), V("b"))), "c ? a : b"},
        {N(kExprSequence, V("a"), V("b")), "a, b"},
        {N(kExprSequence, nullptr, V("b")), "asm(\"?_?\");, b"},
        {viaPayload, "p->next"},
        {N(kExprMember, V("s"), V("f")), "s.f"},
        {N(kExprMember, V("s")), "s.?"},
        {N(kExprPostDec, V("x")), "x--"},
        {N(kExprPush, V("x")), "_push(x)"},
        {N(kExprPop, V("x")), "_pop(x)"},
        {N(kExprFSave, V("x")), "#fsave(x)"},
        {N(kExprFRestore), "#frestore()"},
        {N(kExprBlockOpen), "{"},
        {N(kExprBlockClose), "}"},
        {N(kExprArrayElement, V("a"), C(2)), "a[2]"},
        {N(kExprCast, V("x")), "(x)"},
        {C(9), "9"},
        {C(10), "0xa"},
        {C(-1), "-1"},
        {C(-9), "-9"},
        {C(-48), "-0x30"},
        {C(INT64_MIN), "-0x8000000000000000"},
        // Negative offsets read as offsets.
        {N(kExprAdd, V("x"), C(-48)), "x - 0x30"},
        {N(kExprAdd, V("x"), C(INT64_MIN)), "x + -0x8000000000000000"},
        {N(kExprSub, V("x"), C(-5)), "x - -5"},
        {N(kExprArrayElement, V("a"), C(-6)), "a[-6]"},
        {Label(7), "L7"},
        {temp, "_t12"},
        {real, "1.5"},
        {N(kExprLocation), "?loc?"},
        {N(kExprString), "?str?"},
        {N(kExprSymbol), "?sym?"},
        {Reg(3), "r3"},
        {Loc(Location(kLocAbsolute, Address(0x401000))), "0x00401000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P(c.tree), c.text);
}

TEST_F(ExprPrint, RegistersByTheCurrentProcessorsNames)
{
    TestProcessor cpu;
    context.processor = &cpu;
    EXPECT_EQ(P(N(kExprAssign, Reg(0), Reg(2, kExprParamLocation))), "__eax = __al");
    EXPECT_EQ(P(Reg(9)), "r9"); // a number the processor lacks
    context.processor = nullptr;
    EXPECT_EQ(P(Reg(0)), "r0");
}

TEST_F(ExprPrint, CastsPrintTheirType)
{
    Type type;
    type.name = "intOrPtr";
    ExprNode *cast = N(kExprCast, V("x"));
    cast->type = &type;
    EXPECT_EQ(P(cast), "(intOrPtr)(x)");
    type.name = "odd@type";
    EXPECT_EQ(P(cast), "(odd@@type)(x)");
}

// A cast over casts to the same type (the same type, or one that prints
// alike) says it once; an unsigned comparison adds no cast to an operand
// already cast to the type it would write.
TEST_F(ExprPrint, CastsToTheSameTypeSayItOnce)
{
    Type byte, twin, word, uint;
    byte.name = "unsigned char";
    twin.name = "unsigned char";
    word.name = "unsigned short";
    uint.name = "unsigned int";
    auto cast = [this](Type *type, ExprNode *operand) {
        ExprNode *n = N(kExprCast, operand);
        n->type = type;
        return n;
    };
    auto sized = [](ExprNode *node, int16_t size) {
        node->size = size;
        return node;
    };
    ExprNode *loop = cast(&byte, nullptr);
    loop->left = cast(&byte, loop);
    struct Case { ExprNode *tree; const char *text; } cases[] = {
        {cast(&byte, cast(&byte, V("x"))), "(unsigned char)(x)"},
        {cast(&byte, cast(&twin, cast(&byte, V("x")))), "(unsigned char)(x)"},
        {cast(&byte, cast(&word, V("x"))), "(unsigned char)((unsigned short)(x))"},
        {cast(&word, cast(&byte, cast(&byte, V("x")))), "(unsigned short)((unsigned char)(x))"},
        {loop, "(unsigned char)(!CYCLE!)"},
        {N(kExprUGt, sized(cast(&byte, V("x")), 1), C(90)), "(unsigned char)(x) > 0x5a"},
        {N(kExprULt, sized(cast(&byte, N(kExprSub, V("x"), C(48))), 1), C(9)), "(unsigned char)(x - 0x30) < 9"},
        {N(kExprULe, sized(cast(&word, V("x")), 1), C(9)), "(unsigned char)((unsigned short)(x)) <= 9"},
        {N(kExprUGt, cast(&uint, V("x")), V("y")), "(unsigned int)(x) > (unsigned)y"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P(c.tree), c.text);
}

TEST_F(ExprPrint, CyclesPrintAsCycle)
{
    ExprNode *add = N(kExprAdd, V("a"));
    add->right = add;
    EXPECT_EQ(P(add), "a + !CYCLE!");
    ExprNode *mul = N(kExprMul, V("b"));
    ExprNode *sum = N(kExprAdd, V("a"), mul);
    mul->right = sum;
    EXPECT_EQ(P(sum), "a + b * !CYCLE!");
    ExprNode *seq = N(kExprSequence, V("a"));
    seq->right = N(kExprSequence, V("b"), seq);
    EXPECT_EQ(P(seq), "a, b, !CYCLE!");
    ExprNode *call = N(kExprCall, V("f"));
    call->right = N(kExprSequence, V("a"));
    call->right->right = call->right; // a chain that loops on itself
    EXPECT_EQ(P(call), "f(a)");
    ExprNode *deref = N(kExprDeref);
    deref->left = deref;
    EXPECT_EQ(P(deref), " *!CYCLE!");
}

TEST_F(ExprPrint, DeepLongAndSharedTrees)
{
    const int kDepth = 200000;
    ExprNode *chain = V("x");
    for (int i = 0; i < kDepth; ++i)
        chain = N(kExprAdd, chain, C(1));
    std::string text = P(chain);
    EXPECT_EQ(text.size(), 1 + kDepth * 4u);
    EXPECT_EQ(text.substr(0, 9), "x + 1 + 1");

    ExprNode *seq = V("last");
    for (int i = 0; i < kDepth; ++i)
        seq = N(kExprSequence, C(1), seq);
    EXPECT_EQ(P(seq).size(), kDepth * 3u + 4);

    // Each level uses the one below twice: 2^60 leaves. The text stops
    // with " ..." instead of growing without bound.
    ExprNode *shared = V("x");
    for (int i = 0; i < 60; ++i)
        shared = N(kExprAdd, shared, shared);
    text = P(shared);
    EXPECT_LT(text.size(), (5u << 20));
    EXPECT_EQ(text.substr(text.size() - 4), " ...");
}

// A file holding a few strings, mapped at 0x1000 from file offset 0x10.
class ExprPrintStrings : public ExprTest {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/exprstrXXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        path = name;
        std::string bytes(0x10, 'Z');
        bytes += std::string("hi\n\t\"q\"\\@x\x01\x7f\xe9", 13) + '\0';
        bytes += "plain";  // no NUL: the section ends after it
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        file = new BinaryFile(path.c_str());
        ASSERT_TRUE(file->Open());
        Section *section = new Section(file, 0x10, static_cast<uint32_t>(bytes.size() - 0x10));
        section->start = Address(0x1000);
        section->flags = kSectRead | kSectData;
        file->AddSection(section);
        file->SortSections();
        context.file = file;
    }
    void TearDown() override
    {
        delete file;
        unlink(path.c_str());
    }
    ExprNode *Str(AddrRange &range, uint64_t address)
    {
        range.start = Address(address);
        ExprNode *n = N(kExprString);
        n->payload.string = &range;
        return n;
    }

    std::string path;
    BinaryFile *file = nullptr;
};

TEST_F(ExprPrintStrings, LiteralsAreValidCWithAtDoubled)
{
    AddrRange first, second, nowhere;
    EXPECT_EQ(P(Str(first, 0x1000)), "\"hi\\n\\t\\\"q\\\"\\\\@@x\\001\\177\xe9\"");
    // The address-of prefix is left out before a string literal.
    EXPECT_EQ(P(N(kExprAddressOf, Str(first, 0x1003))), "\"\\t\\\"q\\\"\\\\@@x\\001\\177\xe9\"");
    EXPECT_EQ(P(Str(second, 0x100e)), "\"plain\"");
    EXPECT_EQ(P(Str(nowhere, 0x9000)), "?str?");
    context.file = nullptr;
    EXPECT_EQ(P(Str(first, 0x1000)), "?str?");
}

// A floating-point constant prints as a C floating literal of its value:
// the fewest digits that read back as it, a point where the digits have
// none, "f" for a float; no literal exists for infinities and NaNs.
TEST_F(ExprPrint, FloatingConstantsPrintAsFloatingLiterals)
{
    auto real = [this](double value, int16_t size) {
        ExprNode *n = N(kExprFloatConstant);
        n->payload.real = value;
        n->size = size;
        return n;
    };
    struct Case { ExprNode *tree; const char *text; } cases[] = {
        {real(1.0, 8), "1.0"},
        {real(9100.5, 8), "9100.5"},
        {real(0.5, 8), "0.5"},
        {real(-2.0, 8), "-2.0"},
        {real(0.1, 8), "0.1"},
        {real(3.141592653589793, 8), "3.141592653589793"},
        {real(1e300, 8), "1e+300"},
        {real(10.0, 8), "10.0"},
        {real(1e14, 8), "100000000000000.0"},
        {real(1e-5, 8), "1e-05"},
        {real(0.0, 0), "0.0"},
        {real(static_cast<float>(0.1), 4), "0.1f"},
        {real(2.0, 4), "2.0f"},
        {real(std::numeric_limits<double>::infinity(), 8), "(1.0 / 0.0)"},
        {real(-std::numeric_limits<double>::infinity(), 4), "(-1.0f / 0.0f)"},
        {real(std::numeric_limits<double>::quiet_NaN(), 8), "(0.0 / 0.0)"},
        // Extended values (x87's 10 bytes, m68k's 12, a 16-byte long double).
        {real(1.0, 10), "1.0L"},
        {real(0.1, 12), "0.1L"},
        {real(-2.5e-300, 16), "-2.5e-300L"},
        {real(std::numeric_limits<double>::infinity(), 10), "(1.0L / 0.0L)"},
        {real(std::numeric_limits<double>::quiet_NaN(), 12), "(0.0L / 0.0L)"},
        {N(kExprMul, V("x"), real(9100.5, 8)), "x * 9100.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P(c.tree), c.text);
}

class ExprPrintSymbols : public ExprTest {
protected:
    ExprNode *Sym(Symbol &symbol)
    {
        ExprNode *n = N(kExprSymbol);
        n->payload.symbol = &symbol;
        return n;
    }
    void Name(Symbol &symbol, const char *text)
    {
        names.push_back(std::make_unique<NameEntry>(text, &symbol));
        symbol.name = names.back().get();
    }
    std::vector<std::unique_ptr<NameEntry>> names;
};

// A shift right prints as C computes it: a logical shift reads its operand
// as the unsigned number of its width unless the text already reads so (a
// cast or a symbol declared unsigned, a logical shift, arithmetic over
// one); an arithmetic shift of an operand C reads as unsigned reads it
// signed. A non-negative constant shifts alike either way.
TEST_F(ExprPrintSymbols, ShiftsRightPrintTheirSignedness)
{
    Type uint, sint;
    uint.kind = sint.kind = kTypeInteger;
    uint.name = "unsigned int";
    uint.signedness = kTypeUnsigned;
    sint.name = "signed int";
    sint.signedness = kTypeSigned;
    TestVariable u(Address(0x402000)), s(Address(0x402004));
    Name(u, "u");
    Name(s, "s");
    u.type = &uint;
    s.type = &sint;
    auto sized = [](ExprNode *node, int16_t size) {
        node->size = size;
        return node;
    };
    auto cast = [this](Type *type, ExprNode *operand) {
        ExprNode *n = N(kExprCast, operand);
        n->type = type;
        return n;
    };
    ExprNode *diff = N(kExprSub, V("hi"), V("lo"));
    struct Case { ExprNode *tree; const char *text; } cases[] = {
        {N(kExprShr, V("x"), C(31)), "(unsigned)x >> 0x1f"},
        {N(kExprShr, sized(V("x"), 1), C(7)), "(unsigned char)x >> 7"},
        {N(kExprShr, sized(V("x"), 2), C(15)), "(unsigned short)x >> 0xf"},
        {sized(N(kExprShr, V("x"), C(63)), 8), "(unsigned long long)x >> 0x3f"},
        {N(kExprShr, Sym(s), C(31)), "(unsigned)s >> 0x1f"},
        {N(kExprShr, Sym(u), C(31)), "u >> 0x1f"},
        {N(kExprShr, cast(&uint, V("x")), C(31)), "((unsigned int)(x)) >> 0x1f"},
        {N(kExprShr, C(0x80), V("n")), "0x80 >> n"},
        {N(kExprShr, C(-8), V("n")), "(unsigned)-8 >> n"},
        {N(kExprShr, N(kExprShr, V("x"), C(4)), C(2)), "(unsigned)x >> 4 >> 2"},
        {N(kExprShr, N(kExprAdd, V("x"), V("y")), C(1)), "(unsigned)(x + y) >> 1"},
        {N(kExprShr, N(kExprAnd, V("x"), C(255)), C(1)), "(unsigned)(x & 0xff) >> 1"},
        {N(kExprAnd, N(kExprShr, V("x"), C(31)), C(1)), "(unsigned)x >> 0x1f & 1"},
        {N(kExprSar, N(kExprAdd, N(kExprShr, C(0), C(31)), V("x")), C(1)), "(0 >> 0x1f) + x >> 1"},
        {N(kExprSar, V("x"), C(1)), "x >> 1"},
        {N(kExprSar, Sym(s), C(1)), "s >> 1"},
        {N(kExprSar, Sym(u), C(1)), "(int)u >> 1"},
        {N(kExprSar, sized(Sym(u), 8), C(1)), "(long long)u >> 1"},
        // The midpoint lo + (hi - lo) / 2 as compilers compute it.
        {N(kExprAdd, V("lo"), N(kExprSar, N(kExprAdd, diff, N(kExprShr, diff, C(31))), C(1))),
         "lo + ((int)(hi - lo + ((unsigned)(hi - lo) >> 0x1f)) >> 1)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P(c.tree), c.text);
}

// A register or temporary that the procedure declares reads as its declared
// type: a logical shift of one declared unsigned needs no cast, an
// arithmetic shift of it needs a signed one; a register read in fewer bytes
// than declared, and a place declared nothing, keep the plain reading.
TEST_F(ExprPrint, ShiftsOfDeclaredRegistersAndTemporaries)
{
    Type uint, sint;
    uint.kind = sint.kind = kTypeInteger;
    uint.size = sint.size = 4;
    uint.name = "unsigned int";
    uint.signedness = kTypeUnsigned;
    sint.name = "signed int";
    sint.signedness = kTypeSigned;
    // Register 1 declared unsigned, register 2 signed; temporary 7
    // unsigned.
    context.declaredType = [&](const Location &place) -> const Type * {
        if (place.kind == kLocRegister)
            return place.reg == 1 ? &uint : place.reg == 2 ? &sint : nullptr;
        return place.kind == kLocTemp && place.value == 7 ? &uint : nullptr;
    };
    auto reg = [this](uint16_t number, int16_t size) {
        ExprNode *n = Reg(number);
        n->size = size;
        return n;
    };
    auto temp = [this](int64_t number) {
        Location loc;
        loc.kind = kLocTemp;
        loc.value = number;
        return Loc(loc);
    };
    struct Case { ExprNode *tree; const char *text; } cases[] = {
        {N(kExprShr, reg(1, 4), C(31)), "r1 >> 0x1f"},
        {N(kExprSar, reg(1, 4), C(1)), "(int)r1 >> 1"},
        {N(kExprShr, reg(2, 4), C(31)), "(unsigned)r2 >> 0x1f"},
        {N(kExprSar, reg(2, 4), C(1)), "r2 >> 1"},
        {N(kExprShr, reg(3, 4), C(31)), "(unsigned)r3 >> 0x1f"},
        {N(kExprSar, reg(1, 2), C(1)), "r1 >> 1"},
        {N(kExprShr, temp(7), C(3)), "_t7 >> 3"},
        {N(kExprSar, temp(7), C(3)), "(int)_t7 >> 3"},
        {N(kExprSar, temp(8), C(3)), "_t8 >> 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(P(c.tree), c.text);
    context.declaredType = nullptr;
    EXPECT_EQ(P(N(kExprShr, reg(1, 4), C(31))), "(unsigned)r1 >> 0x1f");
}

// The code adds bytes to an address; C adds elements to a pointer. An
// offset from a pointer to wider elements prints in elements when it is
// whole elements, else on the byte address.
TEST_F(ExprPrintSymbols, OffsetsFromTypedPointersCountElements)
{
    Type byte, word, quad, any, bytePtr, wordPtr, quadPtr, voidPtr;
    byte.kind = word.kind = quad.kind = kTypeInteger;
    byte.size = 1;
    word.size = 4;
    quad.size = 8;
    any.kind = kTypeVoid;
    for (Type *ptr : {&bytePtr, &wordPtr, &quadPtr, &voidPtr}) {
        ptr->kind = kTypePointer;
        ptr->size = 4;
    }
    bytePtr.target = &byte;
    wordPtr.target = &word;
    quadPtr.target = &quad;
    voidPtr.target = &any;
    word.name = "int";
    quad.name = "long long";
    byte.name = "char";
    TestVariable c(Address(0x402000)), w(Address(0x402004)), q(Address(0x402008)), v(Address(0x40200c));
    Name(c, "c");
    Name(w, "w");
    Name(q, "q");
    Name(v, "v");
    c.type = &bytePtr;
    w.type = &wordPtr;
    q.type = &quadPtr;
    v.type = &voidPtr;
    auto typed = [](ExprNode *node, Type *type) {
        node->type = type;
        return node;
    };
    struct Case { ExprNode *tree; const char *text; } cases[] = {
        {N(kExprAdd, Sym(c), C(4)), "c + 4"},
        {N(kExprAdd, Sym(v), C(4)), "v + 4"},
        {N(kExprAdd, Sym(w), C(4)), "w + 1"},
        {N(kExprSub, Sym(w), C(4)), "w - 1"},
        {N(kExprAdd, Sym(w), C(-8)), "w - 2"},
        {N(kExprSub, Sym(w), C(-8)), "w + 2"},
        {N(kExprAdd, Sym(q), C(0x80)), "q + 0x10"},
        {N(kExprAdd, Sym(w), C(2)), "(char*)w + 2"},
        {N(kExprSub, Sym(q), C(12)), "(char*)q - 0xc"},
        {N(kExprAdd, typed(N(kExprCast, V("p")), &wordPtr), C(12)), "((int*)(p)) + 3"},
        {N(kExprAdd, typed(V("p"), &wordPtr), C(12)), "p + 0xc"},
        {N(kExprAdd, V("p"), C(12)), "p + 0xc"},
        {N(kExprDeref, N(kExprAdd, Sym(w), C(4))), " *(w + 1)"},
        {N(kExprAdd, N(kExprAdd, Sym(w), C(4)), V("i")), "w + 1 + i"},
        {N(kExprAdd, Sym(w), V("i")), "w + i"},
        // A scaled index counts bytes too: whole elements of it, or the
        // byte address.
        {N(kExprAdd, Sym(w), N(kExprShl2, V("i"), C(3))), "w + i * 2"},
        {N(kExprAdd, Sym(w), N(kExprShl, V("i"), C(2))), "w + i"},
        {N(kExprSub, Sym(q), N(kExprMul, V("i"), C(24))), "q - i * 3"},
        {N(kExprAdd, Sym(q), N(kExprShl, N(kExprAdd, V("i"), V("j")), C(4))), "q + (i + j) * 2"},
        {N(kExprAdd, Sym(w), N(kExprShl, V("i"), C(1))), "(char*)w + (i << 1)"},
        {N(kExprAdd, Sym(q), N(kExprMul, V("i"), C(12))), "(char*)q + i * 0xc"},
        {N(kExprAdd, Sym(c), N(kExprShl, V("i"), C(3))), "c + (i << 3)"},
        {N(kExprAdd, Sym(w), N(kExprShl, V("i"), V("k"))), "w + (i << k)"},
        // A read at a byte offset into an object: the cast goes onto its
        // address and the offset counts the read's elements.
        {N(kExprDeref, typed(N(kExprCast, N(kExprAdd, N(kExprAddressOf, Sym(v)), C(8))), &quadPtr)),
         " *((long long*) &v + 1)"},
        {N(kExprDeref, typed(N(kExprCast, N(kExprSub, N(kExprAddressOf, Sym(v)), C(-0x18))), &wordPtr)),
         " *((int*) &v + 6)"},
        {N(kExprDeref, typed(N(kExprCast, N(kExprAdd, N(kExprAddressOf, Sym(v)), C(-4))), &wordPtr)),
         " *((int*) &v - 1)"},
        {N(kExprDeref, typed(N(kExprCast, N(kExprAdd, N(kExprAddressOf, Sym(v)), C(3))), &wordPtr)),
         " *((int*)((char*) &v + 3))"},
        {N(kExprDeref, typed(N(kExprCast, N(kExprAdd, N(kExprAddressOf, Sym(v)), C(3))), &bytePtr)),
         " *((char*)( &v + 3))"},
        {N(kExprDeref, typed(N(kExprCast, N(kExprAdd, N(kExprAddressOf, Sym(v)), V("i"))), &wordPtr)),
         " *((int*)( &v + i))"},
    };
    for (const auto &tc : cases)
        EXPECT_EQ(P(tc.tree), tc.text);
}

TEST_F(ExprPrintSymbols, NamesLinksAndAddresses)
{
    TestVariable count(Address(0x402000)), at(Address(0x402004)), unnamed(Address(0x402008));
    Name(count, "count");
    Name(at, "_f@8");
    Function printfFn(Address(0x401000)), odd(Address(0x401010));
    Name(printfFn, "printf(const char *, ...)");
    Name(odd, "f@1(int)");
    EXPECT_EQ(P(Sym(count)), "count");
    EXPECT_EQ(P(Sym(at)), "_f@@8");
    EXPECT_EQ(P(Sym(unnamed)), "M00402008");
    EXPECT_EQ(P(Sym(printfFn)), "@zav 0x00401000@printf@");
    EXPECT_EQ(P(Sym(odd)), "@zav 0x00401010@f@@1@");
    EXPECT_EQ(P(N(kExprCall, Sym(printfFn), Sym(count))), "@zav 0x00401000@printf@(count)");
}

TEST_F(ExprPrintSymbols, WhatAnImportSlotPointsToPrintsAsTheImport)
{
    TestVariable slot(Address(0x402000)), bare(Address(0x402004)), plain(Address(0x402008));
    Name(slot, "__imp__stdout");
    Name(bare, "__imp__");
    Name(plain, "table");
    Function stdoutFn(Address(0x401000));
    Name(stdoutFn, "__imp__stdout");
    EXPECT_EQ(P(N(kExprDeref, Sym(slot))), "stdout");
    EXPECT_EQ(P(N(kExprAssign, N(kExprDeref, Sym(slot)), N(kExprDeref, Sym(slot)))), "stdout = stdout");
    EXPECT_EQ(P(N(kExprCall, N(kExprDeref, Sym(slot)))), "stdout()");
    // The slot itself, a slot without a name after the prefix, another
    // variable and a symbol of another kind keep their dereference.
    EXPECT_EQ(P(Sym(slot)), "__imp__stdout");
    EXPECT_EQ(P(N(kExprDeref, Sym(bare))), " *__imp__");
    EXPECT_EQ(P(N(kExprDeref, Sym(plain))), " *table");
    EXPECT_EQ(P(N(kExprDeref, Sym(stdoutFn))), " *@zav 0x00401000@__imp__stdout@");
}

TEST_F(ExprPrintSymbols, ProceduresPrintTheirLink)
{
    Proc mainProc(Address(0x401000)), winMain(Address(0x401020)), anonymous(Address(0x401040));
    Name(mainProc, "main");
    Name(winMain, "_WinMain@16");
    EXPECT_EQ(P(Sym(mainProc)), "@zav main@main@");
    EXPECT_EQ(P(Sym(winMain)), "@zav 0x00401020@_WinMain@@16@");
    EXPECT_EQ(P(Sym(anonymous)), "@zav 0x00401040@L00401040@");

    Function described(Address(0x401040));
    Name(described, "helper");
    anonymous.function = &described;
    mainProc.function = &described;
    EXPECT_EQ(P(Sym(anonymous)), "@zav 0x00401040@helper@");
    EXPECT_EQ(P(Sym(mainProc)), "@zav main@main@");

    String text;
    PrintProcLink(text, anonymous, &described);
    EXPECT_STREQ(text.Text(), "@zav 0x00401040@helper@");
}

// A demangled name carries its parameter list: a call shows the name
// without it, the link still runs "zav" on the whole name, and the
// procedure's own link (headers, caller lists) keeps it.
TEST_F(ExprPrintSymbols, DemangledProcedureNamesDropTheirParameterList)
{
    Proc mangle(Address(0x401000)), op(Address(0x401010)), anon(Address(0x401020)), plain(Address(0x401030));
    Name(mangle, "zav::mangle(int )");
    Name(op, "A::operator()(int , char * )");
    Name(anon, "(anonymous namespace)::f(int )");
    Name(plain, "(odd)");
    TestVariable x(Address(0x402000));
    Name(x, "x");
    EXPECT_EQ(P(N(kExprCall, Sym(mangle), Sym(x))), "@zav zav::mangle(int )@zav::mangle@(x)");
    EXPECT_EQ(P(Sym(op)), "@zav A::operator()(int , char * )@A::operator()@");
    EXPECT_EQ(P(Sym(anon)), "@zav (anonymous namespace)::f(int )@(anonymous namespace)::f@");
    EXPECT_EQ(P(Sym(plain)), "@zav (odd)@(odd)@");

    String text;
    PrintProcLink(text, mangle, nullptr);
    EXPECT_STREQ(text.Text(), "@zav zav::mangle(int )@zav::mangle(int )@");

    Proc unnamed(Address(0x401040));
    Function described(Address(0x401040));
    Name(described, "ns::g(char )");
    unnamed.function = &described;
    EXPECT_EQ(P(Sym(unnamed)), "@zav 0x00401040@ns::g@");
}

} // namespace
