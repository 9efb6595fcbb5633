// Values around branches, on small procedures built by hand: a branch
// around blocks that only give one register a constant becomes a select
// (Proc::SelectsFromBranches), and a value computed before a branch goes
// into the one path that reads it.
#include <gtest/gtest.h>

#include <string>

#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "tests/decompiler/dataflow/DataFlowTestTools.h"

namespace {

enum { rax = AliasCpu::rax, rcx = AliasCpu::rcx, rdx = AliasCpu::rdx, rdi = AliasCpu::rdi, eax = AliasCpu::eax };

class BranchValues : public DataFlowTest {
protected:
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
    ExprNode *LabelOf(const BasicBlock *block)
    {
        ExprNode *label = N(kExprLabel);
        label->payload.label = block->number;
        return label;
    }
    // "if (rdi < 0) goto target".
    Statement *Branch()
    {
        ExprNode *go = N(kExprCondGoto, nullptr, N(kExprLt, R(rdi), C(0)));
        return E(go);
    }
    void Target(Statement *branch, const BasicBlock *block) { branch->expr->root->payload.target = LabelOf(block); }
    Statement *Jump(const BasicBlock *block) { return E(N(kExprGoto, LabelOf(block))); }
};

TEST_F(BranchValues, ArmsGivingConstantsBecomeASelect)
{
    struct Case {
        const char *name;
        int shape; // 0 diamond, 1 taken arm only, 2 fall-through arm only
        const char *text;
    } cases[] = {
        {"diamond", 0, "__rax = 7;\n__rax = __rdi < 0 ? 2 : 1;\n__rdx = __rax;\nreturn;\n"},
        {"taken arm", 1, "__rax = 7;\n__rax = __rdi < 0 ? 2 : __rax;\n__rdx = __rax;\nreturn;\n"},
        {"fall-through arm", 2, "__rax = 7;\n__rax = __rdi < 0 ? __rax : 1;\n__rdx = __rax;\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        proc.Analysis().blocks.Clear();
        proc.Analysis().allBlocks.DeleteAll();
        Statement *branch = Branch();
        BasicBlock *head = B({E(Set(R(rax), C(7))), branch});
        if (c.shape == 0) {
            // head, fall arm (jumps over the taken arm), taken arm, join
            BasicBlock *fall = B({E(Set(R(rax), C(1)))});
            BasicBlock *taken = B({E(Set(R(rax), C(2)))});
            BasicBlock *join = B({E(Set(R(rdx), R(rax))), E(Ret())});
            fall->statements.Append(Jump(join));
            Target(branch, taken);
            Edge(head, taken);
            Edge(head, fall);
            Edge(taken, join);
            Edge(fall, join);
        } else if (c.shape == 1) {
            BasicBlock *join = B({E(Set(R(rdx), R(rax))), E(Ret())});
            BasicBlock *taken = B({E(Set(R(rax), C(2)))});
            taken->statements.Append(Jump(join));
            Target(branch, taken);
            Edge(head, taken);
            Edge(head, join);
            Edge(taken, join);
        } else {
            BasicBlock *fall = B({E(Set(R(rax), C(1)))});
            BasicBlock *join = B({E(Set(R(rdx), R(rax))), E(Ret())});
            Target(branch, join);
            Edge(head, join);
            Edge(head, fall);
            Edge(fall, join);
        }
        proc.SelectsFromBranches();
        EXPECT_EQ(Text(), c.text);
        ASSERT_EQ(head->successors.Count(), 1);
        EXPECT_EQ(proc.Analysis().blocks.Count(), 2);
        EXPECT_EQ(head->successors.At(0)->predecessors.Count(), 1);
    }
}

// An arm doing anything else, arms giving different registers, or an arm
// reached from elsewhere too: the branch stays.
TEST_F(BranchValues, OtherArmsKeepTheBranch)
{
    struct Case {
        const char *name;
        int shape;
    } cases[] = {{"two statements", 0}, {"different registers", 1}, {"arm reached twice", 2}, {"memory", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        proc.Analysis().blocks.Clear();
        proc.Analysis().allBlocks.DeleteAll();
        Statement *branch = Branch();
        BasicBlock *head = B({branch});
        BasicBlock *fall = B({E(Set(c.shape == 3 ? M(rax) : R(rax), C(1)))});
        BasicBlock *taken = B({E(Set(R(c.shape == 1 ? rcx : rax), C(2)))});
        BasicBlock *join = B({E(Ret())});
        if (c.shape == 0)
            taken->statements.Append(E(Set(R(rdx), C(3))));
        Target(branch, taken);
        Edge(head, taken);
        Edge(head, fall);
        Edge(taken, join);
        Edge(fall, join);
        if (c.shape == 2) {
            BasicBlock *other = B({E(Ret())});
            Edge(other, taken);
        }
        const int count = proc.Analysis().blocks.Count();
        proc.SelectsFromBranches();
        EXPECT_EQ(proc.Analysis().blocks.Count(), count);
        EXPECT_EQ(head->successors.Count(), 2);
        EXPECT_EQ(branch->expr->root->kind, static_cast<uint32_t>(kExprCondGoto));
    }
}

// A value computed before a branch goes into the path that alone reads it;
// read on both paths it stays.
TEST_F(BranchValues, ValueReadOnOnePathGoesIntoIt)
{
    struct Case {
        const char *name;
        bool readOnBoth;
        const char *text;
    } cases[] = {
        {"one path", false, "__rax = __rdi + 1;\nreturn;\n__rax = 0;\nreturn;\n"},
        {"both paths", true, "__rcx = __rdi + 1;\n__rax = __rcx;\nreturn;\n__rax = __rcx;\nreturn;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        proc.Analysis().blocks.Clear();
        proc.Analysis().allBlocks.DeleteAll();
        delete proc.outputRegs;
        proc.outputRegs = RegSet({rax});
        Statement *branch = Branch();
        BasicBlock *head = B({E(Set(R(rcx), N(kExprAdd, R(rdi), C(1)))), branch});
        BasicBlock *fall = B({E(Set(R(rax), R(rcx))), E(Ret())});
        BasicBlock *taken = B({E(Set(R(rax), c.readOnBoth ? R(rcx) : C(0))), E(Ret())});
        Target(branch, taken);
        Edge(head, taken);
        Edge(head, fall);
        DataFlow::PropagateExpressions(&proc, 9);
        // The branch is printed apart: its condition is not at stake.
        String out;
        for (BasicBlock *block : proc.Analysis().blocks)
            for (Statement *s : block->statements)
                if (s->expr && s->expr->root && s->expr->root->kind != kExprCondGoto)
                    s->Print(out, 0);
        EXPECT_EQ(std::string(out.Text() ? out.Text() : ""), c.text);
    }
}

} // namespace
