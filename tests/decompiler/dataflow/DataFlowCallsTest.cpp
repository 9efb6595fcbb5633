// Calls in data flow: small procedures as the translators give them (push,
// call, stack adjustment), run through the propagation steps and printed;
// the calls-parameters step; the register-access record; and a randomized
// comparison with the block-graph interpreter over known and opaque
// callees and pushed arguments.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "binfile/Function.h"
#include "binfile/Type.h"
#include "decompiler/discovery/WalkRecords.h"
#include "decompiler/dataflow/RegisterAccessLog.h"
#include "foundation/ReportError.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "processors/CallingConvention.h"
#include "processors/ProcessorRegistry.h"
#include "tests/decompiler/dataflow/DataFlowTestTools.h"
#include "tests/support/BlockGraphInterpreter.h"
#include "tests/support/TestVariable.h"

namespace {

// x86 register numbers.
enum { eax = 0, ebx = 1, ecx = 2, edx = 3, edi = 4, esi = 5, esp = 7 };
// x86_64: rcx, rdx, rdi, rsi, r8, r9 and rsp.
enum { rcx64 = 30, rdx64 = 31, rdi64 = 32, rsi64 = 33, rsp64 = 35, r8 = 36, r9 = 37 };
// MIPS: v0, a0, a1.
enum { v0 = 2, a0 = 4, a1 = 5 };

class DataFlowCalls : public DataFlowTest {
protected:
    DataFlowCalls() { ResetReportedErrors(); }

    // The procedure runs on `cpu` (its file's processor).
    void Use(Processor *processor)
    {
        file.processor = processor;
        context.processor = processor;
        const int count = processor->GetRegisterCount();
        delete proc.outputRegs;
        proc.outputRegs = new BitSet(static_cast<uint32_t>(count));
        Location returned;
        if (processor->GetReturnLocation(returned) && returned.kind == kLocRegister)
            proc.outputRegs->Set(returned.reg);
        sp = processor->GetSPRegister();
        slot = processor->pointerSize;
    }
    CallingConvention *Convention(const char *name) { return file.processor->FindCallingConvention(name); }

    Type *IntType()
    {
        types.emplace_back(new Type());
        types.back()->kind = kTypeInteger;
        types.back()->size = static_cast<uint16_t>(slot);
        return types.back().get();
    }
    // A declared function with `count` integer parameters (each with a
    // storage place), entered in the main file by name.
    Function *Fn(const char *name, CallingConvention *cc, int count, bool returnsInt = false)
    {
        functions.emplace_back(new Function());
        Function *f = functions.back().get();
        f->name = file.symbols.AddName(name, f);
        f->convention = cc;
        if (returnsInt)
            f->returnType = IntType();
        for (int i = 0; i < count; ++i) {
            variables.emplace_back(new TestVariable());
            Variable *p = variables.back().get();
            p->type = IntType();
            places.emplace_back();
            places.back().kind = kLocFrame;
            places.back().value = 4 + 4 * i;
            p->AddLocation(&places.back());
            f->AddParameter(p);
        }
        return f;
    }
    ExprNode *Sym(Symbol *symbol)
    {
        ExprNode *n = N(kExprSymbol);
        n->payload.symbol = symbol;
        return n;
    }
    ExprNode *CallOf(Symbol *callee) { return N(kExprCall, Sym(callee)); }
    ExprNode *PushOf(ExprNode *value)
    {
        ExprNode *n = Push(value);
        n->size = static_cast<int16_t>(slot);
        return n;
    }
    // "sp = sp + c", as "add esp, c" is translated.
    ExprNode *AddSp(int64_t c) { return Set(R(sp), N(kExprAdd, R(sp), C(c))); }

    // Every block's statements, empty ones left out; a callee's link
    // ("@zav ADDRESS@NAME@") shows as its name.
    std::string Text()
    {
        String out;
        for (BasicBlock *block : proc.Analysis().blocks)
            for (Statement *s : block->statements)
                if (!(s->kind == kStmtExpression && (!s->expr || !s->expr->root)))
                    s->Print(out, 0);
        std::string text = out.Text() ? out.Text() : "";
        for (size_t at; (at = text.find("@zav ")) != std::string::npos;) {
            const size_t name = text.find('@', at + 5);
            const size_t end = name == std::string::npos ? name : text.find('@', name + 1);
            if (end == std::string::npos)
                break;
            text = text.substr(0, at) + text.substr(name + 1, end - name - 1) + text.substr(end + 1);
        }
        return text;
    }
    void Reset()
    {
        proc.Analysis().blocks.Clear();
        proc.Analysis().allBlocks.DeleteAll();
    }
    // The steps of level 3 and above: temporaries, then expressions.
    void RunSteps(int level)
    {
        DataFlow::PropagateTemps(&proc);
        DataFlow::PropagateExpressions(&proc, level);
    }

    int sp = 0;
    int slot = 4;
    std::vector<std::unique_ptr<Type>> types;
    std::vector<std::unique_ptr<Function>> functions;
    std::vector<std::unique_ptr<TestVariable>> variables;
    std::deque<Location> places;
};

struct Case {
    const char *name;
    std::function<void()> build;
    const char *text;
};

// Pushed arguments of x86 calls and the clean-up after them.
TEST_F(DataFlowCalls, PushedArgumentsOfX86Calls)
{
    Use(GetX86Processor());
    Function *f = Fn("f", Convention("_cdecl"), 2);
    Function *one = Fn("one", Convention("_cdecl"), 1);
    Function *sum = Fn("sum", Convention("_cdecl"), 2, true);
    Function *g = Fn("g", Convention("__stdcall"), 2);
    ::Label elsewhere(Address(0x401500));
    elsewhere.name = file.symbols.AddName("away", &elsewhere);
    const Case cases[] = {
        {"caller cleans exactly",
         [&] { B({E(PushOf(C(1))), E(PushOf(C(2))), E(CallOf(f)), E(AddSp(8)), E(Ret())}); },
         "f(2, 1);\nreturn;\n"},
        {"a larger adjustment stays, reduced",
         [&] { B({E(PushOf(C(1))), E(PushOf(C(2))), E(CallOf(f)), E(AddSp(12)), E(Ret())}); },
         "f(2, 1);\n__esp = __esp + 4;\nreturn;\n"},
        {"no clean-up: nothing converts",
         [&] { B({E(PushOf(C(1))), E(PushOf(C(2))), E(CallOf(f)), E(Ret())}); },
         "_push(1);\n_push(2);\nf();\nreturn;\n"},
        {"callee cleans: what follows is not looked at",
         [&] { B({E(PushOf(C(1))), E(PushOf(C(2))), E(CallOf(g)), E(Set(R(ebx), C(3))), E(Ret(R(ebx)))}); },
         "g(2, 1);\n__ebx = 3;\nreturn 3;\n"},
        {"pop ecx cleans one slot",
         [&] { B({E(PushOf(R(esi))), E(CallOf(one)), E(Pop(R(ecx))), E(Ret())}); },
         "one(__esi);\nreturn;\n"},
        {"pop edx cleans one slot where edx is dead after it (gcc)",
         [&] { B({E(PushOf(R(esi))), E(CallOf(one)), E(Pop(R(edx))), E(Ret())}); },
         "one(__esi);\nreturn;\n"},
        {"pop edx read afterwards does not",
         [&] { B({E(PushOf(R(esi))), E(CallOf(one)), E(Pop(R(edx))), E(Set(M(ebx), R(edx))), E(Ret())}); },
         "_push(__esi);\none();\n_pop(__edx);\n__ebx = __edx;\nreturn;\n"},
        {"a statement between the pushes",
         [&] { B({E(PushOf(C(1))), E(Set(R(ebx), C(5))), E(PushOf(C(2))), E(CallOf(f)), E(AddSp(8)), E(Ret(R(ebx)))}); },
         "_push(1);\n__ebx = 5;\n_push(2);\nf();\n__esp = __esp + 8;\nreturn 5;\n"},
        {"result in eax, not substituted past the call",
         [&] {
             B({E(Set(R(eax), C(9))), E(PushOf(C(1))), E(PushOf(C(2))), E(CallOf(sum)), E(AddSp(8)),
                E(Set(M(ebx), R(eax))), E(Set(M(esi), R(eax))), E(Ret())});
         },
         "_t1 = 9;\n__eax = sum(2, 1);\n__ebx = __eax;\n__esi = __eax;\nreturn;\n"},
        {"a label at another address: the pushes its caller removes",
         [&] { B({E(PushOf(C(1))), E(CallOf(&elsewhere)), E(AddSp(4)), E(Ret())}); },
         "away(1);\nreturn;\n"},
        {"two dead pops clean two slots (gcc -O2 on x86-64, MSVC)",
         [&] { B({E(PushOf(C(1))), E(PushOf(C(2))), E(CallOf(f)), E(Pop(R(edx))), E(Pop(R(ecx))), E(Ret())}); },
         "f(2, 1);\nreturn;\n"},
        {"the second pop read afterwards: neither is a clean-up",
         [&] {
             B({E(PushOf(C(1))), E(PushOf(C(2))), E(CallOf(f)), E(Pop(R(ecx))), E(Pop(R(edx))),
                E(Set(M(ebx), R(edx))), E(Ret())});
         },
         "_push(1);\n_push(2);\nf();\n_pop(__ecx);\n_pop(_t3);\n__ebx = _t3;\nreturn;\n"},
        {"one pop for two slots is not enough",
         [&] { B({E(PushOf(C(1))), E(PushOf(C(2))), E(CallOf(f)), E(Pop(R(ecx))), E(Ret())}); },
         "_push(1);\n_push(2);\nf();\n_pop(__ecx);\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        RunSteps(8);
        EXPECT_EQ(Text(), c.text);
    }
}

// A callee that does not tell what it reads (a register, a stub that jumps
// on through memory) takes the pushes right before it: as many as the
// caller removes after it, else all of them; never a register the entry
// block saves. A push whose value changes before the call passes it
// through a temporary set where it was pushed.
TEST_F(DataFlowCalls, UnknownCalleesTakeThePushesBeforeThem)
{
    Use(GetX86Processor());
    auto callEax = [&] { return N(kExprCall, N(kExprDeref, R(eax))); };
    const Case cases[] = {
        {"the caller removes them all",
         [&] { B({E(PushOf(C(1))), E(PushOf(C(2))), E(callEax()), E(AddSp(8)), E(Ret())}); },
         "( *__eax)(2, 1);\nreturn;\n"},
        {"the caller removes one: the nearest",
         [&] { B({E(PushOf(C(1))), E(PushOf(C(2))), E(callEax()), E(AddSp(4)), E(Ret())}); },
         "_push(1);\n( *__eax)(2);\nreturn;\n"},
        {"no clean-up (the callee removes them)",
         [&] { B({E(Set(R(esi), C(3))), E(PushOf(C(1))), E(PushOf(C(2))), E(callEax()), E(Ret())}); },
         "__esi = 3;\n( *__eax)(2, 1);\nreturn;\n"},
        {"past a statement the pushes do not read",
         [&] {
             B({E(Set(R(esi), C(3))), E(PushOf(C(1))), E(Set(R(ebx), C(5))), E(PushOf(C(2))), E(callEax()),
                E(AddSp(8)), E(Ret(R(ebx)))});
         },
         "__esi = 3;\n__ebx = 5;\n( *__eax)(2, 1);\nreturn 5;\n"},
        {"a register written after its push passes the former value",
         [&] {
             B({E(Set(R(esi), C(3))), E(PushOf(R(ebx))), E(Set(R(ebx), C(5))), E(PushOf(C(2))), E(callEax()),
                E(AddSp(8)), E(Ret(R(ebx)))});
         },
         "__esi = 3;\n_t1 = 5;\n( *__eax)(2, __ebx);\nreturn 5;\n"},
        {"the entry block's saved registers are no arguments",
         [&] { B({E(PushOf(R(ebx))), E(PushOf(R(esi))), E(callEax()), E(Ret())}); },
         "_push(__ebx);\n_push(__esi);\n( *__eax)();\nreturn;\n"},
        {"memory written after its push",
         [&] {
             B({E(Set(R(esi), C(3))), E(PushOf(N(kExprDeref, R(ebx)))), E(Set(N(kExprDeref, R(edi)), C(4))),
                E(callEax()), E(AddSp(4)), E(Ret())});
         },
         "__esi = 3;\n_t2 =  *__ebx;\n *__edi = 4;\n( *__eax)(_t2);\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        RunSteps(8);
        EXPECT_EQ(Text(), c.text);
    }
}

// A jump to another procedure, made a call and a return (a tail call):
// the callee finds its stack arguments in the caller's own argument
// slots. The latest store into each slot moves into the call; a slot not
// written again passes the caller's own argument on; a store whose slot
// something nearer the call reads stays, and so does what follows a slot
// nothing fills.
TEST_F(DataFlowCalls, TailCallsTakeTheCallersArgumentSlots)
{
    Use(GetX86Processor());
    Function *two = Fn("two", Convention("_cdecl"), 2);
    // The caller's parameters _a4 and _a8 (and _a16, past a gap).
    std::vector<Variable *> own;
    for (int64_t offset : {4, 8, 16}) {
        variables.emplace_back(new TestVariable());
        Variable *p = variables.back().get();
        p->name = file.symbols.AddName(("_a" + std::to_string(offset)).c_str(), p);
        places.emplace_back();
        places.back().kind = kLocFrame;
        places.back().value = offset;
        places.back().size = 4;
        p->AddLocation(&places.back());
        own.push_back(p);
    }
    Variable *a4 = own[0], *a8 = own[1], *a16 = own[2];
    proc.ClearParams();
    for (Variable *p : own)
        proc.AppendParam(p);
    // The block ends with a jump the walker follows nowhere.
    WalkBranch jump(Address(0x1000), Address(0x1002), kWalkJump | kWalkIndirect);
    WalkBlock walked(Address(0xFF0));
    walked.end = &jump;
    auto tail = [&](std::initializer_list<Statement *> statements) {
        BasicBlock *block = B(statements);
        block->walkerBlock = &walked;
        return block;
    };
    auto callEdx = [&] { return N(kExprCall, R(edx)); };
    const Case cases[] = {
        {"both slots written again",
         [&] { tail({E(Set(Sym(a8), C(7))), E(Set(Sym(a4), N(kExprAdd, R(ebx), C(1)))), E(callEdx()), E(Ret())}); },
         "__edx(__ebx + 1, 7);\nreturn;\n"},
        {"swapped through a register",
         [&] { tail({E(Set(R(ecx), Sym(a4))), E(Set(Sym(a4), Sym(a8))), E(Set(Sym(a8), R(ecx))), E(callEdx()), E(Ret())}); },
         "__edx(_a8, _a4);\nreturn;\n"},
        {"the second slot passed on to a callee of two",
         [&] { tail({E(Set(Sym(a4), N(kExprAdd, Sym(a4), C(1)))), E(CallOf(two)), E(Ret())}); },
         "two(_a4 + 1, _a8);\nreturn;\n"},
        {"a slot read after its store keeps the store",
         [&] { tail({E(Set(Sym(a4), C(5))), E(Set(Sym(a8), Sym(a4))), E(callEdx()), E(Ret())}); },
         "_a4 = 5;\n__edx(_a4, _a4);\nreturn;\n"},
        {"a store past a slot nothing fills stays",
         [&] { tail({E(Set(Sym(a16), C(3))), E(Set(Sym(a4), C(1))), E(callEdx()), E(Ret())}); },
         "_a16 = 3;\n_a4 = 1;\n__edx();\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        for (BasicBlock *block : proc.Analysis().blocks)
            block->ComputeStackOffsets();
        RunSteps(8);
        EXPECT_EQ(Text(), c.text);
    }
    proc.ClearParams();
}

// A tail call on MIPS, whose first four arguments go in a0..a3: the
// stack arguments follow them, from the caller's own slots at 16 and up
// (written again or passed on); a store past what the callee takes stays.
TEST_F(DataFlowCalls, TailCallsPastTheArgumentRegisters)
{
    Use(CreateMIPSProcessor());
    Function *six = Fn("six", Convention("_cdecl"), 6);
    std::vector<Variable *> own;
    for (int64_t offset : {16, 20, 24}) {
        variables.emplace_back(new TestVariable());
        Variable *p = variables.back().get();
        p->name = file.symbols.AddName(("_a" + std::to_string(offset)).c_str(), p);
        places.emplace_back();
        places.back().kind = kLocFrame;
        places.back().value = offset;
        places.back().size = 4;
        p->AddLocation(&places.back());
        own.push_back(p);
    }
    Variable *a16 = own[0], *a20 = own[1], *a24 = own[2];
    proc.ClearParams();
    for (Variable *p : own)
        proc.AppendParam(p);
    WalkBranch jump(Address(0x1000), Address(0x1004), kWalkJump | kWalkIndirect);
    WalkBlock walked(Address(0xFF0));
    walked.end = &jump;
    auto tail = [&](std::initializer_list<Statement *> statements) {
        BasicBlock *block = B(statements);
        block->walkerBlock = &walked;
        return block;
    };
    const Case cases[] = {
        {"the second stack slot written again, the first passed on",
         [&] { tail({E(Set(Sym(a20), N(kExprAdd, Sym(a20), C(1)))), E(CallOf(six)), E(Ret())}); },
         "six(__a0, __a1, __a2, __a3, _a16, _a20 + 1);\nreturn;\n"},
        {"both swapped",
         [&] { tail({E(Set(R(a0), Sym(a16))), E(Set(Sym(a16), Sym(a20))), E(Set(Sym(a20), R(a0))), E(CallOf(six)), E(Ret())}); },
         "_t1 = _a16;\nsix(_t1, __a1, __a2, __a3, _a20, _t1);\nreturn;\n"},
        {"a store past the callee's six stays",
         [&] { tail({E(Set(Sym(a24), C(3))), E(CallOf(six)), E(Ret())}); },
         "_a24 = 3;\nsix(__a0, __a1, __a2, __a3);\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        for (BasicBlock *block : proc.Analysis().blocks)
            block->ComputeStackOffsets();
        RunSteps(8);
        EXPECT_EQ(Text(), c.text);
    }
    proc.ClearParams();
}

// A callee that does not tell its parameters takes, after its pushes, a
// store into the slot right above them: one an earlier call's pushes
// left ("move.l x,(sp)" before pushing the rest); a store elsewhere stays.
TEST_F(DataFlowCalls, UnknownCalleesTakeAReusedSlotAboveTheirPushes)
{
    Use(GetX86Processor());
    auto callThrough = [&](int reg) { return N(kExprCall, N(kExprDeref, R(reg))); };
    const Case cases[] = {
        {"the slot right above",
         [&] {
             B({E(PushOf(C(1))), E(PushOf(C(7))), E(callThrough(eax)), E(Set(N(kExprDeref, R(esp)), C(9))),
                E(PushOf(R(esi))), E(callThrough(edx)), E(Ret())});
         },
         "( *__eax)(7, 1);\n( *__edx)(__esi, 9);\nreturn;\n"},
        {"a slot further up",
         [&] {
             B({E(PushOf(C(1))), E(PushOf(C(7))), E(callThrough(eax)),
                E(Set(N(kExprDeref, N(kExprAdd, R(esp), C(4))), C(9))), E(PushOf(R(esi))), E(callThrough(edx)),
                E(Ret())});
         },
         "( *__eax)(7, 1);\n *(__esp + 4) = 9;\n( *__edx)(__esi);\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        for (BasicBlock *block : proc.Analysis().blocks)
            block->ComputeStackOffsets();
        RunSteps(8);
        EXPECT_EQ(Text(), c.text);
    }
}

// A register set before a call of a known procedure that neither reads
// nor changes it still reaches the next call whose callee is not known
// (the compiler knew what its own function uses).
TEST_F(DataFlowCalls, ArgumentRegistersSurviveAKnownCallThatLeavesThem)
{
    Use(GetX86_64Processor());
    const uint32_t count = static_cast<uint32_t>(GetX86_64Processor()->GetRegisterCount());
    Proc *h = Callee({}, {});
    for (BitSet **set : {&h->inputRegs, &h->changedRegs, &h->outputRegs}) {
        delete *set;
        *set = new BitSet(count);
    }
    h->inputRegs->Set(rdi64);
    h->changedRegs->Set(rcx64);
    B({E(Set(R(rdx64), C(5))), E(Set(R(rdi64), C(1))), E(CallOf(h)), E(Set(R(rdi64), C(2))),
       E(N(kExprCall, N(kExprDeref, R(rcx64)))), E(Ret())});
    RunSteps(8);
    EXPECT_EQ(Text(), "_t1 = 5;\n__rdi = 1;\nL00002000();\n_t2 = 2;\n( *__rcx)(2, __rsi, 5);\nreturn;\n");
}

// What is not set up for a call on x86_64: a register an untranslated
// instruction may read is no argument of a callee that does not tell what
// it reads; a parameter register a procedure was seen to read (a variadic
// one storing them all), which the call before changed, is none either.
TEST_F(DataFlowCalls, RegistersNotSetUpForTheCall)
{
    Use(GetX86_64Processor());
    const uint32_t count = static_cast<uint32_t>(GetX86_64Processor()->GetRegisterCount());
    Proc *variadic = Callee({}, {});
    for (BitSet **set : {&variadic->inputRegs, &variadic->changedRegs, &variadic->outputRegs}) {
        delete *set;
        *set = new BitSet(count);
    }
    for (int r : {rcx64, rdx64, r8, r9}) {
        variadic->inputRegs->Set(static_cast<uint32_t>(r));
        variadic->changedRegs->Set(static_cast<uint32_t>(r));
        Location place;
        place.kind = kLocRegister;
        place.reg = static_cast<uint16_t>(r);
        place.size = 8;
        variadic->AppendParam(variadic->NewVariable("", place));
    }
    Proc *leaves = Callee({}, {});
    for (BitSet **set : {&leaves->inputRegs, &leaves->changedRegs, &leaves->outputRegs}) {
        delete *set;
        *set = new BitSet(count);
    }
    // Through a pointer in eax (the default convention passes rdi first).
    auto callEax = [&] { return N(kExprCall, N(kExprDeref, R(0))); };
    const Case cases[] = {
        {"an unknown callee after no untranslated instruction",
         [&] { B({E(Set(R(rdi64), C(1))), E(callEax()), Asm(), E(Ret())}); },
         "( *__eax)(1);\nasm(\"\");\nreturn;\n"},
        {"an unknown callee after one",
         [&] { B({E(Set(R(rdi64), C(1))), Asm(), E(callEax()), E(Ret())}); },
         "__rdi = 1;\nasm(\"\");\n( *__eax)();\nreturn;\n"},
        {"the registers the call before changed",
         [&] {
             B({E(callEax()), E(Set(R(rcx64), C(1))), E(Set(R(rdx64), C(2))), E(CallOf(variadic)), Asm(),
                E(Ret())});
         },
         "( *__eax)();\nL00002000(1, 2);\nasm(\"\");\nreturn;\n"},
        {"set before a call that leaves it (r9 too, as far as the block shows)",
         [&] {
             B({E(Set(R(r8), C(3))), E(CallOf(leaves)), E(Set(R(rcx64), C(1))), E(Set(R(rdx64), C(2))),
                E(CallOf(variadic)), Asm(), E(Ret())});
         },
         "__r8 = 3;\nL00002010();\nL00002000(1, 2, 3, __r9);\nasm(\"\");\nreturn;\n"},
        // rep stos as memset keeps the registers the instruction does not
        // change in temporaries: given back by the same instruction, they
        // are set up for no call.
        {"a register one instruction gives back what a temporary kept of it",
         [&] {
             Statement *keep = E(Set(Tmp(1), R(rdi64))), *call = E(CallOf(leaves)), *back = E(Set(R(rdi64), Tmp(1)));
             for (Statement *s : {keep, call, back})
                 s->address = Address(0x1000);
             B({keep, call, back, E(callEax()), Asm(), E(Ret())});
         },
         "L00002010();\n( *__eax)();\nasm(\"\");\nreturn;\n"},
        {"the same from statements of different instructions",
         [&] { B({E(Set(Tmp(1), R(rdi64))), E(CallOf(leaves)), E(Set(R(rdi64), Tmp(1))), E(callEax()), Asm(), E(Ret())}); },
         "L00002010();\n( *__eax)(__rdi);\nasm(\"\");\nreturn;\n"},
        {"all set: all passed",
         [&] {
             B({E(callEax()), E(Set(R(rcx64), C(1))), E(Set(R(rdx64), C(2))), E(Set(R(r8), C(3))),
                E(Set(R(r9), C(4))), E(CallOf(variadic)), Asm(), E(Ret())});
         },
         "( *__eax)();\nL00002000(1, 2, 3, 4);\nasm(\"\");\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        RunSteps(9);
        EXPECT_EQ(Text(), c.text);
    }
}

// A stub that jumps on through memory and has a prototype hands its
// parameters to the one call it makes; a procedure doing anything else,
// or without a prototype, keeps its call as it is.
TEST_F(DataFlowCalls, StubsForwardTheirParameters)
{
    Use(GetX86Processor());
    Function *declared = Fn("copy", Convention("_cdecl"), 2, true);
    const char *names[] = {"dest", "src"};
    for (int i = 0; i < 2; ++i)
        declared->parameters.At(i)->name = file.symbols.AddName(names[i], declared->parameters.At(i));
    auto jumpOn = [&] { return N(kExprCall, N(kExprDeref, N(kExprAdd, R(ebx), C(24)))); };
    struct StubCase {
        const char *name;
        bool jumpsOut;
        Function *function;
        std::function<void()> build;
        const char *text;
    };
    const StubCase cases[] = {
        {"a stub with a prototype", true, declared, [&] { B({E(Set(R(eax), jumpOn())), E(Ret(R(eax)))}); },
         "__eax = ( *(__ebx + 0x18))(dest, src);\nreturn __eax;\n"},
        {"without a prototype", true, nullptr, [&] { B({E(Set(R(eax), jumpOn())), E(Ret(R(eax)))}); },
         "__eax = ( *(__ebx + 0x18))();\nreturn __eax;\n"},
        {"not leaving through memory", false, declared, [&] { B({E(Set(R(eax), jumpOn())), E(Ret(R(eax)))}); },
         "__eax = ( *(__ebx + 0x18))();\nreturn __eax;\n"},
        {"work besides the call", true, declared,
         [&] { B({E(Set(R(ecx), C(1))), E(Set(R(eax), jumpOn())), E(Ret(R(eax)))}); },
         "__ecx = 1;\n__eax = ( *(__ebx + 0x18))();\nreturn __eax;\n"},
    };
    for (const StubCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        proc.jumpsOut = c.jumpsOut ? 1 : 0;
        proc.function = c.function;
        c.build();
        proc.ForwardStubArguments();
        EXPECT_EQ(Text(), c.text);
    }
    proc.jumpsOut = 0;
    proc.function = nullptr;
}

// Optimised x86 code leaves its clean-ups for later and mixes other work
// between the pushes: each call takes the latest push or store into each
// slot of its argument area, as long as nothing between it and the call
// changes what it reads.
TEST_F(DataFlowCalls, StackArgumentsBySlot)
{
    Use(GetX86Processor());
    Function *f = Fn("f", Convention("_cdecl"), 2);
    Function *one = Fn("one", Convention("_cdecl"), 1);
    const Case cases[] = {
        {"a clean-up shared with a later call",
         [&] {
             B({E(PushOf(C(1))), E(CallOf(one)), E(PushOf(C(2))), E(PushOf(C(3))), E(CallOf(f)), E(AddSp(12)),
                E(Ret())});
         },
         "one(1);\nf(3, 2);\n__esp = __esp + 4;\nreturn;\n"},
        {"a statement between the pushes that the arguments do not read",
         [&] { B({E(PushOf(C(1))), E(Set(R(ebx), C(5))), E(PushOf(C(2))), E(CallOf(f)), E(Ret(R(ebx)))}); },
         "__ebx = 5;\nf(2, 1);\nreturn 5;\n"},
        {"a slot the previous call used, stored again",
         [&] {
             B({E(PushOf(C(1))), E(CallOf(one)), E(Set(N(kExprDeref, R(esp)), C(9))), E(PushOf(R(esi))),
                E(CallOf(f)), E(AddSp(8)), E(Ret())});
         },
         "one(1);\nf(__esi, 9);\nreturn;\n"},
        {"a push whose register is written before the call passes the former value",
         [&] { B({E(PushOf(R(ebx))), E(Set(R(ebx), C(5))), E(PushOf(C(2))), E(CallOf(f)), E(Ret(R(ebx)))}); },
         "_t1 = 5;\nf(2, __ebx);\nreturn 5;\n"},
        {"a push of memory that a store may change before the call passes the value read at the push",
         [&] {
             B({E(PushOf(N(kExprDeref, R(esi)))), E(Set(N(kExprDeref, R(edi)), C(5))), E(PushOf(C(2))),
                E(CallOf(f)), E(Ret())});
         },
         "_t2 =  *__esi;\n *__edi = 5;\nf(2, _t2);\nreturn;\n"},
        {"too few slots written",
         [&] { B({E(PushOf(C(2))), E(CallOf(f)), E(Ret())}); },
         "_push(2);\nf();\nreturn;\n"},
        {"stores after the frame's alignment, other work between",
         [&] {
             B({E(Set(R(sp), N(kExprAnd, R(sp), C(-16)))), E(Set(R(sp), N(kExprSub, R(sp), C(16)))),
                E(Set(N(kExprDeref, N(kExprAdd, R(sp), C(4))), C(7))), E(Set(N(kExprDeref, R(sp)), R(esi))),
                E(Set(R(ebx), C(5))), E(CallOf(f)), E(Ret(R(ebx)))});
         },
         "__esp = __esp & -0x10;\n__esp = __esp - 0x10;\n__ebx = 5;\nf(__esi, 7);\nreturn 5;\n"},
        {"stores after another computed stack pointer",
         [&] {
             B({E(Set(R(sp), N(kExprAnd, R(sp), C(-12)))), E(Set(R(sp), N(kExprSub, R(sp), C(16)))),
                E(Set(N(kExprDeref, N(kExprAdd, R(sp), C(4))), C(7))), E(Set(N(kExprDeref, R(sp)), R(esi))),
                E(Set(R(ebx), C(5))), E(CallOf(f)), E(Ret(R(ebx)))});
         },
         "__esp = __esp & -0xc;\n__esp = __esp - 0x10;\n *(__esp + 4) = 7;\n *__esp = __esi;\n__ebx = 5;\nf();\n"
         "return 5;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        for (BasicBlock *block : proc.Analysis().blocks)
            block->ComputeStackOffsets();
        RunSteps(8);
        EXPECT_EQ(Text(), c.text);
    }
}

// The import slot becomes the imported function, called directly; a
// register loaded from it carries the function to every call through it.
TEST_F(DataFlowCalls, CallsThroughAnImportSlot)
{
    Use(GetX86Processor());
    Function *x = Fn("X", Convention("__stdcall"), 1);
    x->location = Location(kLocAbsolute, Address(0x6000));
    TestVariable slotVar(Address(0x5000));
    slotVar.name = file.symbols.AddName("__imp__X", &slotVar);
    B({E(PushOf(C(1))), E(N(kExprCall, N(kExprDeref, Sym(&slotVar)))), E(Set(R(esi), N(kExprDeref, Sym(&slotVar)))),
       E(PushOf(C(2))), E(N(kExprCall, R(esi))), E(PushOf(C(3))), E(N(kExprCall, R(esi))), E(Ret())});
    RunSteps(9);
    EXPECT_EQ(Text(), "X(1);\nX(2);\nX(3);\nreturn;\n");
}

// A callee-saved register given a procedure's address and called through
// (m68k's "lea scale,a2; jsr (a2)"), the register dead after the call (the
// epilogue restores it): the call goes to the procedure and takes its
// result, not what the register held before the call.
TEST_F(DataFlowCalls, CallThroughARegisterHoldingAProcedure)
{
    enum { d0 = 0, a2 = 10, fp0 = 18 };
    Use(GetM68kProcessor());
    Proc *h = Callee({}, {}, {});
    const uint32_t count = static_cast<uint32_t>(GetM68kProcessor()->GetRegisterCount());
    for (BitSet **set : {&h->inputRegs, &h->changedRegs, &h->outputRegs}) {
        delete *set;
        *set = new BitSet(count);
    }
    h->changedRegs->Set(fp0);
    h->outputRegs->Set(fp0);
    B({E(Set(R(fp0), C(5))), E(Set(R(a2), Sym(h))), E(N(kExprCall, R(a2))), E(Set(R(d0), R(fp0))),
       E(Set(R(a2), N(kExprDeref, R(sp)))), E(Ret())});
    RunSteps(9);
    EXPECT_EQ(Text(), "_t4 = L00002000();\n__d0 = _t4;\nreturn;\n");
}

// A function of the main file takes the prototype of its namesake in
// another file: one push per parameter, the caller's adjustment removed;
// a pop after the call cancels the collection.
TEST_F(DataFlowCalls, PrototypeFromAnotherFile)
{
    Use(GetX86Processor());
    struct OtherFiles : OneMainFile {
        Function *FindProcInOtherFiles(const char *name) const override
        {
            return std::string(name) == "ext" ? prototype : nullptr;
        }
        Function *prototype = nullptr;
    } other;
    other.file = &file;
    ProjectServices *saved = SetProjectServices(&other);
    const Case cases[] = {
        {"adjustment removed",
         [&] { B({E(PushOf(C(1))), E(PushOf(C(2))), E(CallOf(Fn("ext", nullptr, 0))), E(AddSp(8)), E(Ret())}); },
         "__eax = ext(2, 1);\nreturn;\n"},
        {"a pop cancels",
         [&] { B({E(PushOf(C(1))), E(PushOf(C(2))), E(CallOf(Fn("ext", nullptr, 0))), E(Pop(R(ecx))), E(Ret())}); },
         "_push(1);\n_push(2);\next();\n_pop(__ecx);\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        other.prototype = Fn("ext", Convention("_cdecl"), 2, true);
        c.build();
        RunSteps(8);
        EXPECT_EQ(Text(), c.text);
    }
    SetProjectServices(saved);
}

// Register arguments come once, ahead of the stack ones, though both
// steps run; a convention that places a parameter on the stack ends the
// register list there.
TEST_F(DataFlowCalls, RegisterAndStackArgumentsOnceAndInOrder)
{
    const Case x86[] = {
        {"fastcall",
         [&] {
             Function *f = Fn("fast", Convention("__fastcall"), 3);
             B({E(Set(R(ecx), C(1))), E(Set(R(edx), C(2))), E(PushOf(C(3))), E(CallOf(f)), E(Ret())});
         },
         "fast(1, 2, 3);\nreturn;\n"},
        {"thiscall: one register, then the stack",
         [&] {
             Function *f = Fn("method", Convention("__thiscall"), 3);
             B({E(Set(R(ecx), C(1))), E(PushOf(C(3))), E(PushOf(C(2))), E(CallOf(f)), E(Ret())});
         },
         "method(1, 2, 3);\nreturn;\n"},
    };
    Use(GetX86Processor());
    for (const Case &c : x86) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        RunSteps(9);
        EXPECT_EQ(Text(), c.text);
    }

    Use(GetX86_64Processor());
    const Case x64[] = {
        {"System V: six registers, a push",
         [&] {
             Function *f = Fn("sysv", Convention("__linux"), 7);
             B({E(Set(R(rdi64), C(1))), E(Set(R(rsi64), C(2))), E(Set(R(rdx64), C(3))), E(Set(R(rcx64), C(4))),
                E(Set(R(r8), C(5))), E(Set(R(r9), C(6))), E(PushOf(C(7))), E(CallOf(f)), E(AddSp(8)), E(Ret())});
         },
         "sysv(1, 2, 3, 4, 5, 6, 7);\nreturn;\n"},
        {"Win64: four registers, a store above the home area",
         [&] {
             Function *f = Fn("win", Convention("__ms"), 5);
             B({E(Set(R(rcx64), C(1))), E(Set(R(rdx64), C(2))), E(Set(R(r8), C(3))), E(Set(R(r9), C(4))),
                E(Set(Tmp(1), N(kExprAdd, R(rsp64), C(32)))), E(Set(N(kExprDeref, Tmp(1)), C(5))), E(CallOf(f)),
                E(Ret())});
         },
         "win(1, 2, 3, 4, 5);\nreturn;\n"},
    };
    for (const Case &c : x64) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        RunSteps(9);
        EXPECT_EQ(Text(), c.text);
    }
}

// A MIPS call returns in v0 (the processor's return register, not
// register 0): its arguments in a0 and a1, the result assigned to v0.
TEST_F(DataFlowCalls, MipsResultComesFromV0)
{
    Use(CreateMIPSProcessor());
    Function *f = Fn("f", Convention("_cdecl"), 2, true);
    B({E(Set(R(a0), C(7))), E(Set(R(a1), C(8))), E(CallOf(f)), E(Ret())});
    RunSteps(8);
    EXPECT_EQ(Text(), "_t1 = 7;\n_t2 = 8;\n__v0 = f(7, 8);\nreturn;\n");
}

// What a call kills: every register when its callee is not known, only
// the callee's changed and result registers when it is.
TEST_F(DataFlowCalls, RegistersClobberedByACall)
{
    Use(GetX86Processor());
    Proc *known = Callee({}, {});
    delete known->changedRegs;
    delete known->outputRegs;
    delete known->inputRegs;
    known->changedRegs = new BitSet(static_cast<uint32_t>(GetX86Processor()->GetRegisterCount()));
    known->changedRegs->Set(ecx);
    known->outputRegs = new BitSet(known->changedRegs->nbits);
    known->outputRegs->Set(eax);
    known->inputRegs = new BitSet(known->changedRegs->nbits);
    Function *bare = Fn("bare", nullptr, 0);
    const Case cases[] = {
        {"through a pointer in a register",
         [&] {
             B({E(Set(R(ecx), C(5))), E(Set(R(esi), C(6))), E(N(kExprCall, N(kExprDeref, R(eax)))),
                E(Set(M(ebx), R(ecx))), E(Set(M(edx), R(esi))), E(Ret())});
         },
         // esi survives a call of the default convention ("_cdecl").
         "_t1 = 5;\n__esi = 6;\n( *__eax)();\n__ebx = __ecx;\n__edx = 6;\nreturn;\n"},
        {"a function without convention",
         [&] {
             B({E(Set(R(esi), C(6))), E(CallOf(bare)), E(Set(M(edx), R(esi))), E(Ret())});
         },
         "__esi = 6;\nbare();\n__edx = 6;\nreturn;\n"},
        {"a known procedure",
         [&] {
             B({E(Set(R(ecx), C(5))), E(Set(R(esi), C(6))), E(CallOf(known)), E(Set(M(ebx), R(ecx))),
                E(Set(M(edx), R(esi))), E(Ret())});
         },
         "_t2 = 5;\n__esi = 6;\nL00002000();\n__ebx = __ecx;\n__edx = 6;\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        RunSteps(8);
        EXPECT_EQ(Text(), c.text);
    }
}

// Register arguments at level 9 (MIPS, a0..a3 by convention): the set-up
// of an argument the call carries goes once its value is in the call; a
// value read again after the call stays; an argument register that only
// served as an operand goes; one set up for a call that does not carry it
// stays while it may reach that call, not once it is overwritten.
TEST_F(DataFlowCalls, RegisterArgumentSetUpAtLevelNine)
{
    enum { a2 = 6, s0 = 16 };
    Processor *mips = CreateMIPSProcessor();
    Use(mips);
    const uint32_t count = static_cast<uint32_t>(mips->GetRegisterCount());
    // A procedure taking the registers `inputs` as its parameters and
    // changing `changed`, its result in v0. An untranslated instruction
    // (Asm) keeps every register's name in the procedure.
    auto known = [&](std::initializer_list<int> inputs, std::initializer_list<int> changed) {
        Proc *p = Callee({}, {});
        for (BitSet **set : {&p->inputRegs, &p->changedRegs, &p->outputRegs}) {
            delete *set;
            *set = new BitSet(count);
        }
        for (int r : inputs) {
            p->inputRegs->Set(static_cast<uint32_t>(r));
            Location place;
            place.kind = kLocRegister;
            place.reg = static_cast<uint16_t>(r);
            place.size = 4;
            p->AppendParam(p->NewVariable("", place));
        }
        for (int r : changed)
            p->changedRegs->Set(static_cast<uint32_t>(r));
        p->outputRegs->Set(v0);
        return p;
    };
    Proc *two = known({a0, a1}, {v0, a0, a1, a2});
    Proc *one = known({a0}, {v0, a0, a1, a2});
    Proc *leaves = known({a0}, {v0});
    const Case cases[] = {
        {"set-up the call carries",
         [&] {
             B({E(Set(R(a1), C(6))), E(Set(R(a0), N(kExprAdd, R(s0), C(4)))), E(CallOf(two)), Asm(), E(Ret())});
         },
         "L00002000(__s0 + 4, 6);\nasm(\"\");\nreturn;\n"},
        {"read again after a call that leaves it",
         [&] { B({E(Set(R(a0), N(kExprAdd, R(s0), C(4)))), E(CallOf(leaves)), E(CallOf(one)), E(Ret())}); },
         "__a0 = __s0 + 4;\nL00002020(__a0);\nL00002010(__a0);\nreturn;\n"},
        {"an argument register as an operand",
         [&] {
             B({E(Set(R(a2), C(0x400000))), E(Set(R(a0), N(kExprAdd, R(a2), C(0x1bc0)))), E(CallOf(one)),
                Asm(), E(Ret())});
         },
         "L00002010(0x401bc0);\nasm(\"\");\nreturn;\n"},
        {"set up for a call that does not carry it",
         [&] {
             B({E(Set(R(a1), R(s0))), E(Set(R(a1), C(7))), E(Set(R(a0), R(s0))), E(CallOf(leaves)), Asm(),
                E(Ret())});
         },
         "__a1 = 7;\n__a0 = __s0;\nL00002020(__a0);\nasm(\"\");\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        RunSteps(9);
        EXPECT_EQ(Text(), c.text);
    }
}

// The calls-parameters step: a procedure whose pop count is known gets
// its pushed arguments when the caller removes them; no definition from
// the step before reaches the first block.
TEST_F(DataFlowCalls, CallsParametersStep)
{
    Use(GetX86Processor());
    Proc *p = Callee({}, {});
    p->flags |= kProcCallKnown;
    p->paramStackSize = 8;
    Proc *cleans = Callee({}, {});
    cleans->flags |= kProcCallKnown | kProcCalleePops;
    cleans->paramStackSize = 4;
    cleans->returnPopBytes = 4;
    B({E(N(kExprCall, Sym(p), ArgList({R(ecx)}))), E(PushOf(C(1))), E(PushOf(C(2))), E(CallOf(p)), E(AddSp(12)),
       E(PushOf(C(3))), E(CallOf(cleans)), E(Ret())});
    DataFlow df(&proc);
    df.RecordDef(R(ecx)->payload.location, C(9), nullptr);
    EXPECT_EQ(df.PropagateIntoCalls(), 1);
    EXPECT_EQ(Text(), "L00002000(__ecx);\nL00002000(2, 1);\n__esp = __esp + 4;\n_push(3);\nL00002010();\nreturn;\n");
    EXPECT_EQ(df.nodeDefs.Count(), 0);
    // Collected once only.
    EXPECT_EQ(df.PropagateIntoCalls(), 0);
    EXPECT_EQ(ReportedErrorCount(), 0);
}

// A callee whose return removes part of its arguments (ret $4 of a
// structure return: the hidden result address) leaves the rest to the
// caller: the offsets after the call drop by what it removes, and the
// caller's clean-up of the rest goes with the pushes; one that removes
// them all needs none.
TEST_F(DataFlowCalls, CalleeRemovingPartOfItsArguments)
{
    Use(GetX86Processor());
    struct PopCase {
        const char *name;
        int32_t popped;
        int64_t cleanUp;
        int32_t offsetAfter;
        const char *text;
    } cases[] = {
        {"the hidden address only", 4, 8, 8, "(1, 2, 3);\nreturn;\n"},
        {"a clean-up shared with an earlier push", 4, 12, 8, "(1, 2, 3);\n__esp = __esp + 4;\nreturn;\n"},
        {"all of them", 12, 0, 0, "(1, 2, 3);\nreturn;\n"},
    };
    for (const PopCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Proc *callee = Callee({}, {});
        callee->flags |= kProcCallKnown | kProcCalleePops;
        callee->paramStackSize = 12;
        callee->returnPopBytes = c.popped;
        for (int i = 0; i < 3; ++i)
            callee->AppendParam(callee->NewVariable("", Location()));
        Statement *after = E(Ret());
        BasicBlock *block =
            c.cleanUp ? B({E(PushOf(C(3))), E(PushOf(C(2))), E(PushOf(C(1))), E(CallOf(callee)), E(AddSp(c.cleanUp)),
                           after})
                      : B({E(PushOf(C(3))), E(PushOf(C(2))), E(PushOf(C(1))), E(CallOf(callee)), after});
        block->ComputeStackOffsets();
        EXPECT_EQ(after->stackOffset, 12 - c.popped - c.cleanUp);
        if (c.cleanUp)
            EXPECT_EQ(block->statements.At(4)->stackOffset, c.offsetAfter);
        RunSteps(8);
        // After the callee's name.
        const std::string text = Text();
        EXPECT_EQ(text.substr(std::min(text.find('('), text.size())), c.text);
    }
}

// A procedure of the program that takes further arguments (va_start) gets
// the slots pushed since the previous call. A local of the caller's frame
// stored right above the pushes is no argument; a slot an earlier call's
// push left below the frame, stored again, is one.
TEST_F(DataFlowCalls, VariadicCalleeTakesThePushesNotTheLocalAboveThem)
{
    Use(GetX86Processor());
    variables.emplace_back(new TestVariable());
    Variable *local = variables.back().get();
    local->name = file.symbols.AddName("_v8", local);
    local->type = IntType();
    places.emplace_back();
    places.back().kind = kLocFrame;
    places.back().value = -8;
    local->AddLocation(&places.back());
    Function *one = Fn("one", Convention("_cdecl"), 1);
    Proc *sum = Callee({}, {});
    sum->flags |= kProcCallKnown;
    sum->variadic = true;
    sum->paramStackSize = 4;
    sum->AppendParam(sum->NewVariable("", Location()));
    const Case cases[] = {
        {"the local next to the pushes",
         [&] {
             B({E(AddSp(-8)), E(Set(Sym(local), R(esi))), E(PushOf(C(2))), E(PushOf(C(1))), E(CallOf(sum)),
                E(AddSp(8)), E(Ret(Sym(local)))});
         },
         "__esp = __esp - 8;\n_v8 = __esi;\nL00002000(1, 2);\nreturn _v8;\n"},
        {"a slot left by an earlier call's push",
         [&] {
             B({E(AddSp(-8)), E(Set(Sym(local), R(esi))), E(PushOf(C(3))), E(CallOf(one)),
                E(Set(N(kExprDeref, R(esp)), C(9))), E(PushOf(C(2))), E(PushOf(C(1))), E(CallOf(sum)),
                E(AddSp(12)), E(Ret(Sym(local)))});
         },
         "__esp = __esp - 8;\n_v8 = __esi;\none(3);\nL00002000(1, 2, 9);\nreturn _v8;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        for (BasicBlock *block : proc.Analysis().blocks)
            block->ComputeStackOffsets();
        RunSteps(8);
        EXPECT_EQ(Text(), c.text);
    }
}

// A call at a place its block does not hold is reported and left alone.
TEST_F(DataFlowCalls, MisplacedCallIsReported)
{
    Use(GetX86Processor());
    Function *f = Fn("f", Convention("__stdcall"), 1);
    Statement *call = E(CallOf(f));
    BasicBlock *block = B({E(PushOf(C(1))), call});
    DataFlow df(&proc);
    df.PropagateStatement(call->expr->root, call, block, 7, false);
    EXPECT_EQ(ReportedErrorCount(), 1);
    EXPECT_STREQ(LastReportedError(), "out of bounds access");
    EXPECT_EQ(Text(), "_push(1);\nf();\n");
}

// The call a statement makes through a symbol: the first in pre-order,
// also below nodes reached along thousands of paths or on a loop.
TEST_F(DataFlowCalls, FirstSymbolCallOfATree)
{
    Use(GetX86Processor());
    Proc *f = Callee({}, {});
    Proc *g = Callee({}, {});
    ExprNode *callF = Call(f);
    ExprNode *callG = Call(g);
    // Twelve doublings of a value holding no call, then the call.
    ExprNode *shared = N(kExprAdd, R(eax), C(1));
    for (int i = 0; i < 12; ++i)
        shared = N(kExprMul, shared, shared);
    ExprNode *loop = N(kExprAdd, R(ecx), nullptr);
    loop->right = N(kExprNot, loop);
    ExprNode *loopWithCall = N(kExprAdd, nullptr, callG);
    loopWithCall->left = N(kExprNot, loopWithCall);
    const struct {
        const char *name;
        ExprNode *tree;
        const ExprNode *call;
    } cases[] = {
        {"call", callF, callF},
        {"assigned result", Set(R(eax), callF), callF},
        {"left before right", N(kExprAdd, N(kExprNot, callG), callF), callG},
        {"no call", N(kExprAdd, R(eax), C(1)), nullptr},
        {"through a register", N(kExprCall, R(eax)), nullptr},
        {"past many shared paths", N(kExprAdd, shared, callF), callF},
        {"loop without a call", loop, nullptr},
        {"loop then a call", loopWithCall, callG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Symbol *symbol = nullptr;
        EXPECT_EQ(DataFlow::SymbolCall(c.tree, symbol), c.call);
        EXPECT_EQ(symbol, c.call ? c.call->left->payload.symbol : nullptr);
    }
}

// First and last access of each register: operands before their node,
// right before left; a known call reads its inputs (at the callee node)
// and writes its outputs first.
TEST_F(DataFlowCalls, RegisterAccessRecord)
{
    ExprNode *sum = N(kExprAdd, R(AliasCpu::rcx), R(AliasCpu::al));
    ExprNode *root = Set(R(AliasCpu::eax), sum);
    GrowableArray<ExprNode *> first, last;
    for (int i = 0; i < AliasCpu::kCount; ++i) {
        first.Append(nullptr);
        last.Append(nullptr);
    }
    RecordRegisterAccess(root, nullptr, first, last, &proc);
    EXPECT_EQ(first[AliasCpu::rax], sum);
    EXPECT_EQ(last[AliasCpu::rax], root);
    EXPECT_EQ(first[AliasCpu::rcx], sum);
    EXPECT_EQ(first[AliasCpu::rdi], nullptr);

    Proc *callee = Callee({AliasCpu::rdi}, {AliasCpu::rax}, {AliasCpu::rax});
    callee->flags |= kProcCallKnown;
    ExprNode *call = Call(callee);
    ExprNode *assign = Set(R(AliasCpu::rdx), call);
    for (int i = 0; i < AliasCpu::kCount; ++i) {
        first.Set(i, nullptr);
        last.Set(i, nullptr);
    }
    RecordRegisterAccess(assign, nullptr, first, last, &proc);
    EXPECT_EQ(first[AliasCpu::rdi], call->left); // an input, read at the callee
    EXPECT_EQ(first[AliasCpu::rax], assign);   // an output
    EXPECT_EQ(last[AliasCpu::rax], assign);    // the return register
    EXPECT_EQ(last[AliasCpu::rcx], assign);    // neither changed nor read
    EXPECT_EQ(last[AliasCpu::rdi], nullptr);
    EXPECT_EQ(first[AliasCpu::rdx], assign);   // the target, after the call
    // A read before the call stays the first access of its output.
    first.Set(AliasCpu::rax, sum);
    RecordRegisterAccess(assign, nullptr, first, last, &proc);
    EXPECT_EQ(first[AliasCpu::rax], sum);

    // Arrays shorter than the registers: the rest is ignored.
    GrowableArray<ExprNode *> shortFirst, shortLast;
    shortFirst.Append(nullptr);
    RecordRegisterAccess(assign, nullptr, shortFirst, shortLast, &proc);
    EXPECT_EQ(shortFirst[0], assign);
}

// A node reached along two paths is recorded once, at the first of them
// in the walk (right operands first); a loop back into the tree and a tree
// of many shared paths record each register once as well.
TEST_F(DataFlowCalls, RegisterAccessRecordOfSharedNodes)
{
    ExprNode *shared = R(AliasCpu::rcx);
    ExprNode *plus = N(kExprAdd, shared, C(1));
    ExprNode *twice = Set(R(AliasCpu::rax), N(kExprMul, N(kExprNot, shared), plus));
    ExprNode *loop = N(kExprAdd, R(AliasCpu::rcx), nullptr);
    loop->right = N(kExprNot, loop);
    ExprNode *inner = N(kExprAdd, R(AliasCpu::rcx), C(1));
    ExprNode *doubled = inner;
    for (int i = 0; i < 12; ++i)
        doubled = N(kExprMul, doubled, doubled);
    Proc *callee = Callee({AliasCpu::rdi}, {AliasCpu::rax}, {AliasCpu::rax});
    callee->flags |= kProcCallKnown;
    ExprNode *call = Call(callee);
    ExprNode *callTwice = N(kExprAdd, call, call);
    const struct {
        const char *name;
        ExprNode *tree;
        ExprNode *firstRcx, *lastRcx, *firstRdi, *lastRdx;
    } cases[] = {
        {"register under two parents", twice, plus, plus, nullptr, nullptr},
        {"loop", Set(R(AliasCpu::rax), loop), loop, loop, nullptr, nullptr},
        {"many shared paths", Set(R(AliasCpu::rax), doubled), inner, inner, nullptr, nullptr},
        {"one call under two parents", callTwice, nullptr, callTwice, call->left, callTwice},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GrowableArray<ExprNode *> first, last;
        for (int i = 0; i < AliasCpu::kCount; ++i) {
            first.Append(nullptr);
            last.Append(nullptr);
        }
        RecordRegisterAccess(c.tree, nullptr, first, last, &proc);
        EXPECT_EQ(first[AliasCpu::rcx], c.firstRcx);
        EXPECT_EQ(last[AliasCpu::rcx], c.lastRcx);
        EXPECT_EQ(first[AliasCpu::rdi], c.firstRdi);
        EXPECT_EQ(last[AliasCpu::rdx], c.lastRdx);
    }
}

// Random procedures with calls of opaque callees (through a register),
// known procedures (caller- and callee-cleans, and one only the
// calls-parameters step converts) and a function without convention,
// their arguments pushed, run in the interpreter before and after each
// step.
class DataFlowCallsRandom : public DataFlowCalls {
protected:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // Any register but the stack pointer.
    ExprNode *Register()
    {
        static const int regs[] = {AliasCpu::rax, AliasCpu::rcx, AliasCpu::rdx, AliasCpu::rdi,
                                   AliasCpu::eax, AliasCpu::ax,  AliasCpu::al,  AliasCpu::edi};
        return R(regs[Pick(8)]);
    }
    ExprNode *Leaf()
    {
        switch (Pick(5)) {
        case 0:
        case 1:
            return Register();
        case 2:
            return Tmp(Pick(6));
        case 3:
            return V(Pick(2) ? "g" : "h");
        default:
            return C(Pick(300));
        }
    }
    ExprNode *Value() { return Pick(2) ? Leaf() : N(Pick(2) ? kExprAdd : kExprXor, Leaf(), Leaf()); }
    ExprNode *Target()
    {
        switch (Pick(4)) {
        case 0:
        case 1:
            return Register();
        case 2:
            return Tmp(Pick(6));
        default:
            return V(Pick(2) ? "g" : "h");
        }
    }
    // One call with what it needs around it.
    void AddCall(BasicBlock *block)
    {
        auto add = [&](ExprNode *root) { block->statements.Append(E(root)); };
        auto pushes = [&](int n) {
            for (int i = 0; i < n; ++i)
                add(PushOf(Value()));
        };
        auto bare = [&](ExprNode *call) { add(Pick(3) ? call : Set(Target(), call)); };
        switch (Pick(5)) {
        case 0: // opaque
            bare(N(kExprCall, Register()));
            break;
        case 1: // caller cleans, two slots
            pushes(2);
            bare(CallOf(twoArgs));
            add(AddSp(Pick(2) ? 16 : 24));
            break;
        case 2: // callee cleans
            pushes(1);
            bare(CallOf(cleans));
            break;
        case 3: // only the calls-parameters step knows it
            pushes(2);
            add(CallOf(late));
            add(AddSp(16));
            break;
        default: // a function: every register, a result
            pushes(2);
            bare(CallOf(function));
            add(AddSp(16));
            break;
        }
    }
    void Build()
    {
        const int n = 1 + Pick(4);
        std::vector<BasicBlock *> blocks;
        for (int b = 0; b < n; ++b) {
            BasicBlock *block = B({});
            const int count = 1 + Pick(6);
            for (int i = 0; i < count; ++i) {
                if (Pick(3) == 0)
                    AddCall(block);
                else
                    block->statements.Append(E(Set(Target(), Value())));
            }
            blocks.push_back(block);
        }
        for (int b = 0; b < n; ++b) {
            BasicBlock *block = blocks[static_cast<size_t>(b)];
            if (b == n - 1) {
                block->statements.Append(E(Pick(2) ? Ret() : Ret(Value())));
                continue;
            }
            BasicBlock *first = blocks[static_cast<size_t>(Pick(n))];
            if (Pick(3) == 0 || first == blocks[static_cast<size_t>(b + 1)]) {
                Edge(block, blocks[static_cast<size_t>(b + 1)]);
                continue;
            }
            ExprNode *jump = N(kExprCondGoto, nullptr, N(kExprLt, Leaf(), C(Pick(200))));
            jump->payload.target = Label(first->number);
            block->statements.Append(E(jump));
            Edge(block, first);
            Edge(block, blocks[static_cast<size_t>(b + 1)]);
        }
    }
    BlockGraphRun Execute(uint64_t seed)
    {
        std::map<int, uint64_t> registers;
        for (int r = 0; r < AliasCpu::kCount; ++r)
            if (cpu.GetRootRegister(r) == r)
                registers[r] = 0x1111111111111111ull * static_cast<uint64_t>(r + 1) + seed;
        registers[AliasCpu::rsp] = 0x100000;
        return RunBlockGraph(proc, cpu, registers, {{"g", 5 + seed}, {"h", 9}}, AliasCpu::rax, 200);
    }
    Proc *Known(std::initializer_list<int> changed, uint32_t flags, int32_t bytes, int params)
    {
        Proc *p = Callee({}, changed, {AliasCpu::rax});
        p->flags |= flags;
        p->paramStackSize = bytes;
        if (flags & kProcCalleePops)
            p->returnPopBytes = bytes;
        for (int i = 0; i < params; ++i)
            p->AppendParam(p->NewVariable("", Location()));
        return p;
    }

    std::mt19937 rng;
    Proc *twoArgs = nullptr;
    Proc *cleans = nullptr;
    Proc *late = nullptr;
    Function *function = nullptr;
};

TEST_F(DataFlowCallsRandom, EveryStepKeepsWhatTheProcedureDoes)
{
    cpu.pointerSize = 8;
    Use(&cpu);
    twoArgs = Known({AliasCpu::rax, AliasCpu::rcx}, kProcCallKnown, 16, 2);
    cleans = Known({AliasCpu::rdx}, kProcCallKnown | kProcCalleePops, 8, 1);
    late = Known({AliasCpu::rax}, kProcCallKnown, 16, 0);
    function = Fn("fn", nullptr, 2, true);
    function->calleePopBytes = 16;
    int compared = 0;
    int converted = 0;
    for (unsigned seed = 1; seed <= Seeds(500); ++seed) {
        for (int mode = 0; mode < 4; ++mode) {
            rng.seed(seed);
            Reset();
            Build();
            BlockGraphRun before = Execute(seed);
            ASSERT_TRUE(before.error.empty()) << before.error;
            if (!before.finished)
                continue;
            if (mode == 0) {
                DataFlow::PropagateTemps(&proc);
            } else {
                RunSteps(mode == 1 ? 8 : 9);
                if (mode == 3) {
                    DataFlow df(&proc);
                    converted += df.PropagateIntoCalls();
                }
            }
            BlockGraphRun after = Execute(seed);
            SCOPED_TRACE("seed " + std::to_string(seed) + " mode " + std::to_string(mode));
            ASSERT_TRUE(after.error.empty()) << after.error;
            EXPECT_TRUE(after.finished);
            EXPECT_EQ(after.memory, before.memory);
            EXPECT_EQ(after.returned, before.returned);
            EXPECT_EQ(after.calls, before.calls);
            if (HasFailure()) {
                ADD_FAILURE() << Text();
                return;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(converted, 20);
}

} // namespace
