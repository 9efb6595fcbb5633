// Building procedures by hand for the data-flow tests: a processor with
// alias chains, a procedure of blocks over the statement fixture's pools,
// installed as the main file's so that the stack pointer is known.
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "binfile/BinaryFile.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "foundation/String.h"
#include "ircore/BitSet.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ir/PrintSwitches.h"
#include "ir/ProjectServices.h"
#include "processors/CallingConvention.h"
#include "processors/Processor.h"
#include "tests/ir/StatementBuilder.h"

// How many seeds a randomized test runs: `n`, or n times ZAV_SEED_SCALE
// when that is set (a search for rare failures by hand; the suite runs n).
inline unsigned Seeds(unsigned n)
{
    const char *scale = std::getenv("ZAV_SEED_SCALE");
    const long factor = scale ? std::strtol(scale, nullptr, 10) : 1;
    return factor > 1 && factor <= 1000 ? n * static_cast<unsigned>(factor) : n;
}

// Registers 0 rax, 1 rcx, 2 rdx, 3 rsp, 4 rdi (roots), then 5 eax, 6 ax,
// 7 al inside rax and 8 edi inside rdi. Stack pointer rsp.
class AliasCpu : public Processor {
public:
    enum { rax, rcx, rdx, rsp, rdi, eax, ax, al, edi, kCount };

    AliasCpu()
    {
        name.Assign("alias");
        static const char *const names[] = {"rax", "rcx", "rdx", "rsp", "rdi", "eax", "ax", "al", "edi"};
        static const uint16_t widths[] = {64, 64, 64, 64, 64, 32, 16, 8, 32};
        for (int i = 0; i < kCount; ++i) {
            regs[i].name.Assign(names[i]);
            regs[i].width = widths[i];
        }
        // Each part holds the low bits of its container (offsets count
        // from the container's most significant end).
        regs[eax].alias = &regs[rax];
        regs[eax].bitOffset = 32;
        regs[ax].alias = &regs[eax];
        regs[ax].bitOffset = 16;
        regs[al].alias = &regs[ax];
        regs[al].bitOffset = 8;
        regs[edi].alias = &regs[rdi];
        regs[edi].bitOffset = 32;
        InitRegisters(registers);
    }
    bool InitRegisters(GrowableArray<Register *> &list) override
    {
        for (int i = 0; i < kCount; ++i) {
            regs[i].number = i;
            list.Append(&regs[i]);
        }
        return true;
    }
    // Results come back in rax.
    bool GetReturnLocation(Location &out) override
    {
        out = Location();
        out.kind = kLocRegister;
        out.reg = rax;
        return true;
    }
    // Named places "cc..." are condition bits of the procedure's own.
    bool IsProcedureLocalName(const char *name) const override { return name && std::strncmp(name, "cc", 2) == 0; }
    // None unless a test gives one.
    CallingConvention *GetDefaultCallingConvention(const BinaryFile *) override { return defaultConvention; }
    int GetPCRegister() override { return rdx; }
    int GetSPRegister() override { return rsp; }
    int GetFPRegister() override { return rcx; }
    bool GenerateCode(InsnCode &, const uint8_t *, uint16_t, PoolAllocator *, PoolAllocator *) override
    {
        return false;
    }

    Register regs[kCount];
    CallingConvention *defaultConvention = nullptr; // not owned
};

// A default convention for AliasCpu: arguments in rdi, then rdx; a call
// changes rax, rdx and rdi and leaves its result in rax; rcx survives it.
class AliasAbi : public CallingConvention {
public:
    AliasAbi() : CallingConvention("_cdecl", 0)
    {
        static const int changed[] = {AliasCpu::rax, AliasCpu::rdx, AliasCpu::rdi, -1};
        static const int none[] = {-1};
        static const int output[] = {AliasCpu::rax, -1};
        SetRegisterSets(changed, none, output, none, AliasCpu::kCount);
    }
    bool NextArgLocation(ParamState &state, Type *, Location *out) override
    {
        static const int order[] = {AliasCpu::rdi, AliasCpu::rdx};
        if (!out) {
            state.nextIntReg = 0;
            return true;
        }
        if (state.nextIntReg < 0 || state.nextIntReg >= 2)
            return false;
        return PlaceInRegister(out, order[state.nextIntReg++]);
    }
};

// A project whose main file is the test's.
class OneMainFile : public ProjectServices {
public:
    BinaryFile *MainFile() const override { return file; }
    Function *FindProcInOtherFiles(const char *) const override { return nullptr; }
    void RunSection(const char *) override {}
    void ShowAnalysisStatus(const char *) override {}
    BinaryFile *file = nullptr;
};

class DataFlowTest : public StatementTest {
protected:
    DataFlowTest()
    {
        file.processor = &cpu;
        proc.file = &file;
        context.processor = &cpu;
        services.file = &file;
        savedServices = SetProjectServices(&services);
    }
    ~DataFlowTest() override
    {
        SetProjectServices(savedServices);
        file.processor = nullptr;
    }

    // A block of the procedure holding the statements, appended to its
    // block list.
    BasicBlock *B(std::initializer_list<Statement *> statements, Proc *owner = nullptr)
    {
        Proc &p = owner ? *owner : proc;
        BasicBlock *block = new BasicBlock(nullptr);
        block->number = static_cast<uint16_t>(p.Analysis().blocks.Count());
        p.Analysis().allBlocks.Append(block);
        p.Analysis().blocks.Append(block);
        for (Statement *s : statements)
            block->statements.Append(s);
        return block;
    }
    static void Edge(BasicBlock *from, BasicBlock *to)
    {
        from->successors.Append(to);
        to->predecessors.Append(from);
    }

    ExprNode *R(int number) { return Reg(static_cast<uint16_t>(number)); }
    // A memory reference through register `number`.
    ExprNode *M(int number)
    {
        ExprNode *n = R(number);
        n->payload.location->flags |= kLocMemory;
        return n;
    }
    ExprNode *Tmp(int number)
    {
        Location loc;
        loc.kind = kLocTemp;
        loc.value = number;
        return Loc(loc);
    }
    ExprNode *Set(ExprNode *target, ExprNode *value) { return N(kExprAssign, target, value); }
    ExprNode *Call(Symbol *callee, std::initializer_list<ExprNode *> args = {})
    {
        ExprNode *symbol = N(kExprSymbol);
        symbol->payload.symbol = callee;
        return N(kExprCall, symbol, ArgList(args));
    }
    ExprNode *ArgList(std::initializer_list<ExprNode *> args)
    {
        ExprNode *chain = nullptr;
        for (auto it = args.end(); it != args.begin();) {
            --it;
            chain = chain ? N(kExprSequence, *it, chain) : *it;
        }
        return chain;
    }
    ExprNode *Ret(ExprNode *value = nullptr) { return N(kExprReturn, value); }
    ExprNode *Push(ExprNode *value) { return N(kExprPush, value); }
    ExprNode *Pop(ExprNode *target) { return N(kExprPop, target); }
    Statement *E(ExprNode *root) { return S(kStmtExpression, root); }
    Statement *Asm()
    {
        ExprNode *placeholder = N(kExprAssembly);
        placeholder->payload.address = 0x1000;
        return S(kStmtAssembly, placeholder);
    }
    // A procedure with those register sets (register numbers), owned by
    // the fixture.
    Proc *Callee(std::initializer_list<int> inputs, std::initializer_list<int> changed,
                 std::initializer_list<int> outputs = {})
    {
        Proc *callee = new Proc(Address(0x2000 + 0x10 * callees.Count()));
        callee->file = &file;
        callee->inputRegs = RegSet(inputs);
        callee->changedRegs = RegSet(changed);
        callee->outputRegs = RegSet(outputs);
        callees.Append(callee);
        return callee;
    }
    static BitSet *RegSet(std::initializer_list<int> numbers)
    {
        BitSet *set = new BitSet(AliasCpu::kCount);
        for (int n : numbers)
            set->Set(static_cast<uint32_t>(n));
        return set;
    }

    // Liveness over the procedure, then every block's statements printed
    // with the liveness annotation, one block after another.
    std::string Liveness()
    {
        DataFlow df(&proc);
        EXPECT_TRUE(df.ComputeLiveness());
        SwitchScope on(gShowLiveness, 1);
        String out;
        for (BasicBlock *block : proc.Analysis().blocks)
            for (Statement *s : block->statements)
                s->Print(out, 0);
        return out.Text() ? out.Text() : "";
    }

    AliasCpu cpu;
    BinaryFile file{"df.exe"};
    Proc proc{Address(0x1000)};
    OneMainFile services;
    ProjectServices *savedServices = nullptr;
    struct OwnedProcs : GrowableArray<Proc *> {
        ~OwnedProcs() { DeleteAll(); }
    } callees;
};
