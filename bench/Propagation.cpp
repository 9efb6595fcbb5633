// Speed and memory of level-9 expression propagation (liveness, forward
// propagation, dead assignments, single-use substitution) on a generated
// procedure of 5,000 blocks and 50,000 statements over 16 registers and
// 2,000 temporaries: blocks in flow order, each with a fall-through edge,
// every fourth closing a loop back over the last few blocks.
#include <benchmark/benchmark.h>

#include "bench/GeneratedProcedure.h"
#include "ir/DataFlow.h"

namespace {

using bench::GeneratedProcedure;
using bench::kPerBlock;
using bench::kRegisters;
using bench::kTemps;

const int kBlocks = 5000;

void BM_ExpressionPropagation(benchmark::State &state)
{
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Propagation rewrites the procedure: a fresh one each time.
        GeneratedProcedure *procedure = new GeneratedProcedure(kBlocks);
        const uint64_t before = procedure->nodes.TotalBytes() + procedure->locs.TotalBytes();
        state.ResumeTiming();
        benchmark::DoNotOptimize(DataFlow::PropagateExpressions(&procedure->proc, 9));
        state.PauseTiming();
        bytes = procedure->nodes.TotalBytes() + procedure->locs.TotalBytes() - before;
        delete procedure;
        state.ResumeTiming();
    }
    state.counters["statements"] = kBlocks * kPerBlock;
    state.counters["pool bytes added"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExpressionPropagation)->Unit(benchmark::kMillisecond);

} // namespace
