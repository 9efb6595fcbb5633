// The register usage against the block-graph interpreter: for random
// straight procedures (registers and their parts, calls of a known callee
// and through pointers under a default convention), a register the usage
// does not list as an input changes nothing the procedure does when it
// starts with another value, and one it lists neither as changed nor as
// an output ends with the value it started with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decompiler/dataflow/RegisterAccessLog.h"
#include "decompiler/dataflow/UnknownCallArguments.h"
#include "tests/decompiler/dataflow/RandomProcedure.h"

namespace {

class RegisterUsageRandom : public RandomProcedureTest {
protected:
    // One block of statements ending in a return: the usage takes the
    // first and the last access along one path, so a register read first
    // on one branch and written first on another is beyond it.
    void BuildStraight()
    {
        Reset();
        BasicBlock *block = B({});
        const int count = 1 + Pick(14);
        for (int i = 0; i < count; ++i)
            block->statements.Append(Random());
        block->statements.Append(E(Pick(2) ? Ret() : Ret(Value())));
    }
    // The default convention, a known callee that reads rdi and changes
    // rax and rdx, and statements with calls (through pointers too) and
    // register parts.
    void UseCallsOfAKnownCallee()
    {
        cpu.defaultConvention = &abi;
        callee = Callee({AliasCpu::rdi}, {AliasCpu::rax, AliasCpu::rdx}, {AliasCpu::rax});
        callee->flags |= kProcCallKnown;
        shape.pointerCalls = true;
        shape.partOdds = 4;
        shape.callOdds = 4;
    }
    AliasAbi abi;
    static std::string Members(const BitSet *set)
    {
        std::string text;
        for (int r = 0; set && r < AliasCpu::kCount; ++r)
            if (set->Test(static_cast<uint32_t>(r)))
                text += std::to_string(r) + " ";
        return text;
    }
};

// Each of these once broke it: a register read first as a call's own
// argument counted as written by the call; "rdi = rdi" counted as a write
// first; al written first left rax's upper bits unread (now read only
// where the convention passes arguments in the register); a register read
// first and then changed by a call was no changed register; a call inside
// an assignment changed nothing else, and overwrote a read before it; a
// register copied out and another value copied back (or the copy changed
// on the way) counted as kept.
TEST_F(RegisterUsageRandom, UnlistedRegistersNeitherFeedNorChange)
{
    cpu.defaultConvention = &abi;
    // A known callee: changes rax and rdx, leaves its result in rax.
    callee = Callee({}, {AliasCpu::rax, AliasCpu::rdx}, {AliasCpu::rax});
    callee->flags |= kProcCallKnown;
    shape.pointerCalls = true;
    shape.partOdds = 4;
    shape.callOdds = 6;
    int compared = 0;
    for (unsigned seed = 1; seed <= Seeds(800); ++seed) {
        rng.seed(seed);
        seedValue = seed;
        BuildStraight();
        proc.Analysis().exitBlock = proc.Analysis().blocks.At(proc.Analysis().blocks.Count() - 1);
        AddUnknownCallArguments(proc);
        const BlockGraphRun base = Execute();
        ASSERT_TRUE(base.error.empty()) << base.error;
        if (!base.finished)
            continue;
        proc.ComputeRegisterUsage();
        SCOPED_TRACE("seed " + std::to_string(seed) + " inputs " + Members(proc.inputRegs) + "changed " +
                     Members(proc.changedRegs) + "outputs " + Members(proc.outputRegs) + "\n" + Text());
        for (int r = 0; r < AliasCpu::kCount; ++r) {
            if (cpu.GetRootRegister(r) != r || r == AliasCpu::rsp)
                continue;
            const uint32_t bit = static_cast<uint32_t>(r);
            SCOPED_TRACE("register " + std::to_string(r));
            // A part written first, of a register that passes no argument:
            // the usage takes the rest for garbage the code masks away.
            const ExprNode *a = proc.Analysis().firstAccess.At(r);
            const bool partFirst = a && a->kind == kExprAssign && ExprNode::IsRegister(a->left) &&
                                   ExprNode::RegisterNumber(a->left) != r && r != AliasCpu::rdi && r != AliasCpu::rdx;
            if (!proc.inputRegs->Test(bit) && !partFirst) {
                BlockGraphRun other = Execute(r, 0x0123456789ABCDEFull ^ seed);
                ASSERT_TRUE(other.finished);
                EXPECT_EQ(other.memory, base.memory);
                EXPECT_EQ(other.calls, base.calls);
                if (!proc.outputRegs->IsEmpty()) {
                    EXPECT_EQ(other.returned, base.returned);
                }
                for (int o = 0; o < AliasCpu::kCount; ++o) {
                    if (o != r && proc.outputRegs->Test(static_cast<uint32_t>(o))) {
                        EXPECT_EQ(other.registers[o], base.registers.at(o)) << "output " << o;
                    }
                }
            }
            if (!proc.changedRegs->Test(bit) && !proc.outputRegs->Test(bit)) {
                EXPECT_EQ(base.registers.at(r), 0x1111111111111111ull * static_cast<uint64_t>(r + 1) + seedValue);
            }
            if (HasFailure()) {
                String f, l;
                ExprNode::Print(proc.Analysis().firstAccess.At(r), f);
                ExprNode::Print(proc.Analysis().lastAccess.At(r), l);
                ADD_FAILURE() << "first " << (f.Text() ? f.Text() : "-") << " last " << (l.Text() ? l.Text() : "-");
                return;
            }
        }
        ++compared;
    }
    cpu.defaultConvention = nullptr;
    EXPECT_GT(compared, 400);
}

// The last accesses replayed from the log of a recording into the first
// table are those a walk of the same statements writes, entry for entry
// and in the same order (a later write of a register replaces an earlier).
TEST_F(RegisterUsageRandom, ReplayedLastAccessesMatchAWalk)
{
    UseCallsOfAKnownCallee();
    for (unsigned seed = 1; seed <= Seeds(300); ++seed) {
        rng.seed(seed);
        seedValue = seed;
        BuildStraight();
        // A second block, logged after the first: its entries start past
        // those of the first.
        BasicBlock *second = B({});
        for (int i = 0; i < 1 + Pick(8); ++i)
            second->statements.Append(Random());
        GrowableArray<ExprNode *> first, walked, replayed;
        for (int i = 0; i < AliasCpu::kCount; ++i) {
            first.Append(nullptr);
            walked.Append(nullptr);
            replayed.Append(nullptr);
        }
        AccessLog log;
        std::vector<size_t> from;
        for (BasicBlock *block : proc.Analysis().blocks) {
            from.push_back(log.starts.size());
            RecordBlockAccesses(*block, &first, nullptr, proc, &log, nullptr, 0);
        }
        log.starts.push_back(log.writes.size());
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + Text());
        for (int b = proc.Analysis().blocks.Count() - 1; b >= 0; --b) {
            proc.Analysis().blocks.At(b)->RewriteStackAccesses(nullptr, &walked, proc);
            RecordBlockAccesses(*proc.Analysis().blocks.At(b), nullptr, &replayed, proc, nullptr, &log,
                                from[static_cast<size_t>(b)]);
        }
        for (int r = 0; r < AliasCpu::kCount; ++r)
            ASSERT_EQ(replayed.At(r), walked.At(r)) << "register " << r;
    }
    cpu.defaultConvention = nullptr;
}

// The arguments given from the statement events collected beforehand (a
// pass that keeps to the blocks before a call that takes arguments) are
// those the pass finds walking every tree itself, over random block graphs
// with loops, assembly statements and blocks listed out of order.
TEST_F(RegisterUsageRandom, ArgumentsFromCollectedEventsMatchAWalk)
{
    UseCallsOfAKnownCallee();
    shape.asmOdds = 25;
    int given = 0;
    for (unsigned seed = 1; seed <= Seeds(600); ++seed) {
        shape.shuffled = seed % 2 == 0;
        std::string walked[2];
        int counts[2] = {0, 0};
        for (int withEvents = 0; withEvents < 2; ++withEvents) {
            rng.seed(seed);
            seedValue = seed;
            Build();
            StatementEvents events;
            events.Collect(proc);
            counts[withEvents] = AddUnknownCallArguments(proc, withEvents ? &events : nullptr);
            walked[withEvents] = Text();
        }
        ASSERT_EQ(counts[1], counts[0]) << "seed " << seed << "\n" << walked[0];
        ASSERT_EQ(walked[1], walked[0]) << "seed " << seed;
        given += counts[0];
    }
    cpu.defaultConvention = nullptr;
    EXPECT_GT(given, 100);
}

// Blocks with more edges than the pass searches a list for (it then
// compares the edges of both lists sorted): the call through a pointer in
// C takes rdi, written in A, which reaches it through Z and B, as the pass
// finds walking every tree itself. Where the lists disagree (A -> B only
// in B's predecessors, Z -> B only in Z's successors), the pass must not
// keep to the blocks before C by predecessors: B is taken again only
// through Z, which leads to C by successors alone.
TEST_F(RegisterUsageRandom, ArgumentsWhereWideBlockListsDisagreeMatchAWalk)
{
    UseCallsOfAKnownCallee();
    for (int agree = 0; agree < 2; ++agree) {
        std::string walked[2];
        int counts[2] = {0, 0};
        for (int withEvents = 0; withEvents < 2; ++withEvents) {
            Reset();
            BasicBlock *entry = B({E(Set(R(AliasCpu::rax), C(1)))});
            BasicBlock *b = B({E(Set(R(AliasCpu::rax), C(2)))});
            BasicBlock *c = B({E(N(kExprCall, R(AliasCpu::rcx))), E(Ret())});
            BasicBlock *a = B({E(Set(R(AliasCpu::rdi), C(3)))});
            BasicBlock *z = B({E(Set(R(AliasCpu::rax), C(4)))});
            for (int i = 0; i < 17; ++i)
                Edge(entry, B({E(Set(R(AliasCpu::rax), C(10 + i))), E(Ret())}));
            Edge(b, c);
            Edge(a, z);
            if (agree) {
                Edge(a, b);
                Edge(z, b);
            } else {
                b->predecessors.Append(a);
                z->successors.Append(b);
            }
            StatementEvents events;
            events.Collect(proc);
            counts[withEvents] = AddUnknownCallArguments(proc, withEvents ? &events : nullptr);
            walked[withEvents] = Text();
        }
        EXPECT_EQ(counts[0], 1) << walked[0];
        EXPECT_EQ(counts[1], counts[0]) << "agree " << agree;
        EXPECT_EQ(walked[1], walked[0]) << "agree " << agree;
    }
    cpu.defaultConvention = nullptr;
}

// The registers the code may write (Proc::writtenRegs) hold every root
// register a run leaves other than it came, over random block graphs with
// loops, register parts and calls of a known callee and through pointers;
// a procedure with assembly statements has no such set.
TEST_F(RegisterUsageRandom, WrittenRegistersHoldEveryRegisterARunChanges)
{
    UseCallsOfAKnownCallee();
    shape.asmOdds = 40;
    int compared = 0;
    int unknown = 0;
    for (unsigned seed = 1; seed <= Seeds(600); ++seed) {
        rng.seed(seed);
        seedValue = seed;
        Build();
        proc.Analysis().exitBlock = proc.Analysis().blocks.At(proc.Analysis().blocks.Count() - 1);
        AddUnknownCallArguments(proc);
        bool assembly = false;
        for (BasicBlock *block : proc.Analysis().blocks)
            for (Statement *s : block->statements)
                assembly = assembly || s->kind == kStmtAssembly;
        proc.ComputeRegisterUsage();
        if (assembly) {
            EXPECT_EQ(proc.writtenRegs, nullptr) << "seed " << seed;
            ++unknown;
            continue;
        }
        ASSERT_NE(proc.writtenRegs, nullptr) << "seed " << seed;
        const BlockGraphRun run = Execute();
        ASSERT_TRUE(run.error.empty()) << run.error;
        if (!run.finished)
            continue;
        for (const auto &[r, value] : run.registers) {
            if (value != 0x1111111111111111ull * static_cast<uint64_t>(r + 1) + seedValue) {
                EXPECT_TRUE(proc.writtenRegs->Test(static_cast<uint32_t>(r)))
                    << "seed " << seed << " register " << r << "\n" << Text();
            }
        }
        if (HasFailure())
            break;
        ++compared;
    }
    cpu.defaultConvention = nullptr;
    EXPECT_GT(compared, 200);
    EXPECT_GT(unknown, 20);
}

// The statements holding a call that the register usage hands back are
// those FindCallStatements finds walking every tree, over random block
// graphs with assembly statements and blocks listed out of order, also
// where a call hides under a place node's operand (a walk that skips those
// must not be trusted).
TEST_F(RegisterUsageRandom, CallStatementsOfTheUsageMatchAWalk)
{
    UseCallsOfAKnownCallee();
    shape.asmOdds = 25;
    int withCalls = 0;
    for (unsigned seed = 1; seed <= Seeds(400); ++seed) {
        rng.seed(seed);
        seedValue = seed;
        shape.shuffled = seed % 2 == 0;
        Build();
        if (seed % 5 == 0) {
            ExprNode *place = R(AliasCpu::rcx);
            place->left = Call(callee);
            proc.Analysis().blocks.At(0)->statements.Append(E(Set(V("g"), place)));
        }
        Proc::CallStatements fromUsage;
        proc.ComputeRegisterUsage(&fromUsage);
        Proc::CallStatements walked;
        proc.FindCallStatements(walked);
        ASSERT_EQ(fromUsage, walked) << "seed " << seed << "\n" << Text();
        withCalls += walked.empty() ? 0 : 1;
    }
    cpu.defaultConvention = nullptr;
    EXPECT_GT(withCalls, 200);
}

// Each kind of register write counts in Proc::writtenRegs, by alias root:
// assignments (of a part too), pops, increments and decrements, a call's
// changed registers; assembly leaves the set unknown.
TEST_F(RegisterUsageRandom, WrittenRegistersOfEachKindOfWrite)
{
    cpu.defaultConvention = &abi;
    callee = Callee({}, {AliasCpu::rax, AliasCpu::rdx}, {AliasCpu::rax});
    callee->flags |= kProcCallKnown;
    struct Case {
        const char *what;
        std::function<Statement *()> make;
        const char *written; // register numbers; null: no set
    };
    const Case cases[] = {
        {"assignment", [&] { return E(Set(R(AliasCpu::rdi), C(1))); }, "4 "},
        {"part", [&] { return E(Set(R(AliasCpu::al), C(1))); }, "0 "},
        {"pop", [&] { return E(Pop(R(AliasCpu::rcx))); }, "1 "},
        {"increment", [&] { return E(N(kExprPostInc, R(AliasCpu::rdx))); }, "2 "},
        {"decrement", [&] { return E(N(kExprPreDec, R(AliasCpu::edi))); }, "4 "},
        {"call", [&] { return E(Set(R(AliasCpu::rcx), Call(callee))); }, "0 1 2 "},
        {"increment in a condition", [&] { return S(kStmtIf, N(kExprLt, N(kExprPreInc, R(AliasCpu::rcx)), C(3))); },
         "1 "},
        {"assembly", [&] { return Asm(); }, nullptr},
    };
    for (const Case &c : cases) {
        Reset();
        B({E(Set(V("g"), C(2))), c.make(), E(Ret())});
        proc.Analysis().exitBlock = proc.Analysis().blocks.At(0);
        proc.ComputeRegisterUsage();
        if (!c.written)
            EXPECT_EQ(proc.writtenRegs, nullptr) << c.what;
        else
            EXPECT_EQ(proc.writtenRegs ? Members(proc.writtenRegs) : "unknown", c.written) << c.what;
    }
    cpu.defaultConvention = nullptr;
}

} // namespace
