// Data flow: propagation, dead assignments and single-use substitution over
// small procedures built by hand, printed after each mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "binfile/Function.h"
#include "foundation/Trace.h"
#include "ir/ExprTree.h"
#include "ircore/Intrinsic.h"
#include "ircore/Location.h"
#include "processors/Register.h"
#include "decompiler/dataflow/ZeroExtension.h"
#include "decompiler/dataflow/UsesDefs.h"
#include "tests/decompiler/dataflow/DataFlowTestTools.h"
#include "tests/support/TestVariable.h"

namespace {

enum { rax = AliasCpu::rax, rcx = AliasCpu::rcx, rdx = AliasCpu::rdx, rsp = AliasCpu::rsp,
       rdi = AliasCpu::rdi, eax = AliasCpu::eax, ax = AliasCpu::ax, al = AliasCpu::al, edi = AliasCpu::edi };

// The three steps: temporaries only, expression propagation at level 8
// (nothing removed) and at level 9.
enum Mode { kTemps, kLevel8, kLevel9 };

// A procedure built by `build` and the text propagation at level 9 leaves.
struct Level9Case {
    const char *name;
    std::function<void()> build;
    const char *text;
};

class DataFlowPropagate : public DataFlowTest {
protected:
    int RunMode(Mode mode)
    {
        return mode == kTemps ? DataFlow::PropagateTemps(&proc)
                              : DataFlow::PropagateExpressions(&proc, mode == kLevel8 ? 8 : 9);
    }
    // Every block's statements, empty ones left out.
    std::string Text()
    {
        String out;
        for (BasicBlock *block : proc.Analysis().blocks)
            for (Statement *s : block->statements)
                if (!(s->kind == kStmtExpression && (!s->expr || !s->expr->root)))
                    s->Print(out, 0);
        return out.Text() ? out.Text() : "";
    }
    void Reset()
    {
        proc.Analysis().blocks.Clear();
        proc.Analysis().allBlocks.DeleteAll();
    }
    template <size_t Count>
    void ExpectLevel9(const Level9Case (&cases)[Count])
    {
        for (const Level9Case &c : cases) {
            SCOPED_TRACE(c.name);
            Reset();
            c.build();
            RunMode(kLevel9);
            EXPECT_EQ(Text(), c.text);
        }
    }
};

struct ModeCase {
    const char *name;
    Mode mode;
    std::function<void()> build;
    const char *text;
};

TEST_F(DataFlowPropagate, SmallProceduresAfterEachMode)
{
    proc.outputRegs = RegSet({rax});
    Proc *f = Callee({}, {});
    const ModeCase cases[] = {
        // A constant reaches its reads and stays; level 9 removes what no
        // one reads.
        // (the sum of constants is folded where it is recorded)
        {"constant, level 8", kLevel8,
         [&] { B({E(Set(R(rcx), C(5))), E(Set(R(rdx), N(kExprAdd, R(rcx), C(1)))), E(Set(R(rax), R(rcx))), E(Ret())}); },
         "__rcx = 5;\n__rdx = 6;\n__rax = 5;\nreturn;\n"},
        {"constant, level 9", kLevel9,
         [&] { B({E(Set(R(rcx), C(5))), E(Set(R(rdx), N(kExprAdd, R(rcx), C(1)))), E(Set(R(rax), R(rcx))), E(Ret())}); },
         "__rax = 5;\nreturn;\n"},
        // A non-constant value live afterwards stays where it is.
        {"live non-constant", kLevel9,
         [&] {
             B({E(Set(R(rcx), N(kExprAdd, R(rdi), R(rdx)))), E(Set(R(rax), N(kExprAdd, R(rcx), C(1)))),
                E(Set(M(rdi), R(rcx))), E(Ret())});
         },
         "__rcx = __rdi + __rdx;\n__rax = __rcx + 1;\n__rdi = __rcx;\nreturn;\n"},
        // Not live afterwards: consumed where it is read.
        {"dead non-constant", kLevel9,
         [&] { B({E(Set(R(rcx), N(kExprAdd, R(rdi), R(rdx)))), E(Set(R(rax), N(kExprAdd, R(rcx), C(1)))), E(Ret())}); },
         "__rax = __rdi + __rdx + 1;\nreturn;\n"},
        // x = x + 1; y = x keeps the increment.
        {"self-reading value", kLevel9,
         [&] { B({E(Set(R(rdi), N(kExprAdd, R(rdi), C(1)))), E(Set(R(rax), R(rdi))), E(Ret())}); },
         // (the incremented rdi is a web of its own: a temporary, consumed)
         "__rax = __rdi + 1;\nreturn;\n"},
        // A call's result replaces the former value of its destination.
        {"call result kills", kLevel9,
         [&] { B({E(Set(Tmp(1), C(5))), E(Set(Tmp(1), Call(f))), E(Set(R(rax), Tmp(1))), E(Ret())}); },
         "_t1 = 5;\n_t1 = @zav 0x00002000@L00002000@();\n__rax = _t1;\nreturn;\n"},
        // A load does not move past a store or a call.
        {"store kills loads", kLevel9,
         [&] { B({E(Set(Tmp(1), V("g"))), E(Set(V("g"), C(7))), E(Set(R(rax), Tmp(1))), E(Ret())}); },
         "_t1 = g;\ng = 7;\n__rax = _t1;\nreturn;\n"},
        {"call kills loads", kLevel9,
         [&] { B({E(Set(Tmp(1), V("g"))), E(Call(f)), E(Set(R(rax), Tmp(1))), E(Ret())}); },
         "_t1 = g;\n@zav 0x00002000@L00002000@();\n__rax = _t1;\nreturn;\n"},
        // Definitions go only into reads of the very register; a read of
        // another part of the chain keeps the assignment.
        {"other part of the register", kLevel9,
         [&] { B({E(Set(R(rdi), R(rcx))), E(Set(R(rax), R(edi))), E(Ret())}); },
         "__rdi = __rcx;\n__rax = __edi;\nreturn;\n"},
        // A write of part of a register ends the whole register's value.
        {"partial write", kLevel8,
         [&] { B({E(Set(R(eax), C(1))), E(Set(R(al), C(2))), E(Set(R(rcx), R(eax))), E(Ret(R(rcx)))}); },
         "__eax = 1;\n__al = 2;\n__rcx = __eax;\nreturn __eax;\n"},
        // An untranslated instruction writes and reads every register.
        {"assembly statement", kLevel9,
         [&] { B({E(Set(R(rdx), C(5))), E(Set(R(rcx), C(6))), Asm(), E(Set(R(rax), R(rcx))), E(Ret())}); },
         "__rdx = 5;\n__rcx = 6;\nasm(\"\");\n__rax = __rcx;\nreturn;\n"},
        // Redefining a temporary ends the definitions reading it.
        {"redefined temporary", kLevel9,
         [&] {
             B({E(Set(Tmp(1), N(kExprAdd, Tmp(2), C(1)))), E(Set(Tmp(2), C(5))), E(Set(R(rax), Tmp(1))),
                E(Set(M(rdi), Tmp(2))), E(Ret())});
         },
         "_t1 = _t2 + 1;\n_t2 = 5;\n__rax = _t1;\n__rdi = 5;\nreturn;\n"},
        // The temporaries step replaces temporaries, registers only by
        // constants, and removes nothing.
        {"temporaries step", kTemps,
         [&] {
             B({E(Set(Tmp(1), R(rdi))), E(Set(R(rcx), R(rdx))), E(Set(R(rdx), C(3))), E(Set(R(rax), N(kExprAdd, Tmp(1), R(rcx)))),
                E(Set(M(rdi), R(rdx))), E(Ret())});
         },
         "_t1 = __rdi;\n__rcx = __rdx;\n__rdx = 3;\n__rax = __rdi + __rcx;\n__rdi = 3;\nreturn;\n"},
        // x = f() read by no one keeps the call.
        {"unread call result", kLevel9, [&] { B({E(Set(R(rcx), Call(f))), E(Ret())}); },
         "@zav 0x00002000@L00002000@();\nreturn;\n"},
        // A condition bit of the procedure's own that nothing reads goes,
        // also when a call follows (a caller's signal to a variadic
        // callee); read anywhere, or at level 8, it stays. A named place
        // of another kind may carry an argument or a result: it stays.
        {"unread condition bit", kLevel9,
         [&] { B({E(Set(V("cc1"), C(0))), E(Call(f)), E(Set(V("f1"), C(0))), E(Ret())}); },
         "@zav 0x00002000@L00002000@();\nf1 = 0;\nreturn;\n"},
        {"condition bit read", kLevel9,
         [&] {
             BasicBlock *a = B({E(Set(V("cc1"), C(0))), E(Set(V("cc2"), N(kExprXor, V("cc3"), V("cc3")))),
                                E(Set(V("cc3"), C(1))), E(Ret())});
             BasicBlock *b = B({E(Set(R(rax), V("cc1"))), E(Ret())});
             Edge(a, b);
         },
         // (cc3 was read only by the unread cc2's value: it goes next)
         "cc1 = 0;\nreturn;\n__rax = cc1;\nreturn;\n"},
        {"condition bit, level 8", kLevel8, [&] { B({E(Set(V("cc1"), C(0))), E(Call(f)), E(Ret())}); },
         "cc1 = 0;\n@zav 0x00002000@L00002000@();\nreturn;\n"},
        // A select only reads: assigned to a temporary no one reads it
        // goes (the register, made a temporary of its own, too).
        {"unread select", kLevel9,
         [&] {
             B({E(Set(Tmp(1), N(kExprSelect, N(kExprLt, R(rdi), R(rdx)), N(kExprSelect, C(1), R(rcx))))),
                E(Set(R(rcx), N(kExprSelect, N(kExprLt, R(rdi), R(rdx)), N(kExprSelect, C(2), R(rcx))))), E(Ret())});
         },
         "return;\n"},
        // A register value goes when no path from it reads it, although
        // the block that reads rcx (here unreachable) keeps its read.
        {"read in another block", kLevel9,
         [&] {
             BasicBlock *a = B({E(Set(R(rcx), N(kExprAdd, R(rdi), R(rdx))))});
             BasicBlock *b = B({E(Set(R(rax), R(rcx))), E(Ret())});
             BasicBlock *c = B({E(Set(R(rcx), C(1))), E(Ret())});
             Edge(a, c);
             Edge(b, a);
             (void)b;
         },
         "__rax = __rcx;\nreturn;\nreturn;\n"},
        // Read on one path: carried into it; the value on the other path
        // goes.
        {"read on one path", kLevel9,
         [&] {
             BasicBlock *a = B({E(Set(R(rcx), N(kExprAdd, R(rdi), R(rdx))))});
             BasicBlock *b = B({E(Set(R(rax), R(rcx))), E(Ret())});
             BasicBlock *c = B({E(Set(R(rcx), C(1))), E(Ret())});
             Edge(a, b);
             Edge(a, c);
         },
         "__rax = __rdi + __rdx;\nreturn;\nreturn;\n"},
    };
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        RunMode(c.mode);
        EXPECT_EQ(Text(), c.text);
    }
}

// Constants kept in temporaries across calls: a constant place
// (the translators' decimal constant) goes into every read it reaches, a
// value of constants alone is folded first.
TEST_F(DataFlowPropagate, ConstantsAcrossCalls)
{
    proc.outputRegs = RegSet({rax});
    Proc *f = Callee({}, {rcx, rdx});
    auto place = [&](int64_t value) {
        Location loc;
        loc.kind = kLocConstant;
        loc.value = value;
        return Loc(loc);
    };
    const ModeCase cases[] = {
        {"constant place across calls", kLevel9,
         [&] {
             B({E(Set(Tmp(1), place(4194304))), E(Call(f, {N(kExprAdd, Tmp(1), C(6528))})), E(Call(f)),
                E(Set(R(rax), N(kExprAdd, Tmp(1), C(20)))), E(Ret())});
         },
         "@zav 0x00002000@L00002000@(4194304 + 0x1980);\n@zav 0x00002000@L00002000@();\n__rax = 0x400014;\nreturn;\n"},
        // The temporaries step folds nothing.
        {"sum of constants, temporaries step", kTemps,
         [&] {
             B({E(Set(Tmp(1), N(kExprAdd, C(134513637), C(7183)))), E(Call(f)),
                E(Set(R(rax), N(kExprSub, Tmp(1), C(6704)))), E(Set(M(rdi), Tmp(1))), E(Ret())});
         },
         "_t1 = 0x80483e5 + 0x1c0f;\n@zav 0x00002000@L00002000@();\n__rax = _t1 - 0x1a30;\n__rdi = _t1;\nreturn;\n"},
        {"sum of constants", kLevel9,
         [&] {
             B({E(Set(Tmp(1), N(kExprAdd, C(134513637), C(7183)))), E(Call(f)),
                E(Set(R(rax), N(kExprSub, Tmp(1), C(6704)))), E(Set(M(rdi), Tmp(1))), E(Ret())});
         },
         "@zav 0x00002000@L00002000@();\n__rax = 0x80485c4;\n__rdi = 0x8049ff4;\nreturn;\n"},
    };
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        RunMode(c.mode);
        EXPECT_EQ(Text(), c.text);
    }
}

// A block reached from two predecessors starts without definitions; one
// reached from one inherits the simple values only.
TEST_F(DataFlowPropagate, DefinitionsAcrossBlocks)
{
    proc.outputRegs = RegSet({rax});
    BasicBlock *a = B({E(Set(R(rcx), C(5))), E(Set(R(rdx), N(kExprAdd, R(rdi), C(1))))});
    BasicBlock *b = B({E(Set(M(rdi), N(kExprAdd, R(rcx), R(rdx))))});
    BasicBlock *c = B({E(Set(M(rdx), R(rcx)))});
    BasicBlock *d = B({E(Set(R(rax), R(rcx))), E(Ret())});
    Edge(a, b);
    Edge(a, c);
    Edge(b, d);
    Edge(c, d);
    RunMode(kLevel8);
    EXPECT_EQ(Text(), "__rcx = 5;\n__rdx = __rdi + 1;\n__rdi = 5 + __rdx;\n__rdx = 5;\n__rax = __rcx;\nreturn;\n");
}

// A hostile run of increments through temporaries cannot build a tree
// deeper than the bound.
TEST_F(DataFlowPropagate, SubstitutionKeepsTreesShallow)
{
    proc.outputRegs = RegSet({rax});
    std::vector<Statement *> list{E(Set(Tmp(0), R(rdi)))};
    const int kLength = 2000;
    for (int i = 1; i <= kLength; ++i)
        list.push_back(E(Set(Tmp(i), N(kExprAdd, Tmp(i - 1), C(1)))));
    list.push_back(E(Set(R(rax), Tmp(kLength))));
    list.push_back(E(Ret()));
    BasicBlock *block = B({});
    for (Statement *s : list)
        block->statements.Append(s);
    RunMode(kTemps);
    int deepest = 0;
    for (Statement *s : block->statements) {
        if (!s->expr || !s->expr->root)
            continue;
        // Depth of the left spine (the chain grows there).
        int depth = 0;
        for (const ExprNode *n = s->expr->root; n; n = n->kind == kExprAssign ? n->right : n->left)
            ++depth;
        deepest = std::max(deepest, depth);
    }
    EXPECT_LE(deepest, DataFlow::kMaxTreeDepth + 1);
    EXPECT_GT(deepest, 10);
}

TEST_F(DataFlowPropagate, SingleUseNeedsOneReadAndADeadLocation)
{
    proc.outputRegs = RegSet({rax});
    const Level9Case cases[] = {
        {"read twice", [&] {
             B({E(Set(R(rcx), Call(Callee({}, {})))), E(Set(R(rax), N(kExprAdd, R(rcx), R(rcx)))), E(Ret())});
         },
         "_t1 = @zav 0x00002000@L00002000@();\n__rax = _t1 + _t1;\nreturn;\n"},
        {"read once", [&] {
             B({E(Set(R(rcx), N(kExprDeref, R(rdi)))), E(Set(M(rdx), R(rcx))), E(Ret())});
         },
         "__rdx =  *__rdi;\nreturn;\n"},
    };
    ExpectLevel9(cases);
}

// No value read from memory or from the machine moves past what may change
// it: a port write, another port read, a call inside the reader. A pure
// intrinsic goes into its reader like any value.
TEST_F(DataFlowPropagate, NoReadMovesPastAnEffect)
{
    proc.outputRegs = RegSet({rax});
    auto op = [&](Intrinsic which, ExprNode *a, ExprNode *b = nullptr) {
        ExprNode *n = N(kExprIntrinsic, a, b);
        n->payload.value = which;
        return n;
    };
    Proc *f = Callee({}, {});
    const Level9Case cases[] = {
        {"load, port write", [&] {
             B({E(Set(R(rcx), N(kExprDeref, R(rdi)))), E(op(kIntrinsicOutByte, C(128), C(0))),
                E(Set(R(rax), N(kExprAdd, R(rcx), N(kExprDeref, R(rdi))))), E(Ret())});
         },
         "__rcx =  *__rdi;\n__outbyte(0x80, 0);\n__rax = __rcx +  *__rdi;\nreturn;\n"},
        {"two port reads", [&] {
             B({E(Set(R(rcx), op(kIntrinsicInByte, R(rdi)))), E(Set(R(rdx), op(kIntrinsicInByte, R(rdi)))),
                E(Set(R(rax), N(kExprSub, R(rcx), R(rdx)))), E(Ret())});
         },
         "__rcx = __inbyte(__rdi);\n__rdx = __inbyte(__rdi);\n__rax = __rcx - __rdx;\nreturn;\n"},
        {"unread port read stays", [&] {
             B({E(Set(R(rcx), op(kIntrinsicInByte, R(rdi)))), E(Set(R(rax), C(0))), E(Ret())});
         },
         "__inbyte(__rdi);\n__rax = 0;\nreturn;\n"},
        {"load, call inside the reader", [&] {
             B({E(Set(R(rcx), N(kExprDeref, R(rdi)))), E(Set(R(rax), N(kExprAdd, Call(f, {}), R(rcx)))),
                E(Ret())});
         },
         "__rcx =  *__rdi;\n__rax = @zav 0x00002000@L00002000@() + __rcx;\nreturn;\n"},
        {"load, a read without a definition then a call inside the reader", [&] {
             B({E(Set(R(rcx), N(kExprDeref, R(rdi)))),
                E(Set(R(rax), N(kExprAdd, N(kExprAdd, R(rdx), Call(f, {})), R(rcx)))), E(Ret())});
         },
         "__rcx =  *__rdi;\n__rax = __rdx + @zav 0x00002000@L00002000@() + __rcx;\nreturn;\n"},
        {"load, a store of a substituted value", [&] {
             B({E(Set(R(rdx), N(kExprDeref, R(rdi)))), E(Set(R(rcx), C(5))),
                E(Set(N(kExprDeref, R(rdi)), R(rcx))), E(Set(R(rax), R(rdx))), E(Ret())});
         },
         "__rdx =  *__rdi;\n *__rdi = 5;\n__rax = __rdx;\nreturn;\n"},
        {"load, call then a pure intrinsic inside the reader", [&] {
             B({E(Set(R(rcx), N(kExprDeref, R(rdi)))),
                E(Set(R(rax), N(kExprAdd, N(kExprAdd, Call(f, {}), op(kIntrinsicBitScanForward, R(rdx))), R(rcx)))),
                E(Ret())});
         },
         "__rcx =  *__rdi;\n__rax = @zav 0x00002000@L00002000@() + __bsf(__rdx) + __rcx;\nreturn;\n"},
        {"pure intrinsic", [&] {
             B({E(Set(R(rcx), op(kIntrinsicBitScanForward, R(rdi)))), E(Set(R(rax), R(rcx))), E(Ret())});
         },
         "__rax = __bsf(__rdi);\nreturn;\n"},
        // An unread value that calls keeps its statement, also when a
        // pure intrinsic comes after the call in the tree.
        {"unread value, call then a pure intrinsic", [&] {
             B({E(Set(R(rcx), N(kExprAdd, Call(f, {}), op(kIntrinsicBitScanForward, R(rdx))))), E(Ret())});
         },
         "__rcx = @zav 0x00002000@L00002000@() + __bsf(__rdx);\nreturn;\n"},
    };
    ExpectLevel9(cases);
}

// A plain value (a variable, a register) read twice by one tree that
// changes nothing below its root goes into both reads (a copy into the
// second) and is consumed after the tree. A value that loads through a
// pointer, or a tree that calls between its reads, is consumed at the
// first read.
TEST_F(DataFlowPropagate, PlainValueReadTwiceInOneStatement)
{
    Proc *f = Callee({}, {});
    struct Case {
        const char *name;
        std::function<ExprNode *()> value;
        bool call;
        const char *text;
    } cases[] = {
        {"variable", [&] { return V("g"); }, false, "g + g * 2"},
        {"register", [&] { return R(rdi); }, false, "__rdi + __rdi * 2"},
        {"load through a pointer", [&] { return N(kExprDeref, R(rdi)); }, false, " *__rdi + __rcx * 2"},
        // The callee may change g: g is not read after it.
        {"call between the reads", [&] { return V("g"); }, true, "__rcx + @zav 0x00002000@L00002000@(__rcx * 2)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DataFlow df(&proc);
        ExprNode *target = R(rcx);
        ExprNode *value = c.value();
        ASSERT_NE(df.RecordDef(target->payload.location, value, nullptr), nullptr);
        ExprNode *twice = N(kExprMul, R(rcx), C(2));
        ExprNode *tree = df.SubstituteUses(N(kExprAdd, R(rcx), c.call ? Call(f, {twice}) : twice), nullptr);
        String out;
        ExprNode::Print(tree, out);
        EXPECT_STREQ(out.Text(), c.text);
        if (!c.call)
            EXPECT_EQ(tree->left, value);
        EXPECT_EQ(df.GetDef(df.NodeIndex(target)), nullptr);
    }
}

// A node linked twice into one tree (substitution shares nodes) is read
// twice: the single-use step leaves it, and propagation replaces both
// slots, never one slot while the definition goes.
TEST_F(DataFlowPropagate, SharedReadCountsTwice)
{
    proc.outputRegs = RegSet({rax});
    ExprNode *shared = R(rcx);
    B({E(Set(R(rcx), N(kExprAdd, R(rdi), R(rdx)))), E(Set(R(rax), N(kExprAdd, shared, shared))), E(Ret())});
    {
        DataFlow df(&proc);
        ASSERT_TRUE(df.ComputeLiveness());
        df.SubstituteSingleUses();
    }
    EXPECT_EQ(Text(), "__rcx = __rdi + __rdx;\n__rax = __rcx + __rcx;\nreturn;\n");

    // Substitution itself: both slots take the value.
    DataFlow df(&proc);
    shared = R(rcx);
    ExprNode *value = N(kExprAdd, R(rdi), R(rdx));
    ASSERT_NE(df.RecordDef(shared->payload.location, value, nullptr), nullptr);
    ExprNode *product = df.SubstituteUses(N(kExprMul, shared, shared), nullptr);
    EXPECT_EQ(product->left, value);
    EXPECT_EQ(product->right, value);
}

// A part whose write fills its register (x86_64's eax of rax) reads
// nothing of it and holds a value of its width: the earlier write of the
// register is dead, and the part's value reaches its reader.
TEST_F(DataFlowPropagate, PartThatFillsItsRegister)
{
    cpu.regs[eax].flags |= kRegZeroExtends;
    cpu.regs[eax].bitOffset = 32;
    proc.outputRegs = RegSet({});
    ExprNode *word = V("h");
    word->size = 4;
    B({E(Set(R(rax), C(7))), E(Set(R(eax), word)), E(Set(V("g"), R(eax))), E(Ret())});
    RunMode(kLevel9);
    EXPECT_EQ(Text(), "g = h;\nreturn;\n");
}

// Such a part copied onto itself clears the register's upper half (mov
// %eax,%eax): the copy stays where the whole register is read after it;
// a root register or another part copied onto itself goes.
TEST_F(DataFlowPropagate, PartCopiedOntoItselfClearsItsRegister)
{
    cpu.regs[eax].flags |= kRegZeroExtends;
    cpu.regs[eax].bitOffset = 32;
    proc.outputRegs = RegSet({rax});
    B({E(Set(R(eax), R(eax))), E(Set(R(rdx), R(rdx))), E(Set(R(ax), R(ax))), E(Ret())});
    RunMode(kLevel9);
    EXPECT_EQ(Text(), "__eax = __eax;\nreturn;\n");
}

// What a part that fills its register (edi of rdi) or a temporary made of
// one holds reaches a read of the whole register zero-extended: a constant
// cut to 32 bits, a value that may carry upper bits (a 64-bit value, a
// 32-bit operation that keeps its sign) under a cast to unsigned int. A
// reader of the low 32 bits alone (a 32-bit operation) takes the value as
// it is, and so does the part itself.
// A loop whose header is the entry: a call through a pointer at its top
// reads, from the second round on, the argument register the loop set at
// its bottom, so the set-up stays and the call carries it.
TEST_F(DataFlowPropagate, CallAtTheTopOfALoopFromTheEntry)
{
    AliasAbi abi;
    cpu.defaultConvention = &abi;
    proc.outputRegs = RegSet({});
    ExprNode *jump = N(kExprCondGoto, nullptr, N(kExprLt, V("g"), C(3)));
    jump->payload.target = Label(0);
    BasicBlock *loop = B({E(N(kExprCall, R(rcx))), E(Set(R(rdi), C(5))), E(Set(V("g"), V("h"))), E(jump)});
    BasicBlock *out = B({E(Ret())});
    Edge(loop, loop);
    Edge(loop, out);
    RunMode(kLevel9);
    EXPECT_EQ(Text(), "__rcx(__rdi);\n__rdi = 5;\ng = h;\nif (g < 3) goto L0;\nreturn;\n");
    cpu.defaultConvention = nullptr;
}

TEST_F(DataFlowPropagate, PartValueReachesWholeReadsZeroExtended)
{
    cpu.regs[edi].flags |= kRegZeroExtends;
    cpu.regs[edi].bitOffset = 32;
    proc.outputRegs = RegSet({});
    auto sized = [&](uint32_t kind, ExprNode *a, ExprNode *b, int16_t size) {
        ExprNode *n = N(kind, a, b);
        n->size = size;
        return n;
    };
    // The place written: edi, or a 4-byte temporary of it.
    auto place = [&](bool temp) {
        if (!temp)
            return R(edi);
        ExprNode *t = Tmp(40);
        t->payload.location->size = 4;
        t->payload.location->flags |= kLocZeroExtends;
        return t;
    };
    struct Case {
        const char *name;
        bool temp;
        std::function<ExprNode *()> value;
        std::function<ExprNode *(ExprNode *)> reader; // of the whole register
        const char *text;
    } cases[] = {
        {"constant", false, [&] { return C(9); }, [&](ExprNode *r) { return r; }, "g = 9;\nreturn;\n"},
        {"negative constant", false, [&] { return C(-1); }, [&](ExprNode *r) { return r; },
         "g = 0xffffffff;\nreturn;\n"},
        {"negative constant, 32-bit reader", false, [&] { return C(-1); },
         [&](ExprNode *r) { return sized(kExprAdd, r, C(1), 4); }, "g = -1 + 1;\nreturn;\n"},
        {"32-bit operation", false, [&] { return sized(kExprAdd, R(rcx), R(rdx), 4); },
         [&](ExprNode *r) { return r; }, "g = ((unsigned int)(__rcx + __rdx));\nreturn;\n"},
        {"32-bit operation, 32-bit reader", false, [&] { return sized(kExprAdd, R(rcx), R(rdx), 4); },
         [&](ExprNode *r) { return sized(kExprXor, r, C(3), 4); }, "g = __rcx + __rdx ^ 3;\nreturn;\n"},
        {"temporary, 64-bit value", true, [&] { return R(rcx); }, [&](ExprNode *r) { return r; },
         "g = ((unsigned int)(__rcx));\nreturn;\n"},
        {"temporary, 32-bit operation", true, [&] { return sized(kExprSub, R(rcx), C(1), 4); },
         [&](ExprNode *r) { return r; }, "g = ((unsigned int)(__rcx - 1));\nreturn;\n"},
        {"temporary, negative constant", true, [&] { return C(-2); }, [&](ExprNode *r) { return r; },
         "g = 0xfffffffe;\nreturn;\n"},
        {"temporary, 32-bit reader", true, [&] { return R(rcx); },
         [&](ExprNode *r) { return sized(kExprMul, r, C(3), 4); }, "g = __rcx * 3;\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        ExprNode *written = place(c.temp);
        ExprNode *read = c.temp ? place(true) : R(rdi);
        B({E(Set(written, c.value())), E(Set(V("g"), c.reader(read))), E(Ret())});
        RunMode(kLevel9);
        EXPECT_EQ(Text(), c.text);
    }
}

// A call's argument and the returned value print without their zero
// extension (the callee and the caller read the part's width), while the
// tree keeps it.
TEST_F(DataFlowPropagate, ArgumentsAndResultsPrintWithoutZeroExtension)
{
    for (int part : {edi, eax}) {
        cpu.regs[part].flags |= kRegZeroExtends;
        cpu.regs[part].bitOffset = 32;
    }
    proc.outputRegs = RegSet({rax});
    Proc *f = Callee({}, {});
    ExprNode *sum = N(kExprAdd, R(rcx), R(rdx));
    sum->size = 4;
    ExprNode *difference = N(kExprSub, R(rcx), C(1));
    difference->size = 4;
    B({E(Set(R(edi), sum)), E(Call(f, {R(rdi)})), E(Set(R(eax), difference)), E(Ret(R(rax)))});
    RunMode(kLevel9);
    EXPECT_EQ(Text(), "@zav 0x00002000@L00002000@(__rcx + __rdx);\nreturn __rcx - 1;\n");
    const BasicBlock *block = proc.Analysis().blocks.At(0);
    int extensions = 0;
    for (const Statement *s : block->statements)
        if (s->expr && s->expr->root)
            ExprNode::VisitPreOrder(s->expr->root, [&](ExprNode *n) {
                extensions += IsZeroExtension(n) ? 1 : 0;
                return ExprNode::Walk::kDescend;
            });
    EXPECT_EQ(extensions, 2);
}

// A temporary of a part written once with a negative constant: its whole
// reads take the constant cut to 32 bits, a 32-bit reader takes it as it is.
TEST_F(DataFlowPropagate, SingleAssignedPartTemporaryKeepsItsZeroExtension)
{
    auto temp = [&] {
        ExprNode *t = Tmp(40);
        t->payload.location->size = 4;
        t->payload.location->flags |= kLocZeroExtends;
        return t;
    };
    ExprNode *narrow = N(kExprAdd, temp(), C(1));
    narrow->size = 4;
    B({E(Set(temp(), C(-1))), E(Set(V("g"), N(kExprAdd, temp(), C(1)))), E(Set(V("h"), narrow)), E(Ret())});
    EXPECT_TRUE(proc.ComputeFrame());
    EXPECT_EQ(Text(), "_t40 = -1;\ng = 0xffffffff + 1;\nh = -1 + 1;\nreturn;\n");
}

// A memory reference through a temporary written once with a constant
// loads or stores at that address: it stays a memory reference, and a
// store through it is no second write of the temporary.
TEST_F(DataFlowPropagate, SingleAssignedTemporaryAsAnAddress)
{
    auto through = [&] {
        ExprNode *t = Tmp(40);
        t->payload.location->flags |= kLocMemory;
        t->size = 4;
        return t;
    };
    const struct {
        bool store;
        const char *text;
    } cases[] = {
        {false, "_t40 = 0x100;\ng = _m[ _t40 ] + __rax;\nh = 0x100 + 1;\nreturn;\n"},
        {true, "_t40 = 0x100;\ng = _m[ _t40 ] + __rax;\n_m[ _t40 ] = h;\nh = 0x100 + 1;\nreturn;\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.store ? "store" : "load");
        Reset();
        BasicBlock *block = B({E(Set(Tmp(40), C(0x100))), E(Set(V("g"), N(kExprAdd, through(), R(rax))))});
        if (c.store)
            block->statements.Append(E(Set(through(), V("h"))));
        block->statements.Append(E(Set(V("h"), N(kExprAdd, Tmp(40), C(1)))));
        block->statements.Append(E(Ret()));
        EXPECT_TRUE(proc.ComputeFrame());
        EXPECT_EQ(Text(), c.text);
    }
}

// The compare setting the flags goes into every condition reading it
// (a set on a condition, then one on its opposite), while its operands
// stay; after a write to one of them the condition keeps the flags.
TEST_F(DataFlowPropagate, FlagsCompareReachesEveryReader)
{
    cpu.regs[rcx].flags |= kRegFlags;
    proc.outputRegs = RegSet({rax, rdi});
    auto select = [&](uint32_t relation, int64_t value) {
        ExprNode *values = N(kExprSelect, C(value), R(rax));
        return E(Set(R(rax), N(kExprSelect, N(relation, R(rcx), C(0)), values)));
    };
    struct Case {
        const char *name;
        bool operandWritten;
        const char *text;
    } cases[] = {
        {"operands kept", false, "__rax = __rdi - 9 > 0 ? 0 : __rdi - 9 <= 0 ? 1 : __rax;\nreturn;\n"},
        {"operand written between", true,
         "__rcx = __rdi - 9;\n_t2 = __rdi - 9 <= 0 ? 1 : __rax;\n__rdi = 5;\n"
         "__rax = __rcx > 0 ? 0 : _t2;\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        BasicBlock *block = B({E(Set(R(rcx), N(kExprCompare, R(rdi), C(9)))), select(kExprLe, 1)});
        if (c.operandWritten)
            block->statements.Append(E(Set(R(rdi), C(5))));
        block->statements.Append(select(kExprGt, 0));
        block->statements.Append(E(Ret()));
        RunMode(kLevel9);
        EXPECT_EQ(Text(), c.text);
    }
    cpu.regs[rcx].flags &= ~kRegFlags;
}

TEST_F(DataFlowPropagate, ReachingDefinitionsAndKills)
{
    B({E(Set(R(rax), C(1)))});
    DataFlow df(&proc);
    Location *rcxLoc = R(rcx)->payload.location;
    Location *raxLoc = R(rax)->payload.location;
    ExprNode *readsRcx = N(kExprAdd, R(rcx), C(1));
    EXPECT_NE(df.RecordDef(raxLoc, readsRcx, nullptr), nullptr);
    EXPECT_EQ(df.GetDef(df.RegisterIndex(eax))->value, readsRcx);
    // Writing rcx ends the definition that reads it.
    EXPECT_EQ(df.RecordDef(rcxLoc, C(2), nullptr)->value->payload.value, 2);
    EXPECT_EQ(df.GetDef(df.RegisterIndex(rax)), nullptr);
    // A value reading the location, or with effects, is no definition, and
    // the former one is gone.
    EXPECT_EQ(df.RecordDef(rcxLoc, N(kExprAdd, R(rcx), C(1)), nullptr), nullptr);
    EXPECT_EQ(df.GetDef(df.RegisterIndex(rcx)), nullptr);
    EXPECT_EQ(df.RecordDef(rcxLoc, Call(Callee({}, {})), nullptr), nullptr);
    // Out-of-range indices are ignored.
    df.KillDef(-1);
    df.KillDef(df.nLocs);
    EXPECT_EQ(df.GetDef(df.nLocs + 5), nullptr);
    // Memory readers go with a store.
    EXPECT_NE(df.RecordDef(rcxLoc, V("g"), nullptr), nullptr);
    df.KillDefsReadingMemory();
    EXPECT_EQ(df.GetDef(df.RegisterIndex(rcx)), nullptr);
    // A part of a register takes only constants that fit it.
    EXPECT_EQ(df.RecordDef(R(al)->payload.location, C(0x100), nullptr), nullptr);
    EXPECT_NE(df.RecordDef(R(al)->payload.location, C(0xff), nullptr), nullptr);
}

// What a value reads and how deep it is, with its nodes linked once or
// shared: a node linked twice counts once, and the depth is that of the
// longest path.
TEST_F(DataFlowPropagate, DescriptionOfSharedValues)
{
    B({E(Set(R(rax), C(1)))});
    DataFlow df(&proc);
    ExprNode *sum = N(kExprAdd, R(rcx), R(rdx));
    ExprNode *reg = R(rcx);
    ExprNode *g = V("g");
    ExprNode *deepSum = N(kExprAdd, N(kExprAdd, R(rdx), C(1)), C(2));
    // Twelve doublings: 4,096 paths to the register, more than a walk
    // without a record of its nodes goes.
    ExprNode *doubled = N(kExprAdd, R(rcx), C(1));
    for (int i = 0; i < 12; ++i)
        doubled = N(kExprMul, doubled, doubled);
    // A loop back to the root: the walk ends, the node met again counting
    // as a leaf.
    ExprNode *loop = N(kExprAdd, R(rdx), nullptr);
    loop->right = N(kExprNot, loop);
    const struct {
        const char *name;
        ExprNode *value;
        std::vector<int> reads;
        bool memory;
        int depth;
    } cases[] = {
        {"one register", R(rcx), {rcx}, false, 1},
        {"shared sum", N(kExprMul, sum, sum), {rcx, rdx}, false, 3},
        {"shared register", N(kExprAdd, reg, reg), {rcx}, false, 2},
        {"shared deeper side", N(kExprSub, C(3), N(kExprMul, deepSum, deepSum)), {rdx}, false, 5},
        {"variable read twice", N(kExprAdd, g, g), {}, true, 2},
        {"address of a variable", N(kExprAdd, N(kExprAddressOf, V("h")), R(rdx)), {rdx}, false, 3},
        {"load through a register", N(kExprDeref, N(kExprAdd, R(rdi), R(rdi))), {rdi}, true, 3},
        {"many shared paths", N(kExprSub, doubled, R(rdx)), {rcx, rdx}, false, 15},
        {"loop", loop, {rdx}, false, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NodeDef def(nullptr, nullptr, nullptr);
        bool effects = true;
        df.DescribeValue(c.value, def, effects);
        std::vector<int> expected;
        for (int reg : c.reads)
            expected.push_back(df.RegisterIndex(reg));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(def.reads, expected);
        EXPECT_EQ(def.readsMemory, c.memory);
        EXPECT_EQ(def.depth, c.depth);
        EXPECT_FALSE(effects);
    }
}

// The address of a named object, or of a member of one, reads nothing: a
// store into the object leaves a definition holding that address, which
// then goes into the call past the stores. An address that goes through a
// pointer (of a member reached by "->") reads the pointer, and goes with
// any store.
TEST_F(DataFlowPropagate, AddressOfAnObjectOutlivesStoresIntoIt)
{
    B({E(Set(R(rax), C(1)))});
    DataFlow df(&proc);
    Location *rcxLoc = R(rcx)->payload.location;
    const struct {
        const char *name;
        ExprNode *value;
        bool kept;
    } addresses[] = {
        {"&v", N(kExprAddressOf, V("v")), true},
        {"&s.a.b", N(kExprAddressOf, N(kExprMember, N(kExprMember, V("s")))), true},
        {"(char *)&v", N(kExprCast, N(kExprAddressOf, V("v"))), true},
        {"&p->a", N(kExprAddressOf, N(kExprPtrMember, V("p"))), false},
        {"&*p", N(kExprAddressOf, N(kExprDeref, V("p"))), false},
        {"&v + g", N(kExprAdd, N(kExprAddressOf, V("v")), V("g")), false},
    };
    for (const auto &c : addresses) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(df.RecordDef(rcxLoc, c.value, nullptr), nullptr);
        df.KillDefsReadingMemory();
        EXPECT_EQ(df.GetDef(df.RegisterIndex(rcx)) != nullptr, c.kept);
        df.KillDef(df.RegisterIndex(rcx));
    }

    proc.outputRegs = RegSet({});
    Proc *f = Callee({rdi}, {rax});
    const Level9Case cases[] = {
        {"address, stores into the object, call", [&] {
             B({E(Set(Tmp(1), N(kExprAddressOf, V("v")))), E(Set(V("v"), C(2))),
                E(Set(N(kExprDeref, R(rcx)), C(3))), E(Call(f, {Tmp(1)})), E(Ret())});
         },
         "v = 2;\n *__rcx = 3;\n@zav 0x00002000@L00002000@( &v);\nreturn;\n"},
    };
    ExpectLevel9(cases);
}

// A load of an import slot becomes the imported function's symbol, which
// goes also where the register stays live and outlives the store that
// follows.
TEST_F(DataFlowPropagate, ImportSlotLoadBecomesTheFunction)
{
    proc.outputRegs = RegSet({rax});
    TestVariable slot(Address(0x5000));
    Function imported(Address(0x6000));
    slot.name = file.symbols.AddName("__imp__Foo", &slot);
    imported.name = file.symbols.AddName("Foo", &imported);
    ExprNode *symbol = N(kExprSymbol);
    symbol->payload.symbol = &slot;
    B({E(Set(R(rcx), N(kExprDeref, symbol))), E(Set(M(rdi), R(rcx))), E(Set(R(rax), R(rcx))), E(Ret())});
    RunMode(kLevel9);
    EXPECT_EQ(Text(), "__rdi = @zav 0x00006000@Foo@;\n__rax = @zav 0x00006000@Foo@;\nreturn;\n");
}

std::string gTrace;
bool TraceOn() { return true; }
void TraceTo(const char *text) { gTrace += text; }

// Each mode writes its headings to the trace log in order.
TEST_F(DataFlowPropagate, TraceHeadingsOfTheModes)
{
    proc.outputRegs = RegSet({rax});
    TraceHook hook{TraceOn, TraceTo};
    const TraceHook *saved = SetTraceHook(&hook);
    auto headings = [] {
        std::string out;
        size_t at = 0;
        while ((at = gTrace.find("-------", at)) != std::string::npos) {
            size_t end = gTrace.find('\n', at);
            out += gTrace.substr(at, end - at) + "|";
            at = end;
        }
        return out;
    };
    B({E(Set(R(rcx), C(1))), E(Set(R(rax), R(rcx))), E(Ret())});
    gTrace.clear();
    RunMode(kTemps);
    std::string temps = headings();
    gTrace.clear();
    RunMode(kLevel9);
    std::string full = headings();
    SetTraceHook(saved);
    EXPECT_EQ(temps, "------- Output from Liveness Analysis --------|------- Before Dead Assignment Removal --------|"
                     "------- Expression Propagation of temps --------|");
    // Level 9 uncolors the registers first, then repeats while
    // assignments go.
    EXPECT_EQ(full, "------- Output from Register Uncoloring --------|"
                    "------- Output from Liveness Analysis --------|------- Before Dead Assignment Removal --------|"
                    "------- Output from Liveness Analysis --------|------- Before Dead Assignment Removal --------|"
                    "------- Expression Propagation --------|");
}

// The reads of one location in a tree, each with its statement and block;
// a node that is its own operand is not walked and traces "looping".
TEST_F(DataFlowPropagate, FindUsesOfALocation)
{
    proc.outputRegs = RegSet({rax});
    Statement *s = E(Set(R(rax), N(kExprAdd, R(rcx), N(kExprDeref, R(edi)))));
    Statement *ret = E(Ret());
    BasicBlock *block = B({s, ret});
    DataFlow df(&proc);
    GrowableArray<Use *> uses;
    auto count = [&](ExprNode *tree, ExprNode *of, Statement *statement) {
        for (int i = 0; i < uses.Count(); ++i)
            delete uses[i];
        uses.Clear();
        FindUses(df, tree, of->payload.location, block, statement, uses);
        for (int i = 0; i < uses.Count(); ++i) {
            EXPECT_EQ(uses[i]->statement, statement);
            EXPECT_EQ(uses[i]->block, block);
        }
        return uses.Count();
    };
    EXPECT_EQ(count(s->expr->root, R(rcx), s), 1);
    EXPECT_EQ(count(s->expr->root, R(rdi), s), 1); // through its part edi
    EXPECT_EQ(count(s->expr->root, R(rax), s), 0); // written, not read
    EXPECT_EQ(count(ret->expr->root, R(rax), ret), 1); // returned
    TraceHook hook{TraceOn, TraceTo};
    const TraceHook *former = SetTraceHook(&hook);
    gTrace.clear();
    ExprNode *loop = N(kExprAdd, nullptr, R(rcx));
    loop->left = loop;
    EXPECT_EQ(count(N(kExprAssign, R(rax), loop), R(rcx), s), 0);
    SetTraceHook(former);
    EXPECT_EQ(gTrace, "looping\n");
    for (int i = 0; i < uses.Count(); ++i)
        delete uses[i];
}

} // namespace
