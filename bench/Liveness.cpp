// Speed of liveness on a generated procedure of 4,000 blocks and 40,000
// statements over 16 registers and 2,000 temporaries: blocks in flow order,
// each with a fall-through edge, every fourth closing a loop back over the
// last few blocks.
#include <benchmark/benchmark.h>

#include "bench/GeneratedProcedure.h"
#include "decompiler/dataflow/DataFlow.h"

namespace {

using bench::GeneratedProcedure;
using bench::kPerBlock;
using bench::kRegisters;
using bench::kTemps;

const int kBlocks = 4000;

void BM_Liveness(benchmark::State &state)
{
    GeneratedProcedure procedure(kBlocks);
    for (auto _ : state) {
        DataFlow df(&procedure.proc);
        benchmark::DoNotOptimize(df.ComputeLiveness());
    }
    state.counters["statements"] = kBlocks * kPerBlock;
    state.counters["locations"] = kRegisters + kTemps;
}
BENCHMARK(BM_Liveness)->Unit(benchmark::kMillisecond);

} // namespace
