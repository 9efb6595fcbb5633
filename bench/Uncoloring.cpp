// Speed of register uncoloring on a generated procedure of 5,000 blocks
// and 50,000 statements over 8 registers: every statement writes one of
// them from two others, so each register has thousands of webs; blocks in
// list order, each closed by a conditional goto to a block at most 8 away
// (loops included) or falling through, the last one returning.
#include <benchmark/benchmark.h>

#include "bench/GeneratedProcedure.h"
#include "decompiler/dataflow/DataFlow.h"

namespace {

const int kBlocks = 5000;
const int kPerBlock = 10;
const int kUsedRegisters = 8;

// Builds the procedure from blocks and edges directly: a first pass makes every block with its ten
// assignments, and a second adds each block's closing goto or return and its edges.
struct ReusedRegisters {
    bench::BenchCpu cpu;
    BinaryFile file{"bench.exe"};
    Proc proc{Address(0x1000)};

    ReusedRegisters()
    {
        file.processor = &cpu;
        proc.file = &file;
        unsigned seed = 4321;
        // A linear congruential step on unsigned arithmetic, wrapping modulo 2^32; the bits from
        // 16 up, reduced modulo n, give 0 to n-1. The fixed seed makes every built procedure
        // identical.
        auto next = [&seed](int n) {
            seed = seed * 1103515245 + 12345;
            return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
        };
        for (int b = 0; b < kBlocks; ++b) {
            BasicBlock *block = new BasicBlock(nullptr);
            block->number = static_cast<uint16_t>(b);
            // Every block goes into both allBlocks and blocks in number order, so blocks[b] is
            // block b.
            proc.Analysis().allBlocks.Append(block);
            proc.Analysis().blocks.Append(block);
            for (int i = 0; i < kPerBlock; ++i) {
                ExprNode *value = proc.NewExprNode(kExprAdd);
                value->left = Reg(next(kUsedRegisters));
                value->right = Reg(next(kUsedRegisters));
                // Each statement is reg = reg + reg over registers 0 to 7. The source registers
                // are drawn before the destination.
                Append(block, Node(kExprAssign, Reg(next(kUsedRegisters)), value));
            }
        }
        for (int b = 0; b < kBlocks; ++b) {
            BasicBlock *block = proc.Analysis().blocks[b];
            // The last block gets only a return of register 0 and no successors.
            if (b == kBlocks - 1) {
                Append(block, Node(kExprReturn, Reg(0), nullptr));
                continue;
            }
            // next(17) is 0 to 16, so the target lies from 8 blocks back to 8 ahead. For b = 3
            // with a draw of 0, -5 is clamped up to 1. Block 0 is never a target, and to == b
            // gives a self-loop.
            int to = b + next(17) - 8;
            to = to < 1 ? 1 : to >= kBlocks ? kBlocks - 1 : to;
            // Two times in three a conditional goto is added, unless its target is the next block,
            // which the fall-through edge reaches anyway.
            if (next(3) && to != b + 1) {
                ExprNode *condition = Node(kExprLt, Reg(next(kUsedRegisters)), proc.NewExprNode(kExprConstant));
                ExprNode *jump = Node(kExprCondGoto, nullptr, condition);
                jump->payload.target = proc.NewExprNode(kExprLabel);
                jump->payload.target->payload.label = to;
                Append(block, jump);
                // The goto's edge is appended before the fall-through edge, so a block with a goto
                // has its target as its first successor.
                Edge(block, proc.Analysis().blocks[to]);
            }
            Edge(block, proc.Analysis().blocks[b + 1]);
        }
    }
    // Clears the file's pointer to cpu before the members are destroyed.
    ~ReusedRegisters() { file.processor = nullptr; }

    ExprNode *Node(uint32_t kind, ExprNode *left, ExprNode *right)
    {
        ExprNode *n = proc.NewExprNode(kind);
        n->left = left;
        n->right = right;
        return n;
    }
    ExprNode *Reg(int number)
    {
        ExprNode *n = proc.NewExprNode(kExprLocation);
        n->payload.location = proc.NewLocation(kLocRegister);
        n->payload.location->reg = static_cast<uint16_t>(number);
        return n;
    }
    void Append(BasicBlock *block, ExprNode *root)
    {
        Statement *s = proc.NewStatement(kStmtExpression);
        s->expr = proc.NewExprTree(root);
        block->statements.Append(s);
    }
    // Appends in both directions, so successor and predecessor lists stay in step.
    static void Edge(BasicBlock *from, BasicBlock *to)
    {
        from->successors.Append(to);
        to->predecessors.Append(from);
    }
};

void BM_RegisterUncoloring(benchmark::State &state)
{
    int split = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Uncoloring rewrites the procedure: a fresh one each time.
        ReusedRegisters *procedure = new ReusedRegisters;
        // DataFlow is constructed with timing paused, so only UncolorRegisters is measured.
        DataFlow *df = new DataFlow(&procedure->proc);
        state.ResumeTiming();
        split = df->UncolorRegisters();
        state.PauseTiming();
        // The DataFlow, made over procedure->proc, is deleted first.
        delete df;
        delete procedure;
        state.ResumeTiming();
    }
    // Counts only the 50,000 assignments, not the added gotos or the return.
    state.counters["statements"] = kBlocks * kPerBlock;
    // The value comes from the last iteration.
    state.counters["registers split"] = split;
}
BENCHMARK(BM_RegisterUncoloring)->Unit(benchmark::kMillisecond);

} // namespace
