// Speed of code discovery on large inputs: a walk over 20,000 procedures
// that call each other (worklist, labels, branches, procedures, blocks and
// cross references), a jump table of 200,000 entries, and procedure look-ups
// by entry address among 100,000 procedures. Each must grow linearly (or
// by log n per look-up) with the input.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/Section.h"
#include "decompiler/discovery/CodeWalker.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "ir/ProjectServices.h"
#include "processors/ProcessorRegistry.h"

namespace {

// Load address given to every code section in this file, so a file offset `at` inside a code
// section is the address kCodeBase + at.
const uint64_t kCodeBase = 0x400000;

// A file holding the bytes, removed with the object.
class TempImage {
public:
    // mkstemp replaces the six X's with a unique name and creates the file. When creation fails,
    // path_ stays empty. A short write is only reported, and the path is still kept.
    explicit TempImage(const std::vector<uint8_t> &bytes)
    {
        char name[] = "/tmp/zavbenchXXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                std::perror("write");
            close(fd);
            path_ = name;
        }
    }
    ~TempImage() { std::remove(path_.c_str()); }
    const char *Path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Stores value least significant byte first into bytes[at..at+3]: for example, 11 becomes 0B 00 00
// 00. The caller must leave room for four bytes at `at`.
void PutLe32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// count procedures of 16 bytes: "call <next>; jz <next + 8>; ret", padded.
std::vector<uint8_t> CallChain(int count)
{
    // Every byte that is not written below keeps the 0x90 padding.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 16, 0x90);
    for (int i = 0; i < count; ++i) {
        size_t at = static_cast<size_t>(i) * 16;
        // The last procedure gets no call or branch, so the chain of calls ends with it.
        if (i + 1 < count) {
            bytes[at] = 0xE8;
            // The displacement is counted from the end of the 5-byte call: at + 5 + 11 = at + 16,
            // which is the start of the next procedure.
            PutLe32(bytes, at + 1, 16 - 5);
            bytes[at + 5] = 0x74; // jz +2: over the ret to a second ret
            bytes[at + 6] = 0x01;
        }
        bytes[at + 7] = 0xC3;
        bytes[at + 8] = 0xC3;
    }
    return bytes;
}

void BM_WalkCallChain(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    // The image is written once, outside the timed loop, and every iteration reopens it.
    TempImage image(CallChain(count));
    for (auto _ : state) {
        // Opening the file and setting up its section and entry label are left out of the timing.
        // Only the walk and the destruction of the walker are timed.
        state.PauseTiming();
        auto file = std::make_unique<BinaryFile>(image.Path());
        file->Open();
        file->processor = GetX86Processor();
        // One readable, executable section covers the whole image (offset 0, count * 16 bytes) and
        // is placed at kCodeBase. The walk starts at the "main" entry label at that address.
        Section *code = new Section(file.get(), 0, static_cast<uint32_t>(count) * 16);
        code->start = Address(kCodeBase);
        code->flags = kSectRead | kSectExecute;
        file->AddSection(code);
        file->symbols.AddLabel(Address(kCodeBase), "main")->flags |= Label::kEntry;
        state.ResumeTiming();
        {
            // The walker lives in this inner scope, so its destruction is timed, while the file's
            // destruction below is not.
            CodeWalker walker;
            walker.SetFile(file.get());
            walker.Walk(Address(kCodeBase));
            walker.CreateProcs();
            walker.BuildProcBlocks();
            walker.ComputeXRefs();
            walker.SettleXRefs();
            benchmark::DoNotOptimize(walker.BranchCount());
        }
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
    // Lets the library fit a complexity curve over the two sizes, 2,000 and 20,000 procedures.
    state.SetComplexityN(count);
}
BENCHMARK(BM_WalkCallChain)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// Main-file services for the analyzer.
class OneFile : public ProjectServices {
public:
    // Project services for one file: no other file holds procedures, and section runs and status
    // texts are ignored.
    explicit OneFile(BinaryFile *file) : file_(file) {}
    BinaryFile *MainFile() const override { return file_; }
    Function *FindProcInOtherFiles(const char *) const override { return nullptr; }
    void RunSection(const char *) override {}
    void ShowAnalysisStatus(const char *) override {}

private:
    BinaryFile *file_;
};

void BM_ReadLargeJumpTable(benchmark::State &state)
{
    const int entries = static_cast<int>(state.range(0));
    // 64 KB of code, then the table: every entry a different code address
    // (the first 16,384 distinct ones, then repeats).
    std::vector<uint8_t> bytes(0x10000 + static_cast<size_t>(entries) * 4, 0x90);
    // Entry i points to kCodeBase + (4i mod 0x10000). Entry 16,384 wraps to kCodeBase again, so
    // only 16,384 targets are distinct.
    for (int i = 0; i < entries; ++i)
        PutLe32(bytes, 0x10000 + static_cast<size_t>(i) * 4, static_cast<uint32_t>(kCodeBase + (i * 4) % 0x10000));
    TempImage image(bytes);
    BinaryFile file(image.Path());
    file.Open();
    file.processor = GetX86Processor();
    Section *code = new Section(&file, 0, 0x10000);
    code->start = Address(kCodeBase);
    code->flags = kSectRead | kSectExecute;
    file.AddSection(code);
    // The table starts at file offset 0x10000 and is mapped right after the code, at kCodeBase +
    // 0x10000, which is the table address given to the jump below.
    Section *data = new Section(&file, 0x10000, static_cast<uint32_t>(entries) * 4);
    data->start = Address(kCodeBase + 0x10000);
    data->flags = kSectRead;
    file.AddSection(data);
    OneFile services(&file);
    // The previous services are kept and restored after the loop, so the global services point at
    // `services` only while it is alive.
    ProjectServices *old = SetProjectServices(&services);
    for (auto _ : state) {
        FileAnalyzer analyzer;
        analyzer.walker.SetFile(&file);
        // A jump at the start of the code whose table is at the start of the data section.
        IndirectJump jump(Address(kCodeBase), Address(kCodeBase + 0x10000));
        bool changed = false;
        analyzer.ReadJumpTable(&jump, &file, nullptr, 0, changed);
        benchmark::DoNotOptimize(jump.targets.Count());
    }
    SetProjectServices(old);
    state.SetComplexityN(entries);
}
BENCHMARK(BM_ReadLargeJumpTable)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ProcListFindByAddress(benchmark::State &state)
{
    const int count = 100000;
    // The list is released through ProcList::Destroy instead of delete.
    std::unique_ptr<ProcList, void (*)(ProcList *)> list(new ProcList, &ProcList::Destroy);
    for (int i = 0; i < count; ++i)
        list->AddProc(Address(kCodeBase + static_cast<uint64_t>(i) * 0x40));
    // The fixed seed gives the same probe sequence on every run.
    std::mt19937_64 rng(7);
    std::vector<uint64_t> probes(1 << 16);
    for (uint64_t &p : probes)
        p = kCodeBase + (rng() % count) * 0x40 + (rng() % 2);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list->FindByAddress(Address(probes[next])));
        // The probe count is 65,536, a power of two, so the mask wraps the index back to 0.
        next = (next + 1) & (probes.size() - 1);
    }
}
BENCHMARK(BM_ProcListFindByAddress);

} // namespace
