// Register uncoloring: small procedures and their text after the split, the
// trace of one register's pass, and random procedures run in the
// block-graph interpreter before and after.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "binfile/Function.h"
#include "binfile/Symbol.h"
#include "foundation/Trace.h"
#include "ircore/Location.h"
#include "processors/ProcessorRegistry.h"
#include "processors/Register.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "tests/decompiler/WalkTestSupport.h"
#include "tests/decompiler/dataflow/RandomProcedure.h"
#include "tests/support/TestVariable.h"

namespace {

enum { rax = AliasCpu::rax, rcx = AliasCpu::rcx, rdx = AliasCpu::rdx, rsp = AliasCpu::rsp,
       rdi = AliasCpu::rdi, eax = AliasCpu::eax, ax = AliasCpu::ax, al = AliasCpu::al, edi = AliasCpu::edi };

struct UncolorCase {
    const char *name;
    std::function<void()> build;
    const char *text;
};

class RegisterUncolor : public RandomProcedureTest {
protected:
    // Each case built afresh, uncolored and printed.
    template <size_t N> void ExpectTexts(const UncolorCase (&cases)[N])
    {
        for (const UncolorCase &c : cases) {
            SCOPED_TRACE(c.name);
            Reset();
            c.build();
            Uncolor();
            EXPECT_EQ(Text(), c.text);
        }
    }
    // Blocks numbered 0.. in order; Jump and Branch give their edges.
    RegisterUncolor() { proc.outputRegs = RegSet({rax}); }
    Statement *Jump(int to)
    {
        return E(N(kExprGoto, Label(to)));
    }
    Statement *Branch(int to, const char *cell = "g")
    {
        ExprNode *jump = N(kExprCondGoto, nullptr, N(kExprLt, V(cell), C(5)));
        jump->payload.target = Label(to);
        return E(jump);
    }
    // 1000 random procedures, uncolored and run: same memory, result and
    // calls as before; more than `minSplit` registers split in all.
    void RunRandomProcedures(int partOdds, int minSplit = 300);
    // eax becomes the low half of rax that a write fills whole.
    void FillRaxThroughEax()
    {
        cpu.regs[eax].flags |= kRegZeroExtends;
        cpu.regs[eax].bitOffset = 32;
    }
    // al becomes the byte above the low byte of ax (as x86's ah).
    void ByteAboveTheLowByte()
    {
        cpu.regs[al].bitOffset = 0;
        cpu.regs[al].name.Assign("ah");
    }
    int Uncolor()
    {
        DataFlow df(&proc);
        return df.UncolorRegisters();
    }
    BasicBlock *Block(int number) { return proc.Analysis().blocks[number]; }
};

TEST_F(RegisterUncolor, SmallProceduresAfterTheSplit)
{
    MakeCallee();
    Proc *reader = Callee({rdi}, {});
    const UncolorCase cases[] = {
        // Two writes, each read once: two temporaries, the register gone.
        {"two webs",
         [&] { B({E(Set(R(rcx), C(1))), E(Set(V("g"), R(rcx))), E(Set(R(rcx), C(2))), E(Set(V("h"), R(rcx)))}); },
         "L0:\n_t7 = 1;\ng = _t7;\n_t8 = 2;\nh = _t8;\n"},
        // Only read: web 1 alone, unchanged.
        {"only read", [&] { B({E(Set(V("g"), R(rcx))), E(Set(V("h"), R(rcx)))}); },
         "L0:\ng = __rcx;\nh = __rcx;\n"},
        // The value held on entry keeps the register's name.
        {"entry value",
         [&] { B({E(Set(V("g"), R(rcx))), E(Set(R(rcx), C(1))), E(Set(V("h"), R(rcx)))}); },
         "L0:\ng = __rcx;\n_t7 = 1;\nh = _t7;\n"},
        // Web 2 through the jump, web 3 falling through: one variable.
        {"joined at a read",
         [&] {
             BasicBlock *b0 = B({E(Set(R(rcx), C(1))), Branch(2)});
             BasicBlock *b1 = B({E(Set(R(rcx), C(2)))});
             BasicBlock *b2 = B({E(Set(V("h"), R(rcx))), E(Ret())});
             Edge(b0, b2), Edge(b0, b1), Edge(b1, b2);
         },
         "L0:\n__rcx = 1;\nif (g < 5) goto L2;\nL1:\n__rcx = 2;\nL2:\nh = __rcx;\nreturn;\n"},
        // Webs {2,4} meet at one read, {3,4} at another: all one variable.
        {"joins chained through one web",
         [&] {
             BasicBlock *b0 = B({E(Set(R(rcx), C(1))), Branch(3)});
             BasicBlock *b1 = B({E(Set(R(rcx), C(2))), Branch(4)});
             BasicBlock *b2 = B({E(Set(R(rcx), C(3))), Branch(4)});
             BasicBlock *b3 = B({E(Set(V("g"), R(rcx))), E(Ret())});
             BasicBlock *b4 = B({E(Set(V("h"), R(rcx))), E(Ret())});
             Edge(b0, b3), Edge(b0, b1), Edge(b1, b4), Edge(b1, b2), Edge(b2, b4), Edge(b2, b3);
         },
         "L0:\n__rcx = 1;\nif (g < 5) goto L3;\nL1:\n__rcx = 2;\nif (g < 5) goto L4;\nL2:\n__rcx = 3;\n"
         "if (g < 5) goto L4;\nL3:\ng = __rcx;\nreturn;\nL4:\nh = __rcx;\nreturn;\n"},
        // A part of the register is read out of the web's temporary.
        {"part of the register",
         [&] { B({E(Set(R(rax), C(1))), E(Set(V("g"), R(al))), E(Set(R(rax), C(2))), E(Set(V("h"), R(rax)))}); },
         "L0:\n_t7 = 1;\ng = ((unsigned char)(_t7));\n_t8 = 2;\nh = _t8;\n"},
        // A write of a part keeps the rest of the register: read whole
        // after it, the part is put into the constant the register held
        // (xor then a set on condition).
        {"part written, read whole",
         [&] { B({E(Set(R(rax), C(1))), E(Set(V("g"), R(rax))), E(Set(R(al), C(2))), E(Set(V("h"), R(rax)))}); },
         "L0:\n_t7 = 1;\ng = _t7;\n_t8 = _t7 & -0x100 | 2 & 0xff;\nh = _t8;\n"},
        // Read only through the part: a value of its own.
        {"part written, read as the part",
         [&] {
             B({E(Set(R(rax), V("g"))), E(Set(R(al), N(kExprAnd, R(al), C(32)))), E(Set(V("h"), R(al))),
                E(Set(R(rax), C(2))), E(Set(V("g"), R(rax)))});
         },
         "L0:\n_t7 = g;\n_t8 = ((unsigned char)(_t7)) & 0x20;\nh = _t8;\n_t9 = 2;\ng = _t9;\n"},
        // The part's own web runs on into one that reads the rest, which
        // is no constant: the webs keep the register.
        {"rest read after two part writes",
         [&] {
             B({E(Set(R(rax), V("g"))), E(Set(R(al), C(1))), E(Set(V("h"), R(al))), E(Set(R(al), C(2))),
                E(Set(V("h"), R(rax)))});
         },
         "L0:\n__rax = g;\n__al = 1;\nh = __al;\n__al = 2;\nh = __rax;\n"},
        // A part written with a call's value: the call changes the rest.
        {"part written with a call's value",
         [&] { B({E(Set(R(rax), C(1))), E(Set(V("g"), R(rax))), E(Set(R(al), Call(callee))), E(Set(V("h"), R(al)))}); },
         "L0:\n__rax = 1;\ng = __rax;\n__al = @zav 0x00002000@L00002000@();\nh = __al;\n"},
        // The part written in a loop: the rest written before the loop
        // reaches the part write, and the two are one web, which keeps the
        // register.
        {"part written in a loop",
         [&] {
             BasicBlock *b0 = B({E(Set(R(rax), V("g")))});
             BasicBlock *b1 = B({E(Set(R(al), N(kExprAdd, R(al), C(1)))), Branch(1)});
             BasicBlock *b2 = B({E(Set(V("h"), R(al))), E(Set(R(rax), C(2))), E(Set(V("g"), R(rax)))});
             Edge(b0, b1), Edge(b1, b1), Edge(b1, b2);
         },
         "L0:\n__rax = g;\nL1:\n__al = __al + 1;\nif (g < 5) goto L1;\nL2:\nh = __al;\n_t7 = 2;\ng = _t7;\n"},
        // The part written in a loop onto a rest that only a constant
        // wrote: one web, renamed, whose part writes put the part into
        // that constant.
        {"part written in a loop onto a constant",
         [&] {
             BasicBlock *b0 = B({E(Set(R(rax), C(0)))});
             BasicBlock *b1 = B({E(Set(R(al), N(kExprAdd, R(al), C(1)))), Branch(1)});
             BasicBlock *b2 = B({E(Set(V("h"), R(rax))), E(Set(R(rax), C(2))), E(Set(V("g"), R(rax)))});
             Edge(b0, b1), Edge(b1, b1), Edge(b1, b2);
         },
         "L0:\n_t7 = 0;\nL1:\n_t7 = 0 & -0x100 | ((unsigned char)(_t7)) + 1 & 0xff;\nif (g < 5) goto L1;\nL2:\n"
         "h = _t7;\n_t8 = 2;\ng = _t8;\n"},
        // The web a call reads keeps the register, its part read included;
        // the next web is renamed.
        {"part of a kept web",
         [&] {
             B({E(Set(R(rdi), C(1))), E(Set(V("g"), R(edi))), E(Call(reader)), E(Set(R(rdi), C(2))),
                E(Set(V("h"), R(edi)))});
         },
         "L0:\n__rdi = 1;\ng = __edi;\n@zav 0x00002010@L00002010@();\n_t7 = 2;\nh = ((unsigned int)(_t7));\n"},
        // Never the stack pointer.
        {"stack pointer",
         [&] { B({E(Set(R(rsp), C(1))), E(Set(V("g"), R(rsp))), E(Set(R(rsp), C(2))), E(Set(V("h"), R(rsp)))}); },
         "L0:\n__rsp = 1;\ng = __rsp;\n__rsp = 2;\nh = __rsp;\n"},
        // A pop writes its register; what follows reads the popped value.
        {"pop",
         [&] {
             B({E(Set(R(rcx), C(5))), E(Push(R(rcx))), E(Set(R(rcx), C(7))), E(Set(V("g"), R(rcx))), E(Pop(R(rcx))),
                E(Set(V("h"), R(rcx)))});
         },
         "L0:\n_t7 = 5;\n_push(_t7);\n_t8 = 7;\ng = _t8;\n_pop(_t9);\nh = _t9;\n"},
        // Each target of a jump table is followed.
        {"jump table",
         [&] {
             ExprNode *table = N(kExprGoto, R(rdx), Label(1));
             table->right->right = Label(2);
             BasicBlock *b0 = B({E(Set(R(rcx), C(1))), E(Set(V("g"), R(rcx))), E(Set(R(rcx), C(2))), E(table)});
             BasicBlock *b1 = B({E(Set(V("g"), R(rcx))), E(Ret())});
             BasicBlock *b2 = B({E(Set(V("h"), R(rcx))), E(Ret())});
             Edge(b0, b1), Edge(b0, b2);
         },
         "L0:\n_t7 = 1;\ng = _t7;\n_t8 = 2;\ngoto __rdx[L1, L2];\nL1:\ng = _t8;\nreturn;\nL2:\nh = _t8;\nreturn;\n"},
        // A read no walk reaches keeps the register.
        {"unreached read",
         [&] {
             B({E(Set(R(rcx), C(1))), E(Set(V("g"), R(rcx))), E(Set(R(rcx), C(2))), E(Set(V("h"), R(rcx))), E(Ret())});
             B({E(Set(V("h"), R(rcx))), E(Ret())});
         },
         "L0:\n__rcx = 1;\ng = __rcx;\n__rcx = 2;\nh = __rcx;\nreturn;\nL1:\nh = __rcx;\nreturn;\n"},
        // Assembly may read and write any register under its own name: the
        // webs that reach it or start at it keep the register, the others
        // are renamed.
        {"assembly statement",
         [&] { B({E(Set(R(rcx), C(1))), E(Set(V("g"), R(rcx))), Asm(), E(Set(R(rcx), C(2))), E(Set(V("h"), R(rcx)))}); },
         "L0:\n__rcx = 1;\ng = __rcx;\nasm(\"\");\n_t7 = 2;\nh = _t7;\n"},
        {"web before and after assembly",
         [&] {
             B({E(Set(R(rcx), C(1))), E(Set(V("g"), R(rcx))), E(Set(R(rcx), C(2))), Asm(),
                E(Set(V("h"), R(rcx)))});
         },
         "L0:\n_t7 = 1;\ng = _t7;\n__rcx = 2;\nasm(\"\");\nh = __rcx;\n"},
        // What a call leaves in the register keeps the register's name.
        {"call changes the register",
         [&] {
             B({E(Set(R(rcx), C(1))), E(Set(V("g"), R(rcx))), E(Call(callee)), E(Set(V("h"), R(rcx))),
                E(Set(R(rcx), C(2))), E(Set(V("g"), R(rcx)))});
         },
         "L0:\n_t7 = 1;\ng = _t7;\n@zav 0x00002000@L00002000@();\nh = __rcx;\n_t8 = 2;\ng = _t8;\n"},
        // One web alone keeps the register's name, unless only a call's
        // result starts it: the call cannot move into its reader, so a
        // temporary carries the result.
        {"one web", [&] { B({E(Set(R(rcx), V("h"))), E(Set(V("g"), R(rcx)))}); }, "L0:\n__rcx = h;\ng = __rcx;\n"},
        {"one web from a call's result",
         [&] { B({E(Set(R(rcx), Call(callee))), E(Set(V("g"), R(rcx)))}); },
         "L0:\n_t7 = @zav 0x00002000@L00002000@();\ng = _t7;\n"},
        {"one web from a call's result and another value",
         [&] {
             BasicBlock *b0 = B({E(Set(R(rcx), V("h"))), Branch(2)});
             BasicBlock *b1 = B({E(Set(R(rcx), Call(callee)))});
             BasicBlock *b2 = B({E(Set(V("g"), R(rcx))), E(Ret())});
             Edge(b0, b2), Edge(b0, b1), Edge(b1, b2);
         },
         "L0:\n__rcx = h;\nif (g < 5) goto L2;\nL1:\n__rcx = @zav 0x00002000@L00002000@();\nL2:\ng = __rcx;\n"
         "return;\n"},
        // Written by calls alone and read by calls alone: every web keeps
        // the register.
        {"calls alone",
         [&] { B({E(Call(callee)), E(Call(reader)), E(Call(callee)), E(Call(reader))}); },
         "L0:\n@zav 0x00002000@L00002000@();\n@zav 0x00002010@L00002010@();\n@zav 0x00002000@L00002000@();\n"
         "@zav 0x00002010@L00002010@();\n"},
        // Written by calls alone and read by plain statements: each web
        // is what a call left, so the register keeps its name throughout.
        {"calls write, plain statements read",
         [&] { B({E(Call(callee)), E(Set(V("g"), R(rcx))), E(Call(callee)), E(Set(V("h"), R(rcx)))}); },
         "L0:\n@zav 0x00002000@L00002000@();\ng = __rcx;\n@zav 0x00002000@L00002000@();\nh = __rcx;\n"},
        // A bare return reads the output register: that web keeps it.
        {"bare return",
         [&] { B({E(Set(R(rax), C(1))), E(Set(V("g"), R(rax))), E(Set(R(rax), C(2))), E(Ret())}); },
         "L0:\n_t7 = 1;\ng = _t7;\n__rax = 2;\nreturn;\n"},
    };
    ExpectTexts(cases);
}

// Statements that read the register through one node (the propagation of
// temporaries links the very node into the statements it feeds): split
// when both reads see one web, left whole when they see two.
TEST_F(RegisterUncolor, ReadsThroughASharedNode)
{
    Reset();
    ExprNode *shared = R(rcx);
    B({E(Set(R(rcx), C(1))), E(Set(V("g"), N(kExprMul, shared, C(4)))), E(Set(V("h"), shared)),
       E(Set(R(rcx), C(2))), E(Set(V("g"), R(rcx)))});
    Uncolor();
    EXPECT_EQ(Text(), "L0:\n_t7 = 1;\ng = _t7 * 4;\nh = _t7;\n_t8 = 2;\ng = _t8;\n");

    Reset();
    shared = R(rcx);
    B({E(Set(R(rcx), C(1))), E(Set(V("g"), shared)), E(Set(R(rcx), C(2))), E(Set(V("h"), shared))});
    Uncolor();
    EXPECT_EQ(Text(), "L0:\n__rcx = 1;\ng = __rcx;\n__rcx = 2;\nh = __rcx;\n");
}

// A low part whose write fills the whole register (x86_64's 32-bit
// registers): its webs split like the register's own; a web written whole
// and read through the part gives the part out of its temporary.
TEST_F(RegisterUncolor, LowPartThatFillsTheRegister)
{
    FillRaxThroughEax();
    const UncolorCase cases[] = {
        {"written and read through the part",
         [&] { B({E(Set(R(eax), C(1))), E(Set(V("g"), R(eax))), E(Set(R(eax), C(2))), E(Set(V("h"), R(rax)))}); },
         "L0:\n_t7 = 1;\ng = _t7;\n_t8 = 2;\nh = _t8;\n"},
        {"written whole, read through the part",
         [&] { B({E(Set(R(rax), C(1))), E(Set(V("g"), R(eax))), E(Set(R(eax), C(2))), E(Set(V("h"), R(eax)))}); },
         "L0:\n_t7 = 1;\ng = ((unsigned int)(_t7));\n_t8 = 2;\nh = _t8;\n"},
        {"a narrower part read out of the part's temporary",
         [&] { B({E(Set(R(eax), C(1))), E(Set(V("g"), R(al))), E(Set(R(eax), C(2))), E(Set(V("h"), R(eax)))}); },
         "L0:\n_t7 = 1;\ng = ((unsigned char)(_t7));\n_t8 = 2;\nh = _t8;\n"},
    };
    ExpectTexts(cases);
}

TEST_F(RegisterUncolor, TemporariesTakeTheRegistersSize)
{
    proc.Analysis().maxTemp = kTemps;
    B({E(Set(R(rcx), C(1))), E(Set(V("g"), R(rcx))), E(Set(R(rcx), C(2))), E(Set(V("h"), R(rcx)))});
    cpu.regs[rcx].width = 64;
    EXPECT_EQ(Uncolor(), 1);
    int temps = 0;
    for (const ProcLocation &entry : proc.Analysis().locations)
        if (entry.location->kind == kLocTemp) {
            EXPECT_EQ(entry.location->size, 8);
            ++temps;
        }
    EXPECT_EQ(temps, 2);
}

// A loop back to the entry with a register parameter: the copy runs once,
// the loop's webs meet at the read and the register is one variable.
TEST_F(RegisterUncolor, ParameterCopyBeforeALoopToTheEntry)
{
    Location place;
    place.kind = kLocRegister;
    place.reg = rcx;
    proc.AppendParam(proc.NewVariable("", place));
    proc.Analysis().maxTemp = kTemps;
    BasicBlock *b0 = B({E(Set(R(rcx), N(kExprAdd, R(rcx), C(1)))), Branch(0)});
    BasicBlock *b1 = B({E(Set(V("g"), R(rcx))), E(Set(R(rcx), C(3))), E(Set(V("h"), R(rcx))), E(Ret())});
    Edge(b0, b0), Edge(b0, b1);
    Uncolor();
    EXPECT_EQ(Text(), "L0:\n_t7 = __rcx;\n_t7 = _t7 + 1;\nif (g < 5) goto L0;\nL1:\ng = _t7;\n_t8 = 3;\nh = _t8;\nreturn;\n");
    ASSERT_EQ(b0->statements.Count(), 3);
    EXPECT_EQ(b0->statements[0]->expr->root->right->kind, static_cast<uint32_t>(kExprParamLocation));
}

// A register parameter's incoming value read where an assignment of the
// register by name may have come first (on one path, as after a branch)
// goes through a copy made at the entry; reads before any such assignment,
// and the assignment's own reads, keep the parameter.
TEST_F(RegisterUncolor, IncomingValueKeptApartFromLaterWrites)
{
    Location place;
    place.kind = kLocRegister;
    place.reg = rcx;
    proc.AppendParam(proc.NewVariable("", place));
    proc.Analysis().maxTemp = kTemps;
    auto incoming = [&]() {
        ExprNode *n = R(rcx);
        n->kind = kExprParamLocation;
        return n;
    };
    BasicBlock *b0 = B({E(Set(V("g"), incoming())), Branch(2)});
    BasicBlock *b1 = B({E(Set(R(rcx), N(kExprAdd, incoming(), C(1))))});
    BasicBlock *b2 = B({E(Set(V("h"), N(kExprAdd, incoming(), R(rcx)))), E(Ret())});
    Edge(b0, b1), Edge(b0, b2), Edge(b1, b2);
    DataFlow df(&proc);
    EXPECT_TRUE(df.KeepIncomingApart());
    EXPECT_EQ(Text(), "L0:\n_t7 = __rcx;\ng = __rcx;\nif (g < 5) goto L2;\nL1:\n__rcx = __rcx + 1;\nL2:\n"
                      "h = _t7 + __rcx;\nreturn;\n");
    ASSERT_EQ(b0->statements.Count(), 3);
    EXPECT_EQ(b0->statements[0]->expr->root->right->kind, static_cast<uint32_t>(kExprParamLocation));
    EXPECT_EQ(b1->statements[0]->expr->root->right->left->kind, static_cast<uint32_t>(kExprParamLocation));
    // Without a later assignment of the register nothing changes.
    Reset();
    B({E(Set(V("g"), incoming())), E(Set(R(rdx), incoming())), E(Set(V("h"), R(rdx))), E(Ret())});
    DataFlow again(&proc);
    EXPECT_FALSE(again.KeepIncomingApart());
}

// A known callee writes the registers it returns in as well as those it
// changes (its output set need not be among its changed ones): rax set
// before the call is not what is read after it, whatever the call's
// result is assigned to.
TEST_F(RegisterUncolor, CallsWriteTheirCalleesOutputs)
{
    Proc *callee = Callee({}, {rdx}, {rax});
    callee->flags |= kProcCallKnown;
    proc.Analysis().maxTemp = kTemps;
    B({E(Set(R(rax), C(1))), E(Set(V("g"), R(rax))), E(Set(R(rdx), Call(callee))), E(Set(V("h"), R(rax))),
       E(Ret(C(0)))});
    Uncolor();
    EXPECT_EQ(Text(), "L0:\n_t7 = 1;\ng = _t7;\n__rdx = @zav 0x00002000@L00002000@();\nh = __rax;\nreturn 0;\n");
}

// A function held in a register: a load that no call goes through (the
// calls already name the function, as a MIPS GOT load leaves them) is an
// ordinary value; a register the calls go through keeps it. A register
// parameter of a declared function that the call's argument chain names
// is read through that node and renamed with its web.
TEST_F(RegisterUncolor, FunctionsInRegistersAndDeclaredArguments)
{
    Function declared;
    declared.name = file.symbols.AddName("fn", &declared);
    TestVariable param;
    Location inRdi;
    inRdi.kind = kLocRegister;
    inRdi.reg = rdi;
    inRdi.size = 8;
    param.AddLocation(&inRdi);
    declared.AddParameter(&param);
    auto function = [&] {
        ExprNode *n = N(kExprSymbol);
        n->payload.symbol = &declared;
        return n;
    };
    auto callWithRdi = [&] { return N(kExprCall, function(), N(kExprSequence, R(rdi))); };
    const UncolorCase cases[] = {
        {"a loaded function no call goes through",
         [&] {
             B({E(Set(R(rcx), function())), E(Set(V("g"), R(rcx))), E(Set(R(rcx), C(2))), E(Set(V("h"), R(rcx)))});
         },
         "L0:\n_t7 = @zav fn@fn@;\ng = _t7;\n_t8 = 2;\nh = _t8;\n"},
        {"calls through the loaded function",
         [&] {
             B({E(Set(R(rcx), function())), E(N(kExprCall, R(rcx))), E(Set(R(rcx), C(2))), E(Set(V("h"), R(rcx)))});
         },
         "L0:\n__rcx = @zav fn@fn@;\n__rcx();\n__rcx = 2;\nh = __rcx;\n"},
        {"the argument chain names the parameter register",
         [&] { B({E(Set(R(rdi), C(1))), E(callWithRdi()), E(Set(R(rdi), C(2))), E(Set(V("h"), R(rdi)))}); },
         "L0:\n_t7 = 1;\n@zav fn@fn@(_t7);\n_t8 = 2;\nh = _t8;\n"},
    };
    ExpectTexts(cases);
}

std::string gTrace;
bool TraceOn() { return true; }
void TraceTo(const char *text) { gTrace += text; }

TEST_F(RegisterUncolor, TraceOfOneRegistersPass)
{
    BasicBlock *b0 = B({E(Set(R(rcx), C(1))), Branch(2)});
    BasicBlock *b1 = B({E(Set(V("g"), R(rcx))), E(Set(R(rcx), C(2))), Jump(3)});
    BasicBlock *b2 = B({E(Set(V("h"), R(rcx))), Jump(3)});
    BasicBlock *b3 = B({E(Set(V("g"), R(rcx))), E(Ret())});
    Edge(b0, b2), Edge(b0, b1), Edge(b1, b3), Edge(b2, b3);
    proc.Analysis().maxTemp = kTemps;
    gTrace.clear();
    TraceHook hook{TraceOn, TraceTo};
    const TraceHook *saved = SetTraceHook(&hook);
    Uncolor();
    SetTraceHook(saved);
    // The pass of rcx: from its references to the renaming.
    const size_t start = gTrace.find("Found register references\n", gTrace.find("Found register references\n") + 1);
    const size_t end = gTrace.find("Found register references\n", start + 1);
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(gTrace.substr(start, end - start),
              "Found register references\n"
              "label: 0\n"
              "             rw:  2, def: 0,   use: 0   -- __rcx = 1;\n"
              "             rw: 16, def: 0,   use: 0   -- if (g < 5) goto L2;\n"
              "label: 1\n"
              "             rw:  1, def: 0,   use: 0   -- g = __rcx;\n"
              "             rw:  2, def: 0,   use: 0   -- __rcx = 2;\n"
              "             rw: 16, def: 0,   use: 0   -- goto L3;\n"
              "label: 2\n"
              "             rw:  1, def: 0,   use: 0   -- h = __rcx;\n"
              "             rw: 16, def: 0,   use: 0   -- goto L3;\n"
              "label: 3\n"
              "             rw:  1, def: 0,   use: 0   -- g = __rcx;\n"
              "             rw: 16, def: 0,   use: 0   -- return;\n"
              "------- After Remove Null Jumps -------\n"
              "label: 0\n"
              "             rw:  2, def: 0,   use: 0   -- __rcx = 1;\n"
              "             rw: 16, def: 0,   use: 0   -- if (g < 5) goto L2;\n"
              "label: 1\n"
              "             rw:  1, def: 0,   use: 0   -- g = __rcx;\n"
              "             rw:  2, def: 0,   use: 0   -- __rcx = 2;\n"
              "             rw: 16, def: 0,   use: 0   -- goto L3;\n"
              "label: 2\n"
              "             rw:  1, def: 0,   use: 0   -- h = __rcx;\n"
              "label: 3\n"
              "             rw:  1, def: 0,   use: 0   -- g = __rcx;\n"
              "             rw: 16, def: 0,   use: 0   -- return;\n"
              "After DFOtraversal\n"
              "label: 0\n"
              "             rw:  2, def: 2,   use: 0   -- __rcx = 1;\n"
              "             rw: 16, def: 0,   use: 0   -- if (g < 5) goto L2;\n"
              "label: 1\n"
              "             rw:  1, def: 0,   use: 2   -- g = __rcx;\n"
              "             rw:  2, def: 3,   use: 0   -- __rcx = 2;\n"
              "             rw: 16, def: 0,   use: 0   -- goto L3;\n"
              "label: 2\n"
              "             rw:  1, def: 0,   use: 2   -- h = __rcx;\n"
              "label: 3\n"
              "             rw:  5, def: 0,   use: 2   -- g = __rcx;\n"
              "             rw: 16, def: 0,   use: 0   -- return;\n"
              "------- After Joining Variables --------\n"
              "label: 0\n"
              "             rw:  2, def: 2,   use: 0   -- __rcx = 1;\n"
              "             rw: 16, def: 0,   use: 0   -- if (g < 5) goto L2;\n"
              "label: 1\n"
              "             rw:  1, def: 0,   use: 2   -- g = __rcx;\n"
              "             rw:  2, def: 2,   use: 0   -- __rcx = 2;\n"
              "             rw: 16, def: 0,   use: 0   -- goto L3;\n"
              "label: 2\n"
              "             rw:  1, def: 0,   use: 2   -- h = __rcx;\n"
              "label: 3\n"
              "             rw:  5, def: 0,   use: 2   -- g = __rcx;\n"
              "             rw: 16, def: 0,   use: 0   -- return;\n");
    EXPECT_NE(gTrace.find("------- Output from Register Uncoloring --------\n"), std::string::npos);
}

// Twenty thousand blocks chained by gotos, each writing and reading the
// register: the walk keeps its own stack.
TEST_F(RegisterUncolor, LongChainOfJumps)
{
    proc.Analysis().maxTemp = kTemps;
    const int n = 20000;
    for (int b = 0; b < n; ++b) {
        BasicBlock *block = B({E(Set(R(rcx), C(b))), E(Set(V("g"), R(rcx)))});
        block->statements.Append(b + 1 < n ? Jump(b + 1) : E(Ret()));
        if (b > 0)
            Edge(proc.Analysis().blocks[b - 1], block);
    }
    EXPECT_EQ(Uncolor(), 1);
    EXPECT_EQ(proc.Analysis().maxTemp, kTemps + n);
}

TEST_F(RegisterUncolor, ReferencesThroughTheAliasChain)
{
    DataFlow df(&proc);
    struct {
        ExprNode *tree;
        int reg;
        uint16_t flags;
    } const cases[] = {
        {Set(R(al), C(1)), rax, 3}, // the rest of the register is kept: read
        {Set(V("g"), R(al)), rax, 1},
        {Set(R(eax), R(rax)), rax, 3},
        {Set(M(rcx), C(1)), rcx, 1},   // a store through the register reads it
        {Pop(R(rcx)), rcx, 2},
        {Set(V("g"), R(rdx)), rax, 0},
    };
    for (const auto &c : cases) {
        uint16_t flags = 0;
        EXPECT_EQ(df.ReferencesRegister(c.reg, c.tree, flags), c.flags != 0);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(RegisterUncolor, RandomProceduresRunAsBefore)
{
    for (bool zeroExtends : {false, true}) {
        SCOPED_TRACE(zeroExtends ? "eax fills rax" : "eax is a part of rax");
        if (zeroExtends)
            FillRaxThroughEax();
        RunRandomProcedures(zeroExtends ? 3 : 10);
        if (HasFailure())
            return;
    }
}

// The byte register above the low byte (x86's ah): read out of a web's
// temporary with a shift.
TEST_F(RegisterUncolor, HighByteOfTheRegister)
{
    ByteAboveTheLowByte();
    const UncolorCase cases[] = {
        {"high byte and word",
         [&] {
             B({E(Set(R(rax), C(1))), E(Set(V("g"), N(kExprAdd, R(al), R(ax)))), E(Set(R(rax), C(2))),
                E(Set(V("h"), R(rax)))});
         },
         "L0:\n_t7 = 1;\ng = ((unsigned char)((unsigned long long)_t7 >> 8)) + ((unsigned short)(_t7));\n_t8 = 2;\nh = "
         "_t8;\n"},
    };
    ExpectTexts(cases);
    RunRandomProcedures(4);
}

// Calls through pointers under a default convention change only rax, rdx
// and rdi and read the argument registers set for them: rcx and the
// arguments keep their values across the split.
TEST_F(RegisterUncolor, CallsThroughPointersKeepWhatTheConventionKeeps)
{
    AliasAbi abi;
    cpu.defaultConvention = &abi;
    shape.pointerCalls = true;
    RunRandomProcedures(10);
    cpu.defaultConvention = nullptr;
}

// Blocks listed out of their order (code that a jump brings in from
// elsewhere): a block falling through to another than the next of the list
// is followed there, and the procedure is still split (as often as in
// list order).
TEST_F(RegisterUncolor, BlocksOutOfListOrder)
{
    shape.shuffled = true;
    RunRandomProcedures(10, 800);
}

// An x86 instruction left as assembly pins only the registers it may
// touch: those its text names when it is of a kind that names them all,
// every one otherwise.
class AssemblyRegisters : public DataFlowTest {};

TEST_F(AssemblyRegisters, NamedRegistersKeepTheirWebs)
{
    enum { ebx = 1, edx = 3, esi = 5 };
    struct Case {
        const char *name;
        walktest::Bytes code;
        int ebxLeft; // register nodes left after the split
        int esiLeft;
        int edxLeft;
    } cases[] = {
        {"shrd ecx, ebx, 1 names ecx and ebx", {0x0f, 0xac, 0xd9, 0x01}, 2, 0, 0},
        {"fnstsw ax names ax", {0xdf, 0xe0}, 0, 0, 0},
        {"xchg [eax], ebx names eax and ebx", {0x87, 0x18}, 2, 0, 0},
        {"mul esi names esi and reads eax and edx besides", {0xf7, 0xe6}, 0, 2, 2},
        {"cpuid reads and writes registers it does not name", {0x0f, 0xa2}, 2, 2, 2},
        {"rep movsb reads and writes esi unnamed", {0xf3, 0xa4}, 2, 2, 2},
    };
    Processor *x86 = GetX86Processor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        walktest::Image image(0x100, 0x90);
        image.Put(0, c.code);
        BinaryFile &code = image.Open(x86);
        image.AddSection(0, 0x100, walktest::kBase, walktest::kCode);
        proc.file = &code;
        context.processor = x86;
        proc.Analysis().blocks.Clear();
        Statement *assembly = Asm();
        assembly->expr->root->payload.address = walktest::kBase;
        B({E(Set(R(ebx), C(1))), E(Set(R(esi), C(1))), E(Set(R(edx), C(1))), assembly,
           E(Set(V("g"), N(kExprAdd, N(kExprAdd, R(ebx), R(esi)), R(edx)))), E(Set(R(ebx), C(2))),
           E(Set(R(esi), C(2))), E(Set(R(edx), C(2))),
           E(Set(V("h"), N(kExprAdd, N(kExprAdd, R(ebx), R(esi)), R(edx)))), E(Ret(C(0)))});
        DataFlow df(&proc);
        df.UncolorRegisters();
        auto named = [&](int reg) {
            int count = 0;
            for (Statement *s : proc.Analysis().blocks[0]->statements)
                ExprNode::VisitPreOrder(s->expr ? s->expr->root : nullptr, [&](ExprNode *n) {
                    count += ExprNode::IsRegister(n) && ExprNode::RegisterNumber(n) == reg;
                    return ExprNode::Walk::kDescend;
                });
            return count;
        };
        // A web that reaches the instruction, and the one it leaves, keep
        // the register (its first write and the read after the
        // instruction); the others are split.
        EXPECT_EQ(named(ebx), c.ebxLeft);
        EXPECT_EQ(named(esi), c.esiLeft);
        EXPECT_EQ(named(edx), c.edxLeft);
        proc.file = &file;
        context.processor = &cpu;
    }
}

void RegisterUncolor::RunRandomProcedures(int partOdds, int minSplit)
{
    MakeCallee();
    shape.partOdds = partOdds;
    int compared = 0;
    int split = 0;
    for (unsigned seed = 1; seed <= Seeds(1000); ++seed) {
        rng.seed(seed);
        seedValue = seed;
        shape.callOdds = seed % 2 ? 12 : 40;
        shape.asmOdds = seed % 3 ? 0 : 25;
        Build();
        // As the data flow does first: calls through pointers take the
        // argument registers set for them.
        if (cpu.defaultConvention)
            AddUnknownCallArguments(proc);
        BlockGraphRun before = Execute();
        ASSERT_TRUE(before.error.empty()) << before.error;
        if (!before.finished)
            continue;
        const std::string original = Text();
        split += Uncolor();
        BlockGraphRun after = Execute();
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(after.error.empty()) << after.error;
        EXPECT_TRUE(after.finished);
        EXPECT_EQ(after.memory, before.memory);
        EXPECT_EQ(after.returned, before.returned);
        // A call through a pointer reads the argument registers set and
        // not read since: a read renamed to a temporary may leave one more
        // of them set. Those set before must agree.
        if (after.calls.size() == before.calls.size() && after.byDefault == before.byDefault)
            for (size_t i = 0; i < after.calls.size(); ++i)
                if (after.byDefault[i] && after.calls[i].size() > before.calls[i].size())
                    after.calls[i].resize(before.calls[i].size());
        EXPECT_EQ(after.calls, before.calls);
        if (HasFailure()) {
            ADD_FAILURE() << original << "----\n" << Text();
            return;
        }
        ++compared;
    }
    EXPECT_GT(compared, 500);
    EXPECT_GT(split, minSplit);
}

} // namespace
