// Speed and memory of level-9 expression propagation (liveness, forward
// propagation, dead assignments, single-use substitution) on a generated
// procedure of 5,000 blocks and 50,000 statements over 16 registers and
// 2,000 temporaries: blocks in flow order, each with a fall-through edge,
// every fourth closing a loop back over the last few blocks.
#include <benchmark/benchmark.h>

#include "binfile/BinaryFile.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "foundation/PoolAllocator.h"
#include "ir/DataFlow.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Location.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "processors/Processor.h"

namespace {

const int kBlocks = 5000;
const int kPerBlock = 10;
const int kRegisters = 16;
const int kTemps = 2000;

class BenchCpu : public Processor {
public:
    BenchCpu()
    {
        for (int i = 0; i < kRegisters; ++i) {
            regs[i].number = i;
            registers.Append(&regs[i]);
        }
    }
    bool InitRegisters(GrowableArray<Register *> &) override { return true; }
    int GetPCRegister() override { return 15; }
    int GetSPRegister() override { return 14; }
    int GetFPRegister() override { return 13; }
    bool GenerateCode(InsnCode &, const uint8_t *, uint16_t, PoolAllocator *, PoolAllocator *) override
    {
        return false;
    }
    Register regs[kRegisters];
};

struct Procedure {
    PoolAllocator nodes{"bench.nodes", sizeof(ExprNode)};
    PoolAllocator locs{"bench.locs", sizeof(Location)};
    ProcContext context;
    ProcContextScope scope{&context};
    BenchCpu cpu;
    BinaryFile file{"bench.exe"};
    Proc proc{Address(0x1000)};

    Procedure()
    {
        context.nodePool = &nodes;
        context.locPool = &locs;
        file.processor = &cpu;
        proc.file = &file;
        unsigned seed = 12345;
        auto next = [&seed](int n) {
            seed = seed * 1103515245 + 12345;
            return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
        };
        for (int b = 0; b < kBlocks; ++b) {
            BasicBlock *block = new BasicBlock(nullptr);
            proc.allBlocks.Append(block);
            proc.blocks.Append(block);
            for (int i = 0; i < kPerBlock; ++i) {
                ExprNode *value = context.NewNode(kExprAdd);
                value->left = Operand(next);
                value->right = Operand(next);
                ExprNode *assign = context.NewNode(kExprAssign);
                assign->left = Operand(next);
                assign->right = value;
                Statement *s = context.NewStatement(kStmtExpression);
                s->expr = context.NewExprTree(assign);
                block->statements.Append(s);
            }
        }
        for (int b = 0; b + 1 < kBlocks; ++b) {
            Edge(b, b + 1);
            if (b % 4 == 3)
                Edge(b, b - 3);
        }
    }
    ~Procedure() { file.processor = nullptr; }

    template <typename Next>
    ExprNode *Operand(Next &next)
    {
        Location loc;
        if (next(3) == 0) {
            loc.kind = kLocRegister;
            loc.reg = static_cast<uint16_t>(next(kRegisters));
        } else {
            loc.kind = kLocTemp;
            loc.value = next(kTemps);
        }
        ExprNode *n = context.NewNode(kExprLocation);
        n->payload.location = context.NewLocation(loc);
        return n;
    }
    void Edge(int from, int to)
    {
        proc.blocks[from]->successors.Append(proc.blocks[to]);
        proc.blocks[to]->predecessors.Append(proc.blocks[from]);
    }
};

void BM_ExpressionPropagation(benchmark::State &state)
{
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Propagation rewrites the procedure: a fresh one each time.
        Procedure *procedure = new Procedure;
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
