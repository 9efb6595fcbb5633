// Speed and memory of level-9 expression propagation (liveness, forward
// propagation, dead assignments, single-use substitution) on a generated
// procedure of 5,000 blocks and 50,000 statements, and of three times
// that, over 16 registers and 2,000 temporaries: blocks in flow order,
// each with a fall-through edge, every fourth closing a loop back over the
// last few blocks.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "bench/GeneratedProcedure.h"
#include "decompiler/dataflow/DataFlow.h"

namespace {

using bench::GeneratedProcedure;
using bench::kPerBlock;


// The argument is the number of blocks: 5,000 (50,000 statements), and
// three times that to show that the cost grows with the procedure alone.
void BM_ExpressionPropagation(benchmark::State &state)
{
    const int blocks = static_cast<int>(state.range(0));
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Propagation rewrites the procedure: a fresh one each time.
        GeneratedProcedure *procedure = new GeneratedProcedure(blocks);
        const uint64_t before = procedure->nodes.TotalBytes() + procedure->locs.TotalBytes();
        state.ResumeTiming();
        benchmark::DoNotOptimize(DataFlow::PropagateExpressions(&procedure->proc, 9));
        state.PauseTiming();
        bytes = procedure->nodes.TotalBytes() + procedure->locs.TotalBytes() - before;
        delete procedure;
        state.ResumeTiming();
    }
    state.counters["statements"] = blocks * kPerBlock;
    state.counters["pool bytes added"] = static_cast<double>(bytes);
    // The process's peak resident size: the generated procedure and the
    // analysis together (the procedure alone is about a third of it).
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak RSS kB"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(BM_ExpressionPropagation)->Arg(5000)->Arg(15000)->Unit(benchmark::kMillisecond);

} // namespace
