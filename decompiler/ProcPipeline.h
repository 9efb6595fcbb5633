// The step tables of the procedure pipeline, as names: what a level runs
// and what the intermediate-code build runs, in their order.
#pragma once

#include <cstdint>
#include <vector>

// The rows of the pipeline table that run at the level (after the build),
// in order, a restart aside (a level at or below 0 runs level 0's).
std::vector<const char *> PipelineStepNames(int32_t level);

// The rows of the intermediate-code build that run, in order; the
// calling-convention inference (inferring) skips some.
std::vector<const char *> BuildStepNames(bool inferring);

class Proc;
class ProcAnalysis;

// What the printed procedure shows, decided before it is printed: the
// locals it declares (not the parameters, nor a register or frame-slot
// local no statement names), the blocks in printing order (list order
// when the list-order switch is on), and the block counter of the
// statistics. The callers of Proc::Print run it first.
void PrepareOutput(Proc &proc, ProcAnalysis &analysis);
