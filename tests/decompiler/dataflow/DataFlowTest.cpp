// Data flow: the location index, the use and definition sets and liveness
// over small procedures built by hand, printed with the liveness
// annotation; the two statement iterators.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/Trace.h"
#include "ir/ExprTree.h"
#include "decompiler/dataflow/NestedListIterator.h"
#include "decompiler/dataflow/StatementIterator.h"
#include "decompiler/dataflow/UsesDefs.h"
#include "tests/decompiler/dataflow/DataFlowTestTools.h"

namespace {

enum { rax = AliasCpu::rax, rcx = AliasCpu::rcx, rdx = AliasCpu::rdx, rsp = AliasCpu::rsp,
       rdi = AliasCpu::rdi, eax = AliasCpu::eax, ax = AliasCpu::ax, al = AliasCpu::al, edi = AliasCpu::edi };

TEST_F(DataFlowTest, LocationIndexFollowsAliasChainsAndTheTemporariesRange)
{
    B({E(Set(Tmp(7), R(rcx))), E(Set(R(rax), Tmp(9)))});
    DataFlow df(&proc);
    EXPECT_TRUE(df.Usable());
    EXPECT_EQ(df.nRegs, 9);
    EXPECT_EQ(df.frameBase, 7);
    EXPECT_EQ(df.nLocs, 9 + (9 - 7) + 2);
    struct Case { ExprNode *node; int index; } cases[] = {
        {R(rax), 0}, {R(eax), 0}, {R(ax), 0}, {R(al), 0}, {R(edi), rdi}, {R(rsp), rsp},
        {M(al), 0},            // a memory reference still names its register
        {R(9), -1},            // beyond the processor's registers
        {Tmp(7), 9}, {Tmp(8), 10}, {Tmp(9), 11},
        {Tmp(6), -1}, {Tmp(10), -1}, // outside the range the procedure held
        {C(3), -1}, {V("x"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(P(c.node));
        EXPECT_EQ(df.NodeIndex(c.node), c.index);
    }
    BitSet *set = df.NewBitSet();
    EXPECT_EQ(set->nbits, 13);
    EXPECT_TRUE(set->IsEmpty());
    df.AddStackSlots(*set);
    String text;
    BitSet::Print(set, "", text);
    EXPECT_STREQ(text.Text(), "9, 10, 11, 12; ");
}

TEST_F(DataFlowTest, WithoutTemporariesOneSpareIndex)
{
    B({E(Set(R(rax), C(1)))});
    DataFlow df(&proc);
    EXPECT_EQ(df.nLocs, 10);
    EXPECT_EQ(df.NodeIndex(Tmp(1)), -1);
}

// One procedure per case: blocks built by `build`, then the statements as
// liveness leaves them. Indices: rax 0, rcx 1, rdx 2, rsp 3, rdi 4, the
// temporaries from 9.
struct LivenessCase {
    const char *name;
    std::function<void()> build;
    const char *text;
};

TEST_F(DataFlowTest, LivenessOfSmallProcedures)
{
    proc.outputRegs = RegSet({rax});
    Proc *readsRdi = Callee({rdi}, {rax, rdx});
    Proc *changesAl = Callee({}, {al});
    Proc *noInputs = Callee({}, {});
    const LivenessCase cases[] = {
        {"straight line", [&] { B({E(Set(R(rax), R(rcx))), E(Set(R(rdx), C(2))), E(Ret())}); },
         "__rax = __rcx   /* uses: 1; defs: 0; liveout: 0; */;\n"
         "__rdx = 2   /* uses: ; defs: 2; liveout: 0; */;\n"
         "return   /* uses: 0; defs: 9; liveout: ; */;\n"},
        // The call's input register joins what the tree reads: rcx stays live.
        {"call beside other operands",
         [&] { B({E(Set(R(rcx), C(1))), E(Set(R(rax), N(kExprAdd, Call(readsRdi), R(rcx)))), E(Ret())}); },
         "__rcx = 1   /* uses: ; defs: 1; liveout: 1, 4; */;\n"
         "__rax = @zav 0x00002000@L00002000@() + __rcx   /* uses: 1, 4; defs: 0, 2; liveout: 0; */;\n"
         "return   /* uses: 0; defs: 9; liveout: ; */;\n"},
        // The callee's changed registers join the assignment's target.
        {"call result and changed registers", [&] { B({E(Set(R(rax), Call(readsRdi))), E(Ret())}); },
         "__rax = @zav 0x00002000@L00002000@()   /* uses: 4; defs: 0, 2; liveout: 0; */;\n"
         "return   /* uses: 0; defs: 9; liveout: ; */;\n"},
        // A bare return inside a sequence keeps the sequence's other reads.
        {"bare return in a sequence",
         [&] { B({E(Set(R(rcx), C(3))), E(N(kExprSequence, Set(R(rdx), R(rcx)), Ret()))}); },
         "__rcx = 3   /* uses: ; defs: 1; liveout: 0, 1; */;\n"
         "__rdx = __rcx, return   /* uses: 0, 1; defs: 2, 9; liveout: ; */;\n"},
        // al = c writes part of rax: the earlier rax lives on.
        {"partial register write", [&] { B({E(Set(R(rax), C(5))), E(Set(R(al), R(rcx))), E(Ret(R(eax)))}); },
         "__rax = 5   /* uses: ; defs: 0; liveout: 0, 1; */;\n"
         "__al = __rcx   /* uses: 0, 1; defs: 0; liveout: 0; */;\n"
         "return __eax   /* uses: 0; defs: 9; liveout: ; */;\n"},
        {"edi then rdi", [&] { B({E(Set(R(edi), C(1))), E(Call(noInputs, {R(rdi)})), E(Ret())}); },
         "__edi = 1   /* uses: 4; defs: 4; liveout: 0, 4; */;\n"
         "@zav 0x00002020@L00002020@(__rdi)   /* uses: 4; defs: ; liveout: 0; */;\n"
         "return   /* uses: 0; defs: 9; liveout: ; */;\n"},
        // A callee changing only al leaves the rest of rax alive.
        {"callee changes part of a register",
         [&] { B({E(Set(R(rax), C(5))), E(Call(changesAl)), E(Ret())}); },
         "__rax = 5   /* uses: ; defs: 0; liveout: 0; */;\n"
         "@zav 0x00002010@L00002010@()   /* uses: 0; defs: 0; liveout: 0; */;\n"
         "return   /* uses: 0; defs: 9; liveout: ; */;\n"},
        // An untranslated instruction may read any register.
        {"assembly statement", [&] { B({E(Set(R(rdx), C(7))), Asm(), E(Ret())}); },
         "__rdx = 7   /* uses: ; defs: 2; liveout: 0, 1, 2, 3, 4; */;\n"
         "asm(\"\");\n"
         "return   /* uses: 0; defs: 9; liveout: ; */;\n"},
        // A store through rcx reads rcx and writes no register.
        {"store through a register",
         [&] { B({E(Set(R(rcx), C(5))), E(Set(M(rcx), R(rax))), E(Ret())}); },
         "__rcx = 5   /* uses: ; defs: 1; liveout: 0, 1; */;\n"
         "__rcx = __rax   /* uses: 0, 1; defs: ; liveout: 0; */;\n"
         "return   /* uses: 0; defs: 9; liveout: ; */;\n"},
        {"push and pop", [&] { B({E(Push(R(rcx))), E(Pop(R(rdx))), E(Pop(M(rdi))), E(Ret())}); },
         "_push(__rcx)   /* uses: 1, 3; defs: 3; liveout: 0, 3, 4; */;\n"
         "_pop(__rdx)   /* uses: 3; defs: 2, 3; liveout: 0, 3, 4; */;\n"
         "_pop(__rdi)   /* uses: 3, 4; defs: 3; liveout: 0; */;\n"
         "return   /* uses: 0; defs: 9; liveout: ; */;\n"},
        {"temporaries",
         [&] { B({E(Set(Tmp(5), R(rcx))), E(Set(Tmp(6), Tmp(5))), E(Set(R(rax), Tmp(5))), E(Ret())}); },
         "_t5 = __rcx   /* uses: 1; defs: 9; liveout: 9; */;\n"
         "_t6 = _t5   /* uses: 9; defs: 10; liveout: 9; */;\n"
         "__rax = _t5   /* uses: 9; defs: 0; liveout: 0; */;\n"
         "return   /* uses: 0; defs: 9, 10, 11; liveout: ; */;\n"},
        // An if statement's condition is read like an expression's.
        {"if condition", [&] { B({E(Set(R(rcx), C(1))), S(kStmtIf, N(kExprLt, R(rcx), C(1))), E(Ret())}); },
         "__rcx = 1   /* uses: ; defs: 1; liveout: 0, 1; */;\n"
         "if(__rcx < 1   /* uses: 1; defs: ; liveout: 0; */) {\n}\n"
         "return   /* uses: 0; defs: 9; liveout: ; */;\n"},
        {"loop",
         [&] {
             BasicBlock *entry = B({E(Set(R(rcx), C(0))), E(Set(R(rdx), C(9)))});
             ExprNode *test = N(kExprCondGoto, nullptr, N(kExprLt, R(rcx), C(10)));
             test->payload.target = Label(1);
             BasicBlock *loop = B({E(Set(R(rcx), N(kExprAdd, R(rcx), C(1)))), E(test)});
             BasicBlock *exit = B({E(Set(R(rax), R(rdx))), E(Ret())});
             Edge(entry, loop);
             Edge(loop, loop);
             Edge(loop, exit);
         },
         "__rcx = 0   /* uses: ; defs: 1; liveout: 1; */;\n"
         "__rdx = 9   /* uses: ; defs: 2; liveout: 1, 2; */;\n"
         "__rcx = __rcx + 1   /* uses: 1; defs: 1; liveout: 1, 2; */;\n"
         "if (__rcx < 0xa) goto L1   /* uses: 1; defs: ; liveout: 1, 2; */;\n"
         "__rax = __rdx   /* uses: 2; defs: 0; liveout: 0; */;\n"
         "return   /* uses: 0; defs: 9; liveout: ; */;\n"},
    };
    for (const LivenessCase &c : cases) {
        SCOPED_TRACE(c.name);
        proc.FreeAnalysis();
        c.build();
        EXPECT_EQ(Liveness(), c.text);
    }
}

} // namespace

namespace {

std::string SetText(const BitSet *set)
{
    String text;
    BitSet::Print(set, "", text);
    return text.Text() ? text.Text() : "";
}

std::string gTraced;

bool TraceOn() { return true; }
void TraceTo(const char *text) { gTraced += text; }

TEST_F(DataFlowTest, BlockSetsOfALoopAndARepeatedRun)
{
    proc.outputRegs = RegSet({rax});
    BasicBlock *entry = B({E(Set(R(rcx), C(0))), E(Set(R(rdx), R(rdi)))});
    BasicBlock *loop = B({E(Set(R(rcx), N(kExprAdd, R(rcx), R(rdx))))});
    BasicBlock *exit = B({E(Set(R(rax), R(rcx))), E(Ret())});
    Edge(entry, loop);
    Edge(loop, loop);
    Edge(loop, exit);
    DataFlow df(&proc);
    for (int run = 0; run < 2; ++run) {
        // A second run replaces the pools and every set with them.
        ASSERT_TRUE(df.ComputeLiveness());
        struct Case { BasicBlock *block; const char *use, *def, *in, *out; } cases[] = {
            {entry, "4; ", "1, 2; ", "4; ", "1, 2; "},
            {loop, "1, 2; ", "; ", "1, 2; ", "1, 2; "},
            {exit, "1; ", "0, 9; ", "1; ", "; "},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.block->number);
            EXPECT_EQ(SetText(c.block->useRegs), c.use);
            EXPECT_EQ(SetText(c.block->defRegs), c.def);
            EXPECT_EQ(SetText(c.block->liveIn), c.in);
            EXPECT_EQ(SetText(c.block->liveOut), c.out);
        }
    }
    EXPECT_EQ(SetText(loop->statements[0]->expr->liveout), "1, 2; ");
}

// Calls of one callee in one run take its registers alike; a callee whose
// registers change before the next analysis is read anew by it (its input,
// changed and partly changed registers).
TEST_F(DataFlowTest, ACalleesRegistersAreReadAgainAtTheNextRun)
{
    proc.outputRegs = RegSet({rax});
    Proc *callee = Callee({rdi}, {rdx});
    B({E(Call(callee)), E(Set(R(rax), Call(callee))), E(Ret())});
    auto sets = [&](int i) {
        const ExprTree *tree = proc.Analysis().blocks[0]->statements[i]->expr;
        return SetText(tree->uses) + "/ " + SetText(tree->defs);
    };
    {
        DataFlow df(&proc);
        ASSERT_TRUE(df.ComputeLiveness());
        EXPECT_EQ(sets(0), "4; / 2; ");
        EXPECT_EQ(sets(1), "4; / 0, 2; ");
    }
    delete callee->inputRegs;
    delete callee->changedRegs;
    callee->inputRegs = RegSet({rcx});
    callee->changedRegs = RegSet({al});
    DataFlow df(&proc);
    ASSERT_TRUE(df.ComputeLiveness());
    EXPECT_EQ(sets(0), "0, 1; / 0; ");
    EXPECT_EQ(sets(1), "0, 1; / 0; ");
}

// Past a few words of locations the block solver works on sparse sets; a
// loop whose live set outgrows the sparse list (more members than words)
// turns the working sets dense for a block and sparse again for the next.
TEST_F(DataFlowTest, BlockSetsOfAProcedureOfManyLocations)
{
    proc.outputRegs = RegSet({rax});
    // Temporaries 1 to 20 and 300: indices 9 to 28 and 308 of 310.
    std::vector<Statement *> opening;
    ExprNode *sum = R(rcx);
    std::string temps;
    for (int t = 1; t <= 20; ++t) {
        opening.push_back(E(Set(Tmp(t), C(t))));
        sum = N(kExprAdd, sum, Tmp(t));
        temps += ", " + std::to_string(t + 8);
    }
    opening.push_back(E(Set(Tmp(300), R(rdx))));
    BasicBlock *entry = B({});
    for (Statement *statement : opening)
        entry->statements.Append(statement);
    BasicBlock *loop = B({E(Set(R(rcx), N(kExprAdd, R(rcx), Tmp(300))))});
    BasicBlock *exit = B({E(Set(R(rax), sum)), E(Ret())});
    Edge(entry, loop);
    Edge(loop, loop);
    Edge(loop, exit);
    DataFlow df(&proc);
    ASSERT_EQ(df.nLocs, 310);
    const std::string looping = "1" + temps + ", 308; ";
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(df.ComputeLiveness());
        struct Case { BasicBlock *block; std::string in, out; } cases[] = {
            {entry, "1, 2; ", looping},
            {loop, looping, looping},
            {exit, "1" + temps + "; ", "; "},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.block->number);
            EXPECT_EQ(SetText(c.block->liveIn), c.in);
            EXPECT_EQ(SetText(c.block->liveOut), c.out);
        }
    }
}

// A statement listed twice in a row: its live-out set is worked out from
// its own and ends as the upper listing's, on word sets and on sparse ones
// (temporary 300 spreads the indices to 310). The upper set outgrows the
// room the lower one took.
TEST_F(DataFlowTest, AStatementListedTwiceInARow)
{
    proc.outputRegs = RegSet({rax, rdx});
    for (bool spread : {false, true}) {
        SCOPED_TRACE(spread);
        proc.FreeAnalysis();
        // Temporaries 1 to 6 (indices 9 to 14) read below it.
        ExprNode *sum = Tmp(1);
        for (int t = 2; t <= 6; ++t)
            sum = N(kExprAdd, sum, Tmp(t));
        Statement *twice = E(Set(R(rax), N(kExprAdd, R(rcx), R(rdi))));
        BasicBlock *block = B({twice, twice, E(Set(R(rdx), sum)), E(Ret())});
        if (spread)
            block->statements.InsertAt(0, E(Set(Tmp(300), C(0))));
        DataFlow df(&proc);
        ASSERT_EQ(df.nLocs, spread ? 310 : 16);
        ASSERT_TRUE(df.ComputeLiveness());
        EXPECT_EQ(SetText(twice->expr->liveout), "1, 4, 9, 10, 11, 12, 13, 14; ");
    }
}

// Past 65536 locations a sparse set's members take 32 bits each: the
// statements' lists (each in room of its length) and the blocks' come out
// as with 16-bit members. Temporaries 1, 4, ... 69997 (index t + 8), a
// node each, are enough for the range.
TEST_F(DataFlowTest, SetsOfAProcedureOfMoreThan65536Locations)
{
    proc.outputRegs = RegSet({rax});
    BasicBlock *block = B({});
    for (int t = 1; t <= 69997; t += 3)
        block->statements.Append(E(Set(Tmp(t), C(t))));
    Statement *first = block->statements[0];
    Statement *last = block->statements[block->statements.Count() - 1];
    Statement *reads = E(Set(R(rax), N(kExprAdd, N(kExprAdd, Tmp(1), Tmp(69997)), R(rcx))));
    block->statements.Append(reads);
    block->statements.Append(E(Ret()));
    DataFlow df(&proc);
    ASSERT_TRUE(df.Usable());
    ASSERT_EQ(df.nLocs, 70007);
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(df.ComputeLiveness());
        EXPECT_EQ(SetText(reads->expr->uses), "1, 9, 70005; ");
        EXPECT_EQ(SetText(reads->expr->defs), "0; ");
        EXPECT_EQ(SetText(reads->expr->liveout), "0; ");
        EXPECT_EQ(SetText(last->expr->defs), "70005; ");
        EXPECT_EQ(SetText(last->expr->liveout), "1, 9, 70005; ");
        EXPECT_EQ(SetText(first->expr->liveout), "1, 9; ");
        EXPECT_EQ(SetText(block->liveIn), "1; ");
        EXPECT_EQ(SetText(block->useRegs), "1; ");
    }
}

TEST_F(DataFlowTest, TooManyLocationsSkipTheProcedure)
{
    Statement *low = E(Set(Tmp(1), R(rcx)));
    Statement *high = E(Set(R(rax), Tmp(1 << 24)));
    BasicBlock *block = B({low, high});
    TraceHook hook{TraceOn, TraceTo};
    const TraceHook *saved = SetTraceHook(&hook);
    gTraced.clear();
    {
        DataFlow df(&proc);
        EXPECT_FALSE(df.Usable());
        EXPECT_FALSE(df.ComputeLiveness());
        EXPECT_EQ(df.NodeIndex(Tmp(1)), -1);
        EXPECT_EQ(df.NodeIndex(R(al)), 0);
    }
    EXPECT_EQ(gTraced, "Data flow skipped: the procedure needs more than 16777215 locations\n");
    EXPECT_EQ(low->expr->uses, nullptr);
    EXPECT_EQ(high->expr->liveout, nullptr);
    // Past 65535 locations the range must be filled: two temporaries far
    // apart are not analysed, ...
    high->expr->root->right = Tmp(70000);
    gTraced.clear();
    {
        DataFlow df(&proc);
        EXPECT_FALSE(df.Usable());
    }
    EXPECT_EQ(gTraced, "Data flow skipped: the procedure needs 70010 locations for 2 temporaries\n");
    // A temporary node reached along two paths of its tree counts once.
    ExprNode *far = high->expr->root->right;
    high->expr->root->right = N(kExprAdd, far, far);
    gTraced.clear();
    {
        DataFlow df(&proc);
        EXPECT_FALSE(df.Usable());
    }
    EXPECT_EQ(gTraced, "Data flow skipped: the procedure needs 70010 locations for 2 temporaries\n");
    high->expr->root->right = far;
    SetTraceHook(saved);
    // ... the same with 17500 more statements between them is, on sets of
    // 32-bit members.
    block->statements.RemoveAt(1);
    for (int k = 2; k < 70000; k += 4)
        block->statements.Append(E(Set(Tmp(k), Tmp(k + 1))));
    block->statements.Append(high);
    DataFlow df(&proc);
    EXPECT_TRUE(df.ComputeLiveness());
    EXPECT_EQ(df.nLocs, 9 + 69999 + 2);
    ASSERT_NE(low->expr->liveout, nullptr);
    EXPECT_TRUE(low->expr->liveout->Test(70008));
    EXPECT_EQ(SetText(high->expr->uses), "70008; ");
    EXPECT_EQ(SetText(high->expr->liveout), "; ");
}

TEST_F(DataFlowTest, SetsAreForgottenWithTheAnalysis)
{
    Statement *s = E(Set(R(rax), R(rcx)));
    BasicBlock *block = B({s});
    {
        DataFlow df(&proc);
        df.ComputeLiveness();
        EXPECT_NE(s->expr->uses, nullptr);
        // Current only while the sets are computed.
        EXPECT_EQ(CurrentDataFlow(), nullptr);
    }
    EXPECT_EQ(CurrentDataFlow(), nullptr);
    EXPECT_EQ(s->expr->uses, nullptr);
    EXPECT_EQ(s->expr->liveout, nullptr);
    EXPECT_EQ(block->liveIn, nullptr);

    // Sizing the table again drops the word pool the sets came from.
    DataFlow df(&proc);
    df.ComputeLiveness();
    df.SizeLocationTable();
    EXPECT_EQ(s->expr->defs, nullptr);
    EXPECT_EQ(block->liveOut, nullptr);
}

TEST_F(DataFlowTest, SetsOfTreesThatTouchNoIndex)
{
    DataFlow df(&proc);
    ExprNode *cyclic = N(kExprAdd, R(rcx));
    cyclic->right = cyclic;
    ExprNode *shared = N(kExprAdd, R(rdx), C(1));
    ExprNode *member = N(kExprMember, R(rdi));
    // One register node both written and read: a read met before or after
    // the write (which itself reads nothing) counts.
    ExprNode *written = R(rcx);
    ExprNode *writtenFirst = N(kExprSequence, Set(written, C(1)), N(kExprAdd, written, C(2)));
    ExprNode *readFirst = R(rdx);
    ExprNode *readBefore = N(kExprSequence, N(kExprAdd, readFirst, C(2)), Set(readFirst, C(1)));
    // A loop through two nodes, and a chain of nodes each shared by both
    // operands of the next (2^40 paths to its foot) whose foot writes rax
    // and reads rdi: either ends, with the sets of each node met once.
    ExprNode *loop = N(kExprAdd, R(rdx));
    loop->right = N(kExprNot, loop);
    ExprNode *chain = N(kExprSequence, Set(R(rax), C(1)), R(rdi));
    for (int i = 0; i < 40; ++i)
        chain = N(kExprAdd, chain, chain);
    struct Case { ExprNode *tree; const char *uses, *defs; } cases[] = {
        {writtenFirst, "1; ", "1; "},
        {Set(V("x"), loop), "2; ", "; "},
        {Set(V("x"), chain), "4; ", "0; "},
        {readBefore, "2; ", "2; "},
        {Set(V("x"), cyclic), "1; ", "; "},
        {Set(V("x"), N(kExprMul, shared, shared)), "2; ", "; "},
        {Set(N(kExprDeref, R(rcx)), R(rax)), "0, 1; ", "; "},
        {member, "4; ", "; "},                     // operands of every kind are read
        {Call(nullptr), "; ", "; "},               // a call of an unknown symbol
        {N(kExprCall, R(rcx)), "1; ", "; "},       // an indirect call reads its target
        {Set(Tmp(3), C(1)), "; ", "; "},           // no temporaries in this procedure
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(P(c.tree));
        ExprTree tree(c.tree);
        ComputeUsesDefs(tree, &df);
        EXPECT_EQ(SetText(tree.uses), c.uses);
        EXPECT_EQ(SetText(tree.defs), c.defs);
    }
    ExprTree empty;
    ComputeUsesDefs(empty, &df);
    EXPECT_EQ(empty.uses, nullptr);
}

TEST_F(DataFlowTest, IteratorsWalkTheBlocksInOrder)
{
    Statement *a = E(C(1)), *b = E(C(2)), *c = E(C(3)), *d = E(C(4));
    B({});
    B({a, b});
    B({});
    BasicBlock *last = B({c, nullptr, d});
    B({});
    std::vector<Statement *> forward, backward;
    StatementIterator it(proc);
    for (Statement *s = it.First(); s; s = it.Next())
        forward.push_back(s);
    EXPECT_EQ(forward, (std::vector<Statement *>{a, b, c, d}));
    EXPECT_EQ(it.Block(), nullptr);
    EXPECT_EQ(it.Next(), nullptr);
    NestedListIterator back(proc);
    for (Statement *s = back.Last(); s; s = back.Prev())
        backward.push_back(s);
    EXPECT_EQ(backward, (std::vector<Statement *>{b, a, d, c}));
    EXPECT_EQ(back.Prev(), nullptr);

    // Erasing: the following statement comes next, across blocks too.
    Statement *s = it.First();
    s = it.Next(); // b
    EXPECT_EQ(it.EraseAndNext(), c);
    EXPECT_EQ(it.Block(), last);
    it.Next();
    EXPECT_EQ(it.EraseAndNext(), nullptr);
    forward.clear();
    for (s = it.First(); s; s = it.Next())
        forward.push_back(s);
    EXPECT_EQ(forward, (std::vector<Statement *>{a, c}));

    Proc empty{Address(0x3000)};
    StatementIterator none(empty);
    EXPECT_EQ(none.First(), nullptr);
    EXPECT_EQ(none.EraseAndNext(), nullptr);
    NestedListIterator noneBack(empty);
    EXPECT_EQ(noneBack.Last(), nullptr);
}

} // namespace
