// Speed of the single-assignment step and of the search for calls through
// variables on a generated procedure of 5,000 blocks and 55,000
// statements: the data-flow benchmarks' procedure, where every block also
// starts by writing a temporary of its own with a constant, reads the
// temporaries of other blocks in its sums and calls through its own
// temporary.
#include <benchmark/benchmark.h>

#include "bench/GeneratedProcedure.h"
#include "decompiler/dataflow/DataFlow.h"

namespace {

using bench::GeneratedProcedure;
using bench::kPerBlock;
using bench::kTemps;

const int kBlocks = 5000;

ExprNode *TempNode(GeneratedProcedure &g, int64_t number)
{
    Location loc;
    loc.kind = kLocTemp;
    loc.value = number;
    ExprNode *n = g.context.NewNode(kExprLocation);
    n->payload.location = g.context.NewLocation(loc);
    return n;
}

GeneratedProcedure *MakeProcedure()
{
    GeneratedProcedure *g = new GeneratedProcedure(kBlocks);
    for (int b = 0; b < kBlocks; ++b) {
        BasicBlock *block = g->proc.Analysis().blocks[b];
        // Flow order: each block dominated by the one before it.
        if (b > 0)
            block->idom = g->proc.Analysis().blocks[b - 1];
        const int64_t own = kTemps + b;
        // Sums read the temporaries of other blocks.
        for (int i = 0; i < block->statements.Count(); ++i)
            block->statements.At(i)->expr->root->right->right = TempNode(*g, kTemps + (b * 7 + i) % kBlocks);
        ExprNode *value = g->context.NewNode(kExprConstant);
        value->payload.value = 0x1000 + b;
        ExprNode *assign = g->context.NewNode(kExprAssign);
        assign->left = TempNode(*g, own);
        assign->right = value;
        Statement *first = g->context.NewStatement(kStmtExpression);
        first->expr = g->context.NewExprTree(assign);
        block->statements.InsertAt(0, first);
        ExprNode *call = g->context.NewNode(kExprCall);
        call->left = TempNode(*g, own);
        Statement *last = g->context.NewStatement(kStmtExpression);
        last->expr = g->context.NewExprTree(call);
        block->statements.Append(last);
    }
    return g;
}

template <typename Step>
void Run(benchmark::State &state, Step step)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The step rewrites the procedure: a fresh one each time.
        GeneratedProcedure *procedure = MakeProcedure();
        state.ResumeTiming();
        benchmark::DoNotOptimize(step(procedure->proc));
        state.PauseTiming();
        delete procedure;
        state.ResumeTiming();
    }
    state.counters["statements"] = kBlocks * (kPerBlock + 2);
}

void BM_ComputeFrame(benchmark::State &state)
{
    Run(state, [](Proc &proc) { return proc.ComputeFrame(); });
}
BENCHMARK(BM_ComputeFrame)->Unit(benchmark::kMillisecond);

// The calls noted, the single-assignment step, the destinations looked
// at (none recorded: no project).
void BM_FindAddressTakenLocals(benchmark::State &state)
{
    Run(state, [](Proc &proc) {
        DataFlow df(&proc);
        return df.FindAddressTakenLocals();
    });
}
BENCHMARK(BM_FindAddressTakenLocals)->Unit(benchmark::kMillisecond);

} // namespace
