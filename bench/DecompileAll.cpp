// Batch decompilation of whole programs: each program named on the command
// line (default: Debian 12's python3.11; Debian 12's AddressSanitizer
// runtime, a program of python3.11's size that keeps its symbol table;
// the MinGW program that bench/make-programs.sh builds, the PowerPC C
// library of Debian's cross packages and the static PowerPC program of the
// same script) is opened and analysed as "open" does, then every procedure
// is decompiled at level 9, printed and freed, as "decompile" does.
// Reports the analysis time, the decompile time, procedures per second,
// the ten slowest procedures with their block and instruction counts, the
// peak memory and the number of procedures that threw (the exception lines
// of "decompile"). A program missing on this machine, and one in which the
// analysis finds no procedure (python3.11 is stripped of its symbol table,
// and the analysis does not yet reach main from its entry point), is
// skipped with a message. Goal for python3.11 or the runtime on one core
// in a Release build: analysis and decompilation within 60 s and 2 GB.
//   bench_DecompileAll [benchmark options] [PROGRAM...]
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/FormatDetection.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcPipeline.h"
#include "decompiler/ProcList.h"
#include "foundation/String.h"
#include "processors/Processor.h"
#include "processors/UnknownCPU.h"
#include "shell/Project.h"
#include "shell/Workspace.h"

namespace {

using Clock = std::chrono::steady_clock;

const char *const kDefaultPrograms[] = {
    "/usr/bin/python3.11",
    // Package libasan8, which g++ brings in.
    "/usr/lib/x86_64-linux-gnu/libasan.so.8.0.0",
    ZAV_SOURCE_DIR "/build/bench-programs/mingw-big.exe",
    "/usr/powerpc-linux-gnu/lib/libc.so.6",
    ZAV_SOURCE_DIR "/build/bench-programs/ppc-static",
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Peak resident memory of the process so far, in MB.
double PeakMegabytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One procedure's figures.
struct ProcTime {
    double seconds = 0;
    std::string entry;
    int blocks = 0;
    int instructions = 0;
};

// Opens and analyses the program in the workspace's project as "open"
// does; the main file, or none.
BinaryFile *OpenAndAnalyze(const char *path)
{
    Project &project = *gWorkspace.project;
    project.Clear();
    BinaryFile *file = OpenBinaryFile(path, &project);
    if (!file)
        return nullptr;
    file->processor = gWorkspace.FindProcessor(file->GetCpuName());
    if (!file->processor) {
        UnknownCPU *unknown = new UnknownCPU;
        project.fileProcessors.Append(unknown);
        file->processor = unknown;
    }
    file->processor->SetFileByteOrder(file->bigEndian != 0);
    project.AnalyzeFile(file);
    return project.MainFile() == file ? file : nullptr;
}

void BM_DecompileAll(benchmark::State &state, std::string path)
{
    if (access(path.c_str(), R_OK) != 0) {
        state.SkipWithError((path + " is not on this machine").c_str());
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        const auto analysisStart = Clock::now();
        BinaryFile *file = OpenAndAnalyze(path.c_str());
        const double analysis = Seconds(analysisStart);
        if (!file) {
            state.SkipWithError(("cannot open " + path).c_str());
            return;
        }
        const ProcList *procs = ProcList::ForFile(file->symbols);
        std::vector<ProcTime> times;
        int exceptions = 0;
        const auto decompileStart = Clock::now();
        for (int i = 0; i < procs->Count(); ++i) {
            Proc *proc = procs->At(i);
            if (!proc || proc->Entry().IsZero())
                continue;
            ProcTime t;
            const auto start = Clock::now();
            String text;
            try {
                proc->Decompile(file, 9);
                PrepareOutput(*proc, proc->Analysis());
                proc->Print(text);
            } catch (...) {
                ++exceptions;
            }
            for (const BasicBlock *block : proc->Analysis().allBlocks)
                t.instructions += block ? block->code.Count() : 0;
            t.blocks = proc->blockCount;
            proc->FreeAnalysis();
            t.seconds = Seconds(start);
            String entry;
            proc->Entry().ToString(entry);
            t.entry = entry.Text();
            times.push_back(t);
        }
        const double decompile = Seconds(decompileStart);
        if (times.empty()) {
            gWorkspace.project->Clear();
            state.SkipWithError(("the analysis found no procedures in " + path).c_str());
            return;
        }

        std::sort(times.begin(), times.end(),
                  [](const ProcTime &a, const ProcTime &b) { return a.seconds > b.seconds; });
        std::printf("\n%s: %d procedures; analysis %.2f s, decompilation %.2f s, %.0f procedures/s, "
                    "peak %.0f MB, %d exceptions\n",
                    path.c_str(), static_cast<int>(times.size()), analysis, decompile,
                    decompile > 0 ? static_cast<double>(times.size()) / decompile : 0.0, PeakMegabytes(),
                    exceptions);
        std::printf("  slowest:        entry    seconds  blocks  instructions\n");
        for (size_t i = 0; i < times.size() && i < 10; ++i)
            std::printf("  %20s %10.3f %7d %13d\n", times[i].entry.c_str(), times[i].seconds, times[i].blocks,
                        times[i].instructions);
        std::fflush(stdout);

        state.counters["procs"] = static_cast<double>(times.size());
        state.counters["analysis_s"] = analysis;
        state.counters["decompile_s"] = decompile;
        state.counters["procs_per_s"] = decompile > 0 ? static_cast<double>(times.size()) / decompile : 0.0;
        state.counters["peak_MB"] = PeakMegabytes();
        state.counters["exceptions"] = exceptions;
        gWorkspace.project->Clear();
    }
}

} // namespace

// Arguments that do not begin with "--" name programs; the rest go to the
// benchmark library.
int main(int argc, char **argv)
{
    std::vector<char *> options{argv[0]};
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0)
            options.push_back(argv[i]);
        else
            programs.push_back(argv[i]);
    }
    if (programs.empty())
        programs.assign(std::begin(kDefaultPrograms), std::end(kDefaultPrograms));
    for (const std::string &program : programs)
        benchmark::RegisterBenchmark(("DecompileAll/" + program).c_str(), BM_DecompileAll, program)
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    int count = static_cast<int>(options.size());
    benchmark::Initialize(&count, options.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
