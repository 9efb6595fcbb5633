// Speed and memory of loading a large symbol table: an ELF shared object
// with 200,000 C++ symbols, opened, sectioned and mapped as "open -n" does
// (headers, sections, file map with symbols, demangling and modules).
// The file is made by tests/fixtures/elf/many-symbols.py on first use; the
// benchmark is skipped with a message when it cannot be made.
// ZAV_MANY_SYMBOLS_ELF names another file to load instead.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "binfile/ELFFile.h"

namespace {

const int kSymbolCount = 200000;

// The file to load: the one named by the environment, else the generated
// one (made now when it is not there yet); empty when there is none.
const std::string &ElfPath(std::string &why)
{
    static std::string path;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (const char *given = std::getenv("ZAV_MANY_SYMBOLS_ELF")) {
            path = given;
        } else {
            std::string made = "/tmp/zav-many-symbols-" + std::to_string(kSymbolCount) + ".elf";
            if (access(made.c_str(), R_OK) != 0) {
                std::string command = "python3 " ZAV_SOURCE_DIR "/tests/fixtures/elf/many-symbols.py " + made +
                                      " " + std::to_string(kSymbolCount);
                if (std::system(command.c_str()) != 0) {
                    std::remove(made.c_str());
                    failure = "could not make the file (needs python3): " + command;
                }
            }
            if (failure.empty())
                path = made;
        }
        if (!path.empty() && access(path.c_str(), R_OK) != 0) {
            failure = "cannot read " + path;
            path.clear();
        }
    }
    why = failure;
    return path;
}

// Standard output goes to /dev/null while it lives: the debug-information
// reader prints the section table of every file it is given.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
};

// Bytes the heap has handed out and not taken back (mapped arena chunks
// and mapped file buffers are not counted).
size_t HeapInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_LoadManySymbols(benchmark::State &state)
{
    std::string why;
    const std::string &path = ElfPath(why);
    if (path.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    int labels = 0;
    size_t heldAfterLoad = 0;
    for (auto _ : state) {
        QuietStdout quiet;
        state.PauseTiming();
        size_t before = HeapInUse();
        state.ResumeTiming();
        ELFFile file(path.c_str());
        if (!file.Open()) {
            state.SkipWithError(("cannot open " + path).c_str());
            return;
        }
        file.CreateSections();
        file.BuildFileMap();
        state.PauseTiming(); // the heap statistics walk the heap
        heldAfterLoad = HeapInUse() - before;
        state.ResumeTiming();
        labels = file.symbols.names.Count();
        benchmark::DoNotOptimize(labels);
        // Leaving the loop body destroys the file and its table: timed too.
    }
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["symbols_per_s"] =
        benchmark::Counter(static_cast<double>(kSymbolCount), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["names"] = labels;
    // Heap bytes the loaded file holds; the arenas' 2 MiB chunks and the
    // string tables of 256 KiB or more are mapped apart from the heap and
    // show only in the peak resident size.
    state.counters["heap_MB"] = static_cast<double>(heldAfterLoad) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LoadManySymbols)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
