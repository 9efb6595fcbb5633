// Speed of structuring one made-up procedure of 10,001 blocks: a chain of
// 2,500 diamonds (a block branching to two blocks that meet again), each
// followed by the next, and a returning block at the end. Every block holds
// one assignment.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/discovery/WalkRecords.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"

namespace {

const int kDiamonds = 2500;
const uint64_t kBase = 0x100000;

// The procedure with its blocks, statements and if statements.
struct Generated {
    std::vector<std::unique_ptr<WalkBlock>> walk;
    // Created by the member initialiser, so the constructor body can use it from its first line.
    std::unique_ptr<Proc> proc{new Proc(Address(kBase))};

    Generated()
    {
        // The scope covers every node and statement that the context makes below.
        ProcScope scope(proc.get());
        ProcContext &context = proc->Context();
        // count is 10,001, and the loop makes count + 1 = 10,002 blocks numbered 0 to 10,001; the
        // extra one, made[count], becomes the exit block.
        const int count = kDiamonds * 4 + 1;
        std::vector<BasicBlock *> made;
        for (int i = 0; i <= count; ++i) {
            walk.emplace_back(new WalkBlock(Address(kBase + 16 * i)));
            BasicBlock *block = proc->NewBasicBlock(walk.back().get());
            // The number equals the index, at most 10,001, which fits the 16-bit field.
            block->number = static_cast<uint16_t>(i);
            proc->Analysis().blocks.Append(block);
            made.push_back(block);
        }
        auto edge = [](BasicBlock *from, BasicBlock *to) {
            from->successors.Append(to);
            to->predecessors.Append(from);
        };
        for (int d = 0; d < kDiamonds; ++d) {
            // Diamond d uses blocks 4d (head), 4d+1 and 4d+2 (arms) and 4d+3 (join), and the join
            // leads on to 4d+4, the next head; for d = 2,499 that is block 10,000.
            BasicBlock *head = made[4 * d];
            edge(head, made[4 * d + 1]);
            edge(head, made[4 * d + 2]);
            edge(made[4 * d + 1], made[4 * d + 3]);
            edge(made[4 * d + 2], made[4 * d + 3]);
            edge(made[4 * d + 3], made[4 * d + 4]);
        }
        // Block 10,000, the returning block, is the only predecessor of the exit block.
        edge(made[count - 1], made[count]);
        for (int i = 0; i < count; ++i) {
            ExprNode *value = context.NewNode(kExprConstant);
            value->payload.value = i;
            ExprNode *target = context.NewNode(kExprLocation);
            Statement *s = context.NewStatement(kStmtExpression);
            s->expr = context.NewExprTree(context.NewNode(kExprAssign));
            s->expr->root->left = target;
            s->expr->root->right = value;
            made[i]->statements.Append(s);
            // Only heads have two successors, so only heads get the conditional goto after their
            // assignment; its condition compares the block's value with itself.
            if (made[i]->successors.Count() == 2) {
                Statement *branch = context.NewStatement(kStmtExpression);
                branch->expr = context.NewExprTree(context.NewNode(kExprCondGoto));
                branch->expr->root->right = context.NewNode(kExprLt);
                branch->expr->root->right->left = value;
                branch->expr->root->right->right = value;
                made[i]->statements.Append(branch);
            }
        }
        made[count - 1]->statements.Append(context.NewStatement(kStmtReturn));
        proc->Analysis().entryBlock = made.front();
        proc->Analysis().exitBlock = made.back();
        proc->IndexBlocks();
        proc->CreateIfStatements();
    }
};

void BM_StructureDiamonds(benchmark::State &state)
{
    for (auto _ : state) {
        // Building the procedure and freeing it are paused out of the timing, so only
        // StructureStatements is measured, each time on a freshly built procedure.
        state.PauseTiming();
        Generated generated;
        state.ResumeTiming();
        ProcScope scope(generated.proc.get());
        generated.proc->StructureStatements();
        benchmark::DoNotOptimize(generated.proc->Analysis().blocks.Count());
        state.PauseTiming();
        generated.proc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StructureDiamonds)->Unit(benchmark::kMillisecond);

} // namespace
