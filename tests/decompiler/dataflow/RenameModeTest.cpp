// The renaming mode: merge placement on a diamond and a loop, small
// procedures and their renamed text, and random procedures run in the
// block-graph interpreter before and after, the merges read as copies on
// the incoming edges.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ircore/Location.h"
#include "tests/decompiler/dataflow/RandomProcedure.h"

namespace {

enum { rax = AliasCpu::rax, rcx = AliasCpu::rcx, rdx = AliasCpu::rdx, al = AliasCpu::al };

class RenameMode : public RandomProcedureTest {
protected:
    RenameMode() { proc.outputRegs = RegSet({rax}); }

    Statement *Jump(int to) { return E(N(kExprGoto, Label(to))); }
    Statement *Branch(int to, ExprNode *condition = nullptr)
    {
        ExprNode *jump = N(kExprCondGoto, nullptr, condition ? condition : N(kExprLt, V("g"), C(5)));
        jump->payload.target = Label(to);
        return E(jump);
    }
    // The procedure's dominators, then its renaming step.
    void Rename()
    {
        proc.ComputeIntervals();
        proc.RenameVariables();
    }

    // Each merge becomes copies on the edges into its block: a new block
    // per incoming edge, holding "left = operand k", between the
    // predecessor and the block. The merges themselves are emptied.
    void MergesToEdgeCopies()
    {
        const int count = proc.Analysis().blocks.Count();
        for (int b = 0; b < count; ++b) {
            BasicBlock *t = proc.Analysis().blocks[b];
            std::vector<ExprNode *> merges;
            for (Statement *s : t->statements)
                if (s->expr && s->expr->root && s->expr->root->kind == kExprMerge) {
                    merges.push_back(s->expr->root);
                    s->expr->root = nullptr;
                }
            if (merges.empty())
                continue;
            for (int k = 0; k < t->predecessors.Count(); ++k) {
                BasicBlock *p = t->predecessors[k];
                BasicBlock *copies = B({});
                for (ExprNode *merge : merges) {
                    ExprNode *link = merge->right;
                    for (int i = 0; i < k; ++i)
                        link = link->right;
                    copies->statements.Append(E(Set(merge->left, link->kind == kExprSequence ? link->left : link)));
                }
                copies->successors.Append(t);
                for (int j = 0; j < p->successors.Count(); ++j)
                    if (p->successors[j] == t) {
                        p->successors.Set(j, copies);
                        break;
                    }
            }
        }
    }
};

struct RenameCase {
    const char *name;
    std::function<void()> build;
    const char *text;
};

TEST_F(RenameMode, SmallProceduresAndTheirMerges)
{
    const RenameCase cases[] = {
        // A diamond: one merge where the two versions meet.
        {"diamond",
         [&] {
             BasicBlock *b0 = B({Branch(2)});
             BasicBlock *b1 = B({E(Set(R(rcx), C(1))), Jump(3)});
             BasicBlock *b2 = B({E(Set(R(rcx), C(2)))});
             BasicBlock *b3 = B({E(Set(V("h"), R(rcx))), E(Ret(R(rax)))});
             Edge(b0, b2), Edge(b0, b1), Edge(b1, b3), Edge(b2, b3);
         },
         "L0:\nif (g < 5) goto L2;\nL1:\n_t7 = 1;\ngoto L3;\nL2:\n_t8 = 2;\n"
         "L3:\n(_t9) := (_t7, _t8);\nh = _t9;\nreturn __rax;\n"},
        // A loop: the header merges the value from before it and from its
        // own back edge.
        {"loop",
         [&] {
             BasicBlock *b0 = B({E(Set(R(rcx), C(0)))});
             BasicBlock *b1 = B({E(Set(R(rcx), N(kExprAdd, R(rcx), C(1)))), Branch(1, N(kExprLt, R(rcx), C(10)))});
             BasicBlock *b2 = B({E(Set(V("h"), R(rcx))), E(Ret(R(rax)))});
             Edge(b0, b1), Edge(b1, b1), Edge(b1, b2);
         },
         "L0:\n_t7 = 0;\nL1:\n(_t8) := (_t7, _t9);\n_t9 = _t8 + 1;\nif (_t9 < 0xa) goto L1;\nL2:\nh = _t9;\n"
         "return __rax;\n"},
        // Reached by no definition on one path: the operand stays the
        // register, its value on entry.
        {"entry value on one path",
         [&] {
             BasicBlock *b0 = B({Branch(2)});
             BasicBlock *b1 = B({E(Set(R(rcx), C(1)))});
             BasicBlock *b2 = B({E(Set(V("h"), R(rcx))), E(Ret(R(rax)))});
             Edge(b0, b2), Edge(b0, b1), Edge(b1, b2);
         },
         "L0:\nif (g < 5) goto L2;\nL1:\n_t7 = 1;\nL2:\n(_t8) := (__rcx, _t7);\nh = _t8;\nreturn __rax;\n"},
        // A pop defines its register.
        {"pop",
         [&] {
             B({E(Set(R(rcx), C(1))), E(Push(R(rcx))), E(Pop(R(rcx))), E(Set(V("h"), R(rcx))), E(Ret(R(rax)))});
         },
         "L0:\n_t7 = 1;\n_push(_t7);\n_pop(_t8);\nh = _t8;\nreturn __rax;\n"},
        // Part of a register: the register keeps its name.
        {"part of a register",
         [&] { B({E(Set(R(rax), C(1))), E(Set(V("h"), R(al))), E(Ret(R(rdx)))}); },
         "L0:\n__rax = 1;\nh = __al;\nreturn __rdx;\n"},
        // A jump back to the entry: no edge brings the entry values into a
        // merge there, so nothing is renamed.
        {"loop to the entry",
         [&] {
             BasicBlock *b0 = B({E(Set(R(rcx), C(1))), Branch(0)});
             BasicBlock *b1 = B({E(Set(V("h"), R(rcx))), E(Ret(R(rax)))});
             Edge(b0, b0), Edge(b0, b1);
         },
         "L0:\n__rcx = 1;\nif (g < 5) goto L0;\nL1:\nh = __rcx;\nreturn __rax;\n"},
    };
    for (const RenameCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.build();
        Rename();
        EXPECT_EQ(Text(), c.text);
    }
}

// A dominator tree twenty thousand blocks deep: versions are given with an
// explicit stack.
TEST_F(RenameMode, DeepDominatorTree)
{
    proc.Analysis().maxTemp = kTemps;
    const int n = 20000;
    for (int b = 0; b < n; ++b) {
        BasicBlock *block = B({E(Set(R(rcx), N(kExprAdd, R(rcx), C(1))))});
        if (b + 1 == n)
            block->statements.Append(E(Ret(R(rcx))));
        if (b > 0)
            Edge(proc.Analysis().blocks[b - 1], block);
    }
    Rename();
    const ExprNode *last = proc.Analysis().blocks[n - 1]->statements[1]->expr->root->left;
    ASSERT_EQ(last->payload.location->kind, static_cast<uint32_t>(kLocTemp));
    EXPECT_EQ(last->payload.location->value, kTemps + n);
}

TEST_F(RenameMode, RandomProceduresRunAsBefore)
{
    MakeCallee();
    shape.callOdds = 40;
    shape.jumpToEntry = false;
    int compared = 0;
    int renamed = 0;
    for (unsigned seed = 1; seed <= Seeds(800); ++seed) {
        rng.seed(seed);
        seedValue = seed;
        Build();
        BlockGraphRun before = Execute();
        ASSERT_TRUE(before.error.empty()) << before.error;
        if (!before.finished)
            continue;
        const std::string original = Text();
        Rename();
        const std::string text = Text();
        renamed += text.find(":=") != std::string::npos ? 1 : 0;
        MergesToEdgeCopies();
        // A block of edge copies may come before every block the first
        // run went through: twice the blocks finish what it finished.
        BlockGraphRun after = Execute(-1, 0, 400);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_TRUE(after.error.empty()) << after.error;
        EXPECT_TRUE(after.finished);
        EXPECT_EQ(after.memory, before.memory);
        EXPECT_EQ(after.returned, before.returned);
        EXPECT_EQ(after.calls, before.calls);
        if (HasFailure()) {
            ADD_FAILURE() << original << "----\n" << text;
            return;
        }
        ++compared;
    }
    EXPECT_GT(compared, 400);
    EXPECT_GT(renamed, 100);
}

} // namespace
