// The whole-file analysis of large real programs: Debian 12's python3.11
// executable (about 700,000 instructions) when the machine has it, and
// this benchmark program itself (a big ELF with symbols). Reports
// procedures, labels, branches, the rounds of the discovery loop, the time
// of each step and the peak memory. Goal: every step but the calling
// conventions within 5 s in a Release build. Then the texts of "calltree"
// and the rows of "showprocs" for the procedures found, and the same for a
// call graph of python3.11's size and shape (2,687 procedures, most of them
// in one cycle, shared callees everywhere) made here, whose full tree is far
// beyond any text. Goal: each within 1 s.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/FormatDetection.h"
#include "binfile/SymbolTable.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "ir/ProjectServices.h"
#include "processors/ProcessorRegistry.h"
#include "shell/ListView.h"
#include "shell/ProcedureCommands.h"

namespace {

const char kProgram[] = "/usr/bin/python3.11";

using Clock = std::chrono::steady_clock;

// Project services that time the analysis steps by their status texts.
class TimingServices : public ProjectServices {
public:
    explicit TimingServices(BinaryFile *file) : file_(file), old_(SetProjectServices(this)) {}
    ~TimingServices() override { SetProjectServices(old_); }

    BinaryFile *MainFile() const override { return file_; }
    Function *FindProcInOtherFiles(const char *) const override { return nullptr; }
    void RunSection(const char *) override {}
    void ShowAnalysisStatus(const char *message) override
    {
        if (!message)
            return;
        Close();
        step_ = message;
        started_ = Clock::now();
    }
    // Ends the running step.
    void Close()
    {
        if (!step_.empty())
            seconds[step_] += std::chrono::duration<double>(Clock::now() - started_).count();
        step_.clear();
    }

    std::map<std::string, double> seconds; // per status text, summed over the rounds

private:
    BinaryFile *file_;
    ProjectServices *old_;
    std::string step_;
    Clock::time_point started_;
};

Processor *ProcessorNamed(const char *name)
{
    for (int i = 0; i < kRegisteredProcessorCount; ++i)
        if (std::string(kProcessorNames[i]) == name)
            return kProcessorMakers[i]();
    return nullptr;
}

// The whole analysis of the program at `path`, calling conventions
// included, with the counters below.
void AnalyzeProgram(benchmark::State &state, const char *path)
{
    if (access(path, R_OK) != 0) {
        state.SkipWithError((std::string(path) + " is not on this machine; nothing to analyse").c_str());
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<BinaryFile> file(OpenBinaryFile(path, nullptr));
        if (!file) {
            state.SkipWithError((std::string("cannot open ") + path).c_str());
            return;
        }
        file->CreateSections();
        file->SortSections();
        file->BuildFileMap();
        file->processor = ProcessorNamed(file->GetCpuName());
        TimingServices services(file.get());
        FileAnalyzer analyzer;
        const auto start = Clock::now();
        analyzer.Analyze(&services);
        services.Close();
        const double total = std::chrono::duration<double>(Clock::now() - start).count();
        const ProcList *procs = file->symbols.Procs();
        state.counters["procs"] = procs ? procs->Count() : 0;
        state.counters["labels"] = analyzer.walker.LabelCount();
        state.counters["branches"] = analyzer.walker.BranchCount();
        state.counters["rounds"] = analyzer.rounds;
        state.counters["jumpTableRounds"] = analyzer.jumpTableRounds;
        state.counters["total_s"] = total;
        double conventions = 0;
        for (const auto &step : services.seconds) {
            std::string key = step.first;
            for (char &c : key)
                if (c == ' ' || c == '.')
                    c = '_';
            state.counters[key + "s"] = step.second;
            if (step.first == "Computing calling conventions...")
                conventions = step.second;
        }
        state.counters["all_but_conventions_s"] = total - conventions;
        state.counters["conventions_s"] = conventions;
        int inferred = 0;
        if (procs)
            for (const Proc *proc : procs->items)
                inferred += proc && (proc->flags & kProcCallKnown) ? 1 : 0;
        state.counters["procs_with_convention"] = inferred;
        if (procs) {
            auto started = Clock::now();
            std::string tree;
            const bool cut = AppendCallTree(*procs, tree);
            state.counters["calltree_s"] = std::chrono::duration<double>(Clock::now() - started).count();
            state.counters["calltree_MB"] = static_cast<double>(tree.size()) / (1024.0 * 1024.0);
            state.counters["calltree_cut"] = cut ? 1 : 0;
            started = Clock::now();
            ListView rows("Procedures");
            FillProcList(rows, *procs);
            state.counters["showprocs_s"] = std::chrono::duration<double>(Clock::now() - started).count();
        }
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        analyzer.walker.SetFile(nullptr);
    }
}

void BM_AnalyzePython(benchmark::State &state) { AnalyzeProgram(state, kProgram); }
BENCHMARK(BM_AnalyzePython)->Iterations(1)->Unit(benchmark::kSecond);

// Debian's python3.11 has no symbol table, so its analysis finds few
// procedures to infer. This benchmark program itself is a big x86_64 ELF
// with its symbols: thousands of procedures, each inferred bottom-up.
// Goal: the whole analysis, inference included, within 20 s (Release).
void BM_AnalyzeOwnProgram(benchmark::State &state) { AnalyzeProgram(state, "/proc/self/exe"); }
BENCHMARK(BM_AnalyzeOwnProgram)->Iterations(1)->Unit(benchmark::kSecond);

// 2,687 procedures: 0 .. 1941 form a cycle, each procedure also calls three
// others chosen by a fixed generator, and the last 100 have no callers.
void BM_CallTreeModel(benchmark::State &state)
{
    const int count = 2687;
    const int roots = 100;
    ProcList *procs = new ProcList;
    for (int i = 0; i < count; ++i)
        procs->AddProc(Address(0x400000 + 0x40 * static_cast<uint64_t>(i)));
    auto call = [&](int from, int to) {
        procs->At(from)->callees.AppendOnce(procs->At(to));
        procs->At(to)->callers.AppendOnce(procs->At(from));
    };
    uint32_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        if (i < 1942)
            call(i, (i + 1) % 1942);
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1103515245u + 12345u;
            call(i, static_cast<int>((seed >> 8) % (count - roots)));
        }
    }
    for (auto _ : state) {
        auto started = Clock::now();
        std::string tree;
        const bool cut = AppendCallTree(*procs, tree);
        state.counters["calltree_s"] = std::chrono::duration<double>(Clock::now() - started).count();
        state.counters["calltree_MB"] = static_cast<double>(tree.size()) / (1024.0 * 1024.0);
        state.counters["calltree_cut"] = cut ? 1 : 0;
        started = Clock::now();
        ListView rows("Procedures");
        FillProcList(rows, *procs);
        state.counters["showprocs_s"] = std::chrono::duration<double>(Clock::now() - started).count();
    }
    ProcList::Destroy(procs);
}
BENCHMARK(BM_CallTreeModel)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
