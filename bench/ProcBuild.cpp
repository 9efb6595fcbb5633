// Speed of building the intermediate code and the dominator analysis of
// one generated procedure of 10,001 blocks: 100 loops one after another,
// each a header that branches to 98 case blocks, which meet in a latch
// that jumps back to the header or goes on to the next loop; the last
// latch goes on to a returning block. Every block holds three one-byte
// operations and a five-byte jump.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"
#include "decompiler/DominatorAnalysis.h"
#include "decompiler/Proc.h"
#include "decompiler/discovery/WalkRecords.h"
#include "ircore/ExprNodeKind.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "processors/UnknownCPU.h"

namespace {

const int kLoops = 100;
const int kCases = 98;
// Each loop takes a header, 98 case blocks and a latch, which is 100 blocks; 100 loops make
// 10,000, and the final returning block makes 10,001.
const int kBlocks = kLoops * (kCases + 2) + 1;
const int kBlockBytes = 8;
const uint64_t kBase = 0x100000;

// 01: _t = r1 + 1 (one byte); 02 followed by a 32-bit target: goto target.
class BenchCPU : public UnknownCPU {
public:
    // Keeps the pools it is given, then decodes one instruction: opcode 2 is a goto to the
    // little-endian 32-bit target in bytes 1 to 4, and any other byte is a one-byte add of r1 and
    // 1 into a temporary. For 02 08 00 10 00 the target is 0x100008, the start of block 1.
    bool GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t, PoolAllocator *nodes,
                      PoolAllocator *locs) override
    {
        nodePool = nodes;
        locPool = locs;
        code.translated = 1;
        if (bytes[0] == 2) {
            code.length = 5;
            // The top byte is widened to unsigned before the 24-bit shift, so a byte of 0x80 or
            // more does not shift into the sign of an int.
            const uint32_t target = bytes[1] | bytes[2] << 8 | bytes[3] << 16 | static_cast<uint32_t>(bytes[4]) << 24;
            return Emit(code, kExprGoto, 0, 0, 1, NewConstLoc(target, 4));
        }
        code.length = 1;
        return Emit(code, kExprAdd, 0, 0, 3, NewTempLoc(4), NewRegisterLoc(1), NewConstLoc(1, 4));
    }
};

struct Program {
    Program()
    {
        std::vector<uint8_t> image(static_cast<size_t>(kBlocks) * kBlockBytes);
        for (int i = 0; i < kBlocks; ++i)
            walk.emplace_back(new WalkBlock(Address(kBase + static_cast<uint64_t>(i) * kBlockBytes)));
        auto link = [this](int from, int to) {
            walk[static_cast<size_t>(from)]->successors.Append(walk[static_cast<size_t>(to)].get());
            walk[static_cast<size_t>(to)]->predecessors.Append(walk[static_cast<size_t>(from)].get());
        };
        for (int loop = 0; loop < kLoops; ++loop) {
            // Loop 0 uses blocks 0 (header), 1 to 98 (cases) and 99 (latch), and its latch leads
            // on to 100, the next header; the last latch, 9,999, leads to 10,000, the returning
            // block.
            const int header = loop * (kCases + 2), latch = header + kCases + 1;
            for (int c = 1; c <= kCases; ++c) {
                link(header, header + c);
                link(header + c, latch);
            }
            link(latch, header);
            link(latch, latch + 1);
        }
        for (int i = 0; i < kBlocks; ++i) {
            walk[static_cast<size_t>(i)]->size = kBlockBytes;
            uint8_t *at = image.data() + static_cast<size_t>(i) * kBlockBytes;
            at[0] = at[1] = at[2] = 1;
            // Each block's jump targets its first successor: a header jumps to its first case, a
            // case to the latch, and a latch to its own header. The returning block has no
            // successor and points at block 0.
            const WalkBlock *first = walk[static_cast<size_t>(i)]->successors.IsEmpty()
                                         ? walk[0].get()
                                         : walk[static_cast<size_t>(i)]->successors[0];
            const uint32_t target = static_cast<uint32_t>(first->start.Value());
            at[3] = 2;
            for (int b = 0; b < 4; ++b)
                at[4 + b] = static_cast<uint8_t>(target >> (8 * b));
        }
        // Only the last block gets an end record, of the return kind.
        branch.reset(new WalkBranch(Address(kBase), Address(kBase + 1), kWalkReturn));
        walk.back()->end = branch.get();
        exitBlock.reset(new WalkBlock(Address(0xFFFFFFF)));

        char name[] = "/tmp/zavbenchXXXXXX";
        const int fd = mkstemp(name);
        // If mkstemp fails, path stays empty and the binary file is constructed with an empty
        // name.
        if (fd >= 0) {
            const ssize_t written = write(fd, image.data(), image.size());
            (void)written;
            close(fd);
            path = name;
        }
        file.reset(new BinaryFile(path.c_str()));
        file->Open();
        file->processor = &cpu;
        // One readable, executable section spans the whole image from file offset 0 and is placed
        // at kBase, so the code of block i sits at kBase + 8i.
        Section *text = new Section(file.get(), 0, static_cast<uint32_t>(image.size()));
        text->start = Address(kBase);
        text->flags = kSectRead | kSectExecute;
        file->AddSection(text);
        file->SortSections();
        proc.reset(new Proc(Address(kBase)));
        proc->entryWalkerBlock = walk[0].get();
        proc->exitWalkerBlock = exitBlock.get();
        proc->file = file.get();
    }
    ~Program()
    {
        // The procedure goes before the file it points to, and the temporary file is removed last;
        // cpu is declared first, so it outlives the file that points to it.
        proc.reset();
        file.reset();
        if (!path.empty())
            std::remove(path.c_str());
    }

    BenchCPU cpu;
    std::vector<std::unique_ptr<WalkBlock>> walk;
    std::unique_ptr<WalkBlock> exitBlock;
    std::unique_ptr<WalkBranch> branch;
    std::string path;
    std::unique_ptr<BinaryFile> file;
    std::unique_ptr<Proc> proc;
};

void BM_BuildIR10000Blocks(benchmark::State &state)
{
    Program program;
    for (auto _ : state) {
        // Each iteration builds the IR and dominators from scratch and frees the analysis
        // afterwards, so the next BuildIR starts from the same input.
        program.proc->BuildIR();
        benchmark::DoNotOptimize(program.proc->Analysis().dominators->Loops().Count());
        program.proc->FreeAnalysis();
    }
    state.counters["blocks"] = kBlocks;
}
BENCHMARK(BM_BuildIR10000Blocks)->Unit(benchmark::kMillisecond);

void BM_FindBlockPerBranch(benchmark::State &state)
{
    Program program;
    // The IR is built once, outside the loop; the timed part looks up the start of each of the
    // 10,001 walker blocks.
    program.proc->BuildIR();
    for (auto _ : state) {
        int found = 0;
        for (const auto &block : program.walk)
            found += program.proc->FindBlockByAddress(block->start) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    program.proc->FreeAnalysis();
}
BENCHMARK(BM_FindBlockPerBranch)->Unit(benchmark::kMicrosecond);

} // namespace
