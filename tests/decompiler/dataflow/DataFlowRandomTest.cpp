// Liveness against a brute-force reference: random procedures (block
// graphs with loops, registers and their parts, temporaries, memory
// references, calls, returns, pushes and pops, assembly statements); every
// statement's live-out set must equal what a search over the control-flow
// paths from that statement finds.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/decompiler/dataflow/DataFlowTestTools.h"

namespace {

std::string Members(const std::set<int> &members)
{
    std::string text;
    for (int m : members)
        text += (text.empty() ? "" : ", ") + std::to_string(m);
    return text + "; ";
}

// The reference model of one statement: the indices it reads and the ones
// it writes whole (a location read and written stays live before it).
struct RefStatement {
    Statement *statement = nullptr;
    std::set<int> reads;
    std::set<int> writes;
};

class DataFlowRandom : public DataFlowTest {
protected:
    // Index of a register in the reference: its alias root.
    static int Root(int reg)
    {
        static const int roots[AliasCpu::kCount] = {0, 1, 2, 3, 4, 0, 0, 0, 4};
        return roots[reg];
    }
    static bool Partial(int reg) { return Root(reg) != reg; }

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    int TempIndex(int number) const { return AliasCpu::kCount + number - lowTemp; }
    int AnyTemp() { return lowTemp + temps[static_cast<size_t>(Pick(static_cast<int>(temps.size())))]; }

    // A leaf operand: a register, a temporary or a constant; its reads.
    ExprNode *Leaf(std::set<int> &reads)
    {
        switch (Pick(3)) {
        case 0: {
            int r = Pick(AliasCpu::kCount);
            reads.insert(Root(r));
            return R(r);
        }
        case 1: {
            int t = AnyTemp();
            reads.insert(TempIndex(t));
            return Tmp(t);
        }
        default:
            return C(Pick(100));
        }
    }
    ExprNode *Value(std::set<int> &reads)
    {
        if (Pick(2))
            return Leaf(reads);
        ExprNode *left = Leaf(reads);
        return N(kExprAdd, left, Leaf(reads));
    }
    // A written location: a register (a part also reads the whole), a
    // temporary, or a memory reference through a register (read only).
    ExprNode *Target(RefStatement &ref)
    {
        int choice = Pick(5);
        if (choice < 3) {
            int r = Pick(AliasCpu::kCount);
            ref.writes.insert(Root(r));
            if (Partial(r))
                ref.reads.insert(Root(r));
            return R(r);
        }
        if (choice == 3) {
            int t = AnyTemp();
            ref.writes.insert(TempIndex(t));
            return Tmp(t);
        }
        int r = Pick(AliasCpu::kCount);
        ref.reads.insert(Root(r));
        return M(r);
    }
    ExprNode *CallOf(RefStatement &ref)
    {
        int which = Pick(static_cast<int>(procs.size()));
        const CalleeSets &sets = procs[static_cast<size_t>(which)];
        for (int r : sets.inputs)
            ref.reads.insert(Root(r));
        for (int r : sets.changed) {
            ref.writes.insert(Root(r));
            if (Partial(r))
                ref.reads.insert(Root(r));
        }
        ExprNode *a = Leaf(ref.reads);
        if (Pick(2))
            return Call(sets.proc, {a});
        ExprNode *b = Leaf(ref.reads);
        return Call(sets.proc, {a, b});
    }

    RefStatement Random()
    {
        RefStatement ref;
        ExprNode *root = nullptr;
        switch (Pick(10)) {
        case 0:
        case 1: {
            ExprNode *target = Target(ref);
            root = Set(target, Value(ref.reads));
            break;
        }
        case 2: {
            // Two assignments of one instruction.
            ExprNode *first = Set(Target(ref), Value(ref.reads));
            root = N(kExprSequence, first, Set(Target(ref), Value(ref.reads)));
            break;
        }
        case 3: {
            ExprNode *call = CallOf(ref);
            if (Pick(2)) {
                ExprNode *target = Target(ref);
                root = Set(target, Pick(2) ? call : N(kExprAdd, call, Leaf(ref.reads)));
            } else {
                root = call;
            }
            break;
        }
        case 4:
            if (Pick(2)) {
                for (int r : outputs)
                    ref.reads.insert(Root(r));
                root = Ret();
            } else {
                root = Ret(Leaf(ref.reads));
            }
            for (int t = 0; t < span; ++t)
                ref.writes.insert(TempIndex(lowTemp + t));
            break;
        case 5: {
            ref.statement = Asm();
            for (int r = 0; r < AliasCpu::kCount; ++r)
                ref.reads.insert(Root(r));
            return ref;
        }
        case 6:
            root = Push(Leaf(ref.reads));
            ref.reads.insert(AliasCpu::rsp);
            ref.writes.insert(AliasCpu::rsp);
            break;
        case 7:
            root = Pop(Target(ref));
            ref.reads.insert(AliasCpu::rsp);
            ref.writes.insert(AliasCpu::rsp);
            break;
        default: {
            ExprNode *left = Leaf(ref.reads);
            root = N(kExprCondGoto, nullptr, N(kExprLt, left, Leaf(ref.reads)));
            root->payload.target = Label(0);
            break;
        }
        }
        ref.statement = E(root);
        return ref;
    }

    // Whether index `loc` is read on some path from statement `i` of block
    // `b` onwards before it is written whole.
    bool LiveFrom(size_t b, size_t i, int loc) const
    {
        std::vector<std::pair<size_t, size_t>> stack{{b, i}};
        std::set<std::pair<size_t, size_t>> seen;
        while (!stack.empty()) {
            auto [block, pos] = stack.back();
            stack.pop_back();
            if (!seen.insert({block, pos}).second)
                continue;
            if (pos == refs[block].size()) {
                for (BasicBlock *next : proc.Analysis().blocks[static_cast<int>(block)]->successors)
                    stack.push_back({next->number, 0});
                continue;
            }
            const RefStatement &ref = refs[block][pos];
            if (ref.reads.count(loc))
                return true;
            if (!ref.writes.count(loc))
                stack.push_back({block, pos + 1});
        }
        return false;
    }

    // The procedure with its edges and sets, for a failure report.
    std::string Dump()
    {
        SwitchScope on(gShowLiveness, 1);
        String out;
        for (BasicBlock *block : proc.Analysis().blocks) {
            out.Printf("block %d ->", block->number);
            for (BasicBlock *next : block->successors)
                out.Printf(" %d", next->number);
            out.Append("\n");
            for (size_t i = 0; i < refs[block->number].size(); ++i) {
                const RefStatement &ref = refs[block->number][i];
                ref.statement->Print(out, 1);
                out.Printf("        reference reads %s writes %s\n", Members(ref.reads).c_str(),
                           Members(ref.writes).c_str());
            }
        }
        return out.Text() ? out.Text() : "";
    }

    // The temporaries the statements use, as offsets from lowTemp; the
    // procedure's range spans all offsets up to the last.
    std::vector<int> temps;
    int span = 0;
    struct CalleeSets {
        Proc *proc;
        std::vector<int> inputs, changed;
    };
    std::mt19937 rng{4817};
    int lowTemp = 0;
    std::vector<int> outputs;
    std::vector<CalleeSets> procs;
    std::vector<std::vector<RefStatement>> refs;
};

std::string SetText(const BitSet *set)
{
    String text;
    BitSet::Print(set, "", text);
    return text.Text() ? text.Text() : "";
}

std::vector<int> RandomRegisters(std::mt19937 &rng)
{
    std::vector<int> regs;
    for (int r = 0; r < AliasCpu::kCount; ++r)
        if (rng() % 3 == 0)
            regs.push_back(r);
    return regs;
}

TEST_F(DataFlowRandom, LiveOutMatchesAPathSearch)
{
    for (int round = 0; round < 4; ++round) {
        std::vector<int> in = RandomRegisters(rng), changed = RandomRegisters(rng);
        Proc *callee = Callee({}, {});
        for (int r : in)
            callee->inputRegs->Set(static_cast<uint32_t>(r));
        for (int r : changed)
            callee->changedRegs->Set(static_cast<uint32_t>(r));
        procs.push_back({callee, in, changed});
    }
    // A few temporaries close together give sets of a few words; three
    // spread over hundreds of numbers give sparse sets.
    for (int iteration = 0; iteration < static_cast<int>(Seeds(600)); ++iteration) {
        temps = iteration % 3 == 2 ? std::vector<int>{0, 7, 300} : std::vector<int>{0, 1, 2};
        span = temps.back() + 1;
        proc.FreeAnalysis();
        delete proc.outputRegs;
        outputs = RandomRegisters(rng);
        proc.outputRegs = RegSet({});
        for (int r : outputs)
            proc.outputRegs->Set(static_cast<uint32_t>(r));
        lowTemp = 1 + Pick(40);
        refs.assign(static_cast<size_t>(1 + Pick(6)), {});
        for (auto &block : refs) {
            int count = Pick(5);
            for (int i = 0; i < count; ++i)
                block.push_back(Random());
        }
        // Every temporary appears once, so the procedure's range is known.
        refs[0].push_back(RefStatement());
        RefStatement &reader = refs[0].back();
        ExprNode *chain = nullptr;
        for (auto t = temps.rbegin(); t != temps.rend(); ++t) {
            reader.reads.insert(TempIndex(lowTemp + *t));
            chain = chain ? N(kExprAdd, Tmp(lowTemp + *t), chain) : Tmp(lowTemp + *t);
        }
        reader.statement = E(Set(V("x"), chain));
        std::vector<BasicBlock *> blocks;
        for (auto &block : refs) {
            blocks.push_back(B({}));
            for (RefStatement &ref : block)
                blocks.back()->statements.Append(ref.statement);
        }
        for (BasicBlock *block : blocks)
            for (int n = Pick(3); n > 0; --n)
                Edge(block, blocks[static_cast<size_t>(Pick(static_cast<int>(blocks.size())))]);

        DataFlow df(&proc);
        ASSERT_TRUE(df.ComputeLiveness());
        ASSERT_EQ(df.nLocs, AliasCpu::kCount + span + 1);
        // Only registers and the temporaries used can be live.
        std::vector<int> candidates;
        for (int r = 0; r < AliasCpu::kCount; ++r)
            candidates.push_back(r);
        for (int t : temps)
            candidates.push_back(TempIndex(lowTemp + t));
        for (size_t b = 0; b < refs.size(); ++b) {
            for (size_t i = 0; i < refs[b].size(); ++i) {
                std::set<int> expected;
                for (int loc : candidates)
                    if (LiveFrom(b, i + 1, loc))
                        expected.insert(loc);
                Statement *s = refs[b][i].statement;
                if (Members(expected) != SetText(s->expr->liveout)) {
                    String text;
                    s->Print(text, 0);
                    ADD_FAILURE() << "iteration " << iteration << ", block " << b << ", statement " << i
                                  << ": " << text.Text() << "\nexpected live-out " << Members(expected)
                                  << " got " << SetText(s->expr->liveout) << "\n" << Dump();
                    return;
                }
            }
        }
    }
}

} // namespace
