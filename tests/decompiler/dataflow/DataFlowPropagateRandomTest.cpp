// Propagation against a reference model: random procedures (block graphs
// with loops, registers and their parts, temporaries, two memory cells,
// opaque calls) run in the block-graph interpreter before and after each
// mode (and constant folding after the expression propagation) must agree
// on memory, the returned value, the arguments each call saw and the
// operands of each intrinsic that is a statement of its own. Constants
// and operations come in every width, negative constants among them; a
// reader wider than an operation takes its result through a cast to the
// signed integer of its width, as translated code extends it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "binfile/Type.h"
#include "ir/ExprTree.h"
#include "ircore/Intrinsic.h"
#include "tests/decompiler/dataflow/DataFlowTestTools.h"
#include "tests/support/BlockGraphInterpreter.h"

namespace {

class DataFlowPropagateRandom : public DataFlowTest {
protected:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    ExprNode *Leaf()
    {
        if (memory && Pick(7) == 0)
            return Load();
        switch (Pick(6)) {
        case 0:
        case 1:
            return R(Pick(AliasCpu::kCount));
        case 2:
        case 3:
            return Tmp(Pick(kTemps));
        case 4:
            return V(Pick(2) ? "g" : "h");
        default:
            return Constant();
        }
    }
    // A place of memory whose address a register or temporary holds: a
    // dereference of it (as the procedure's code builds them), now and
    // then the translators' memory reference; 1, 2, 4 or 8 bytes.
    ExprNode *Memory()
    {
        static const int16_t widths[] = {1, 2, 4, 8};
        const int16_t bytes = widths[Pick(4)];
        ExprNode *address = Pick(3) ? R(Pick(2) ? AliasCpu::rcx : AliasCpu::rdi) : Tmp(Pick(kTemps));
        if (Pick(4) == 0) {
            address->payload.location->flags |= kLocMemory;
            address->size = bytes;
            return address;
        }
        ExprNode *cast = N(kExprCast, address);
        cast->type = file.symbols.PointerType(static_cast<uint32_t>(bytes), 8);
        ExprNode *deref = N(kExprDeref, cast);
        deref->size = bytes;
        return deref;
    }
    ExprNode *Load() { return Memory(); }
    // A constant of 1, 2, 4 or 8 bytes, often negative or at the edge of
    // its width, as the translators hand them over (sign-extended).
    ExprNode *Constant()
    {
        static const int widths[] = {1, 2, 4, 8};
        const int bytes = widths[Pick(4)];
        const int64_t edges[] = {-1, -2, 1, 0x7F, 0x80, 0x7FFF, 0x8000, 0x7FFFFFFF, INT64_C(0x80000000)};
        int64_t value = Pick(2) ? Pick(300) - 150 : edges[Pick(9)];
        const int shift = 64 - 8 * bytes;
        if (bytes < 8)
            value = static_cast<int64_t>(static_cast<uint64_t>(value) << shift) >> shift;
        ExprNode *c = C(value);
        c->size = static_cast<int16_t>(bytes);
        return c;
    }
    ExprNode *Value()
    {
        static const uint32_t ops[] = {kExprAdd, kExprSub, kExprXor, kExprAnd, kExprMul};
        static const int16_t sizes[] = {0, 1, 2, 4, 8};
        if (Pick(3) == 0)
            return Leaf();
        if (Pick(8) == 0) {
            // One place node linked into both operands, as propagation
            // leaves a copy's value read twice.
            ExprNode *place = Pick(2) ? Tmp(Pick(kTemps)) : R(Pick(AliasCpu::kCount));
            return N(ops[Pick(5)], place, place);
        }
        ExprNode *left = Pick(3) ? Leaf() : Value();
        ExprNode *op = N(ops[Pick(5)], left, Pick(3) ? Leaf() : Constant());
        // The operation's own width: 0 and 8 work in 64 bits.
        op->size = sizes[Pick(5)];
        op->left = Fit(op->left, op->size);
        return op;
    }
    // `value` as a reader of `bytes` bytes (0: 8) takes it. Only the low
    // bytes of a narrower operation are its result, as a machine's
    // instruction of that width leaves them: a wider reader takes them
    // through a cast to the signed integer of that width, as translated
    // code extends them.
    ExprNode *Fit(ExprNode *value, int bytes)
    {
        const int width = value ? value->size : 0;
        if (!value || (width != 1 && width != 2 && width != 4) || (bytes > 0 && bytes <= width) ||
            ExprNode::IsPlaceNode(value) || ExprNode::IsConstant(value) || value->kind == kExprDeref)
            return value;
        ExprNode *cast = N(kExprCast, value);
        cast->type = &signedTypes[width == 1 ? 0 : width == 2 ? 1 : 2];
        cast->size = 8;
        return cast;
    }
    // The bytes a write of `target` takes.
    int TargetBytes(const ExprNode *target) const
    {
        if (target->kind == kExprDeref)
            return target->size;
        const Location *loc = target->payload.location;
        if (loc->flags & kLocMemory)
            return target->size;
        if (loc->kind == kLocRegister)
            return static_cast<int>(cpu.regs[loc->reg].width / 8);
        return 8;
    }
    ExprNode *Assign(ExprNode *target, ExprNode *value) { return Set(target, Fit(value, TargetBytes(target))); }
    ExprNode *Target(bool store = true)
    {
        if (memory && store && Pick(6) == 0)
            return Memory();
        switch (Pick(6)) {
        case 0:
        case 1:
        case 2:
            return R(Pick(AliasCpu::kCount));
        case 3:
        case 4:
            return Tmp(Pick(kTemps));
        default:
            return V(Pick(2) ? "g" : "h");
        }
    }
    ExprNode *CallNode()
    {
        // Through a pointer held in a register the convention keeps (rcx)
        // or in an argument register (rdx): the callee tells nothing.
        if (pointerCalls && Pick(2))
            return N(kExprCall, R(Pick(2) ? AliasCpu::rcx : AliasCpu::rdx));
        // A procedure whose register sets are known: what it reads comes
        // from the registers set before the call.
        if (!known.empty() && Pick(2))
            return Call(known[static_cast<size_t>(Pick(static_cast<int>(known.size())))]);
        switch (Pick(3)) {
        case 0: return Call(callee);
        case 1: return Call(callee, {Fit(Value(), 8)});
        default: return Call(callee, {Leaf(), Fit(Value(), 8)});
        }
    }
    // A call's value copied through a temporary into a statement that
    // reads the copy twice: propagation links one value node into both
    // slots, and the call must still run once.
    void AppendCopiedCall(BasicBlock *block)
    {
        const int first = Pick(kTemps);
        const int copy = Pick(kTemps);
        static const uint32_t ops[] = {kExprAdd, kExprSub, kExprXor, kExprMul};
        block->statements.Append(E(Set(Tmp(first), CallNode())));
        block->statements.Append(E(Set(Tmp(copy), Tmp(first))));
        block->statements.Append(E(Set(Target(), N(ops[Pick(4)], Tmp(copy), Tmp(copy)))));
    }
    Statement *Random()
    {
        // A machine operation C has no operator for: a value of its
        // operands, or a statement of its own (a port write) that no step
        // may drop or move past what changes its operands.
        if (intrinsics && Pick(6) == 0) {
            ExprNode *op = N(kExprIntrinsic, Leaf(), Pick(2) ? Leaf() : nullptr);
            op->payload.value = 1 + Pick(kIntrinsicCount - 1);
            if (Pick(2))
                return E(op);
            // A value the interpreter takes as a function of the operands:
            // one without an effect or a read of the machine.
            while (IntrinsicFlags(op->payload.value) != 0)
                op->payload.value = 1 + (op->payload.value % (kIntrinsicCount - 1));
            op->size = 8;
            return E(Assign(Target(), op));
        }
        switch (Pick(12)) {
        case 0:
            return E(CallNode());
        case 1:
            return E(Set(Target(false), CallNode()));
        default:
            return E(Assign(Target(), Value()));
        }
    }

    // Blocks 0 .. n-1; the last returns; others go on to one or two
    // blocks (loops included), a conditional goto deciding between two.
    void Build()
    {
        const int n = 2 + Pick(5);
        std::vector<BasicBlock *> blocks;
        for (int b = 0; b < n; ++b) {
            BasicBlock *block = B({});
            const int count = 1 + Pick(7);
            for (int i = 0; i < count; ++i) {
                if (Pick(10) == 0)
                    AppendCopiedCall(block);
                else
                    block->statements.Append(Random());
            }
            blocks.push_back(block);
        }
        for (int b = 0; b < n; ++b) {
            BasicBlock *block = blocks[static_cast<size_t>(b)];
            if (b == n - 1) {
                block->statements.Append(E(Pick(2) ? Ret() : Ret(Fit(Value(), 8))));
                continue;
            }
            BasicBlock *first = blocks[static_cast<size_t>(Pick(n))];
            if (Pick(3) == 0 || first == blocks[static_cast<size_t>(b + 1)]) {
                Edge(block, blocks[static_cast<size_t>(b + 1)]);
                continue;
            }
            ExprNode *condition = N(kExprLt, Leaf(), C(Pick(200)));
            ExprNode *jump = N(kExprCondGoto, nullptr, condition);
            jump->payload.target = Label(first->number);
            block->statements.Append(E(jump));
            Edge(block, first);
            Edge(block, blocks[static_cast<size_t>(b + 1)]);
        }
    }

    BlockGraphRun Execute()
    {
        std::map<int, uint64_t> registers;
        for (int r = 0; r < AliasCpu::kCount; ++r)
            if (cpu.GetRootRegister(r) == r)
                registers[r] = 0x1111111111111111ull * static_cast<uint64_t>(r + 1) + seedValue;
        return RunBlockGraph(proc, cpu, registers, {{"g", 5 + seedValue}, {"h", 9}}, AliasCpu::rax, 200);
    }

    // The step a mode stands for: the propagation of temporaries (0) or of
    // expressions at level 8 (1) or 9 (2), then, above 2, constant
    // folding as those levels do, and the values of temporaries written
    // once spread into the uses their assignments dominate (what the
    // naming of late addresses does first), folded again.
    void Propagate(int mode)
    {
        if (mode == 0)
            DataFlow::PropagateTemps(&proc);
        else
            DataFlow::PropagateExpressions(&proc, mode == 1 ? 8 : 9);
        auto fold = [this, mode]() {
            for (BasicBlock *block : proc.Analysis().blocks)
                for (Statement *s : block->statements)
                    if (mode > 0 && s->expr && s->expr->root) {
                        s->expr->FoldConstants(s->expr->root);
                        s->expr->Simplify();
                    }
        };
        fold();
        if (mode > 0 && proc.ComputeFrame())
            fold();
    }

    // The procedure's statements as text, for a failure's message.
    std::string Listing()
    {
        String out;
        for (BasicBlock *block : proc.Analysis().blocks)
            for (Statement *s : block->statements)
                s->Print(out, 0);
        return out.Text() ? out.Text() : "";
    }

    // Compares every mode's result with the procedure's before it, over
    // `seeds` random procedures; answers how many were compared.
    int CompareModes(unsigned seeds)
    {
        int compared = 0;
        for (unsigned seed = 1; seed <= Seeds(seeds); ++seed) {
            for (int mode = 0; mode < 3; ++mode) {
                rng.seed(seed);
                seedValue = seed;
                proc.Analysis().blocks.Clear();
                proc.Analysis().allBlocks.DeleteAll();
                Build();
                BlockGraphRun before = Execute();
                EXPECT_TRUE(before.error.empty()) << before.error;
                if (!before.error.empty())
                    return compared;
                if (!before.finished)
                    continue;
                const std::string original = Listing();
                Propagate(mode);
                BlockGraphRun after = Execute();
                SCOPED_TRACE("seed " + std::to_string(seed) + " mode " + std::to_string(mode));
                EXPECT_TRUE(after.error.empty()) << after.error;
                EXPECT_TRUE(after.finished);
                EXPECT_EQ(after.memory, before.memory);
                EXPECT_EQ(after.returned, before.returned);
                // A call through a pointer may carry arguments set on
                // other paths: those it was set here must agree.
                if (after.calls.size() == before.calls.size() && after.byDefault == before.byDefault)
                    for (size_t i = 0; i < after.calls.size(); ++i)
                        if (after.byDefault[i] && after.calls[i].size() > before.calls[i].size())
                            after.calls[i].resize(before.calls[i].size());
                EXPECT_EQ(after.calls, before.calls);
                EXPECT_EQ(after.effects, before.effects);
                if (HasFailure()) {
                    ADD_FAILURE() << original << "----\n" << Listing();
                    return compared;
                }
                ++compared;
            }
        }
        return compared;
    }

    // A procedure with those register sets whose parameters are
    // `params` (registers, in order), as the inference leaves a callee;
    // `jumpsOut`: a stub that leaves through a computed jump.
    Proc *Known(std::initializer_list<int> inputs, std::initializer_list<int> changed,
                std::initializer_list<int> params, bool jumpsOut = false)
    {
        Proc *p = Callee(inputs, changed, {AliasCpu::rax});
        p->flags |= kProcCallKnown;
        p->jumpsOut = jumpsOut ? 1 : 0;
        for (int r : params) {
            Location where;
            where.kind = kLocRegister;
            where.reg = static_cast<uint16_t>(r);
            where.size = 8;
            p->AppendParam(p->NewVariable("", where));
        }
        return p;
    }

    // The modes compared twice: on a processor without a default
    // convention, then with `abi` and calls through pointers among the
    // calls.
    void CompareWithAndWithoutConvention(CallingConvention &abi)
    {
        for (bool convention : {false, true}) {
            cpu.defaultConvention = convention ? &abi : nullptr;
            pointerCalls = convention;
            EXPECT_GT(CompareModes(600), 500);
            if (HasFailure())
                break;
        }
        cpu.defaultConvention = nullptr;
    }

    static constexpr int kTemps = 12;
    // char, short and int.
    Type signedTypes[3];
    DataFlowPropagateRandom()
    {
        static const char *const names[] = {"char", "short", "int"};
        for (int i = 0; i < 3; ++i) {
            signedTypes[i].kind = kTypeInteger;
            signedTypes[i].size = static_cast<uint16_t>(1 << i);
            signedTypes[i].signedness = kTypeSigned;
            signedTypes[i].name.Assign(names[i]);
        }
    }
    std::vector<Proc *> known; // procedures with known register sets, called now and then
    bool pointerCalls = false;
    bool memory = false; // loads and stores through registers and temporaries
    bool intrinsics = false; // intrinsics among the statements
    std::mt19937 rng;
    uint64_t seedValue = 0;
    Proc *callee = nullptr;
};

TEST_F(DataFlowPropagateRandom, EveryModeKeepsWhatTheProcedureDoes)
{
    proc.outputRegs = RegSet({AliasCpu::rax});
    // The interpreter's calls change every register: so does a callee
    // whose changed registers are not known.
    callee = Callee({}, {});
    delete callee->changedRegs;
    callee->changedRegs = nullptr;
    int compared = 0;
    for (unsigned seed = 1; seed <= Seeds(600); ++seed) {
        for (int mode = 0; mode < 3; ++mode) {
            rng.seed(seed);
            seedValue = seed;
            proc.Analysis().blocks.Clear();
            proc.Analysis().allBlocks.DeleteAll();
            Build();
            BlockGraphRun before = Execute();
            ASSERT_TRUE(before.error.empty()) << before.error;
            if (!before.finished)
                continue;
            Propagate(mode);
            BlockGraphRun after = Execute();
            SCOPED_TRACE("seed " + std::to_string(seed) + " mode " + std::to_string(mode));
            ASSERT_TRUE(after.error.empty()) << after.error;
            EXPECT_TRUE(after.finished);
            EXPECT_EQ(after.memory, before.memory);
            EXPECT_EQ(after.returned, before.returned);
            EXPECT_EQ(after.calls, before.calls);
            if (HasFailure()) {
                ADD_FAILURE() << Listing();
                return;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 500);
}

// Calls through pointers on a processor with a default convention: such a
// call reads the argument registers set for it (rdi, rdx) and changes only
// the caller-saved ones (rax, rdx, rdi); rcx and the cells' other values
// live across it. The interpreter's calls do the same.
TEST_F(DataFlowPropagateRandom, CallsThroughPointersFollowTheDefaultConvention)
{
    AliasAbi abi;
    cpu.defaultConvention = &abi;
    proc.outputRegs = RegSet({AliasCpu::rax});
    callee = Callee({}, {});
    delete callee->changedRegs;
    callee->changedRegs = nullptr;
    pointerCalls = true;
    EXPECT_GT(CompareModes(600), 500);
    cpu.defaultConvention = nullptr;
}

// Intrinsics among the statements, with loads and stores: their values
// follow their operands, and one without a destination stays where it is
// with the operands it had there.
TEST_F(DataFlowPropagateRandom, IntrinsicsReadTheirOperandsWhereTheyStand)
{
    proc.outputRegs = RegSet({AliasCpu::rax});
    callee = Callee({}, {});
    delete callee->changedRegs;
    callee->changedRegs = nullptr;
    intrinsics = true;
    memory = true;
    EXPECT_GT(CompareModes(600), 500);
}

// Calls of procedures whose register sets are known, beside calls through
// pointers: one reading an argument register and changing the
// caller-saved ones, one reading two and changing a register the
// convention keeps, one reading a register the convention passes nothing
// in, one with an input no parameter names, and a stub that jumps on (it
// reads what the convention passes). The argument set-up each reads must
// reach it, and the registers it keeps must live across it.
TEST_F(DataFlowPropagateRandom, CallsOfProceduresWithRegisterParameters)
{
    using A = AliasCpu;
    AliasAbi abi;
    proc.outputRegs = RegSet({A::rax});
    callee = Callee({}, {});
    delete callee->changedRegs;
    callee->changedRegs = nullptr;
    known = {Known({A::rdi}, {A::rax, A::rdx, A::rdi}, {A::rdi}),
             Known({A::rdi, A::rdx}, {A::rax, A::rcx}, {A::rdi, A::rdx}),
             Known({A::rcx}, {A::rax}, {A::rcx}),
             Known({A::rdi, A::rdx}, {A::rax, A::rdx}, {A::rdi}),
             Known({}, {A::rax, A::rdx, A::rdi}, {}, true)};
    CompareWithAndWithoutConvention(abi);
}

// Single-use substitution where one place node sits in two slots of the
// next statement, one of them deep in the tree, near the depth at which a
// slot keeps its read instead of taking the value: the definition may go
// only when every slot took it. The step runs alone (propagation before it
// would have filled the shallow slot already).
TEST_F(DataFlowPropagateRandom, SingleUseOfANodeReadTwice)
{
    // + - ^ with constants: the chain's value still tells the place's.
    static const uint32_t ops[] = {kExprAdd, kExprSub, kExprXor};
    proc.outputRegs = RegSet({AliasCpu::rax});
    callee = Callee({}, {});
    delete callee->changedRegs;
    callee->changedRegs = nullptr;
    int compared = 0;
    for (unsigned seed = 1; seed <= Seeds(300); ++seed) {
        rng.seed(seed);
        seedValue = seed;
        proc.Analysis().blocks.Clear();
        proc.Analysis().allBlocks.DeleteAll();
        Build();
        // In some block: place = value; g = place op (...(place op c)...).
        BasicBlock *block = proc.Analysis().blocks[Pick(proc.Analysis().blocks.Count())];
        const int temp = Pick(2) ? Pick(kTemps) : -1;
        const int reg = Pick(2) ? AliasCpu::rcx : AliasCpu::rdi;
        auto Place = [&] { return temp >= 0 ? Tmp(temp) : R(reg); };
        ExprNode *place = Place();
        ExprNode *deep = place;
        for (int depth = 280 + Pick(30); depth > 0; --depth)
            deep = N(ops[Pick(3)], deep, Constant());
        ExprNode *reader = Pick(4) ? N(ops[Pick(3)], place, deep) : N(ops[Pick(3)], deep, place);
        const int at = Pick(block->statements.Count());
        block->statements.InsertAt(at, E(Set(V(Pick(2) ? "g" : "h"), reader)));
        block->statements.InsertAt(at, E(Set(Place(), Fit(Value(), 8))));
        BlockGraphRun before = Execute();
        ASSERT_TRUE(before.error.empty()) << before.error;
        if (!before.finished)
            continue;
        {
            DataFlow df(&proc);
            ASSERT_TRUE(df.ComputeLiveness());
            df.SubstituteSingleUses();
        }
        BlockGraphRun after = Execute();
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(after.error.empty()) << after.error;
        EXPECT_EQ(after.memory, before.memory);
        EXPECT_EQ(after.returned, before.returned);
        EXPECT_EQ(after.calls, before.calls);
        if (HasFailure()) {
            ADD_FAILURE() << Listing();
            return;
        }
        ++compared;
    }
    EXPECT_GT(compared, 200);
}

} // namespace

namespace {

// Loads and stores through registers and temporaries (a load moved past a
// store or a call changes what a run stores or returns); with
// `zeroExtends`, eax and edi fill their registers when written, as x86_64's
// 32-bit registers do.
class DataFlowPropagateMemory : public DataFlowPropagateRandom {
protected:
    void Compare(bool zeroExtends)
    {
        AliasAbi abi;
        cpu.pointerSize = 8;
        proc.outputRegs = RegSet({AliasCpu::rax});
        callee = Callee({}, {});
        delete callee->changedRegs;
        callee->changedRegs = nullptr;
        memory = true;
        for (int r : {AliasCpu::eax, AliasCpu::edi})
            if (zeroExtends) {
                cpu.regs[r].flags |= kRegZeroExtends;
                cpu.regs[r].bitOffset = 32;
            }
        CompareWithAndWithoutConvention(abi);
    }
};

TEST_F(DataFlowPropagateMemory, LoadsAndStores) { Compare(false); }

// The 32-bit parts and the temporaries made of them take 64-bit values,
// negative constants and 32-bit operations: their wider reads must see the
// value zero-extended.
TEST_F(DataFlowPropagateMemory, PartsThatFillTheirRegister) { Compare(true); }


} // namespace
