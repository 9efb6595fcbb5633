// A generated procedure for the data-flow benchmarks, built straight from
// blocks and statements (no file, no translation).
#pragma once

#include "binfile/BinaryFile.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "foundation/PoolAllocator.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "processors/Processor.h"

namespace bench {

// Statements per block, before any a benchmark adds.
const int kPerBlock = 10;
const int kRegisters = 16;
const int kTemps = 2000;

// A processor with 16 registers that translates nothing: GenerateCode always fails, and the
// procedure is built directly from statements.
class BenchCpu : public Processor {
public:
    BenchCpu()
    {
        for (int i = 0; i < kRegisters; ++i) {
            // Register i gets number i and is listed from this object's own array.
            regs[i].number = i;
            registers.Append(&regs[i]);
        }
    }
    bool InitRegisters(GrowableArray<Register *> &) override { return true; }
    // Registers 15, 14 and 13 act as PC, SP and FP.
    int GetPCRegister() override { return 15; }
    int GetSPRegister() override { return 14; }
    int GetFPRegister() override { return 13; }
    bool GenerateCode(InsnCode &, const uint8_t *, uint16_t, PoolAllocator *, PoolAllocator *) override
    {
        return false;
    }
    Register regs[kRegisters];
};

// A procedure of `blocks` blocks in flow order, each with a fall-through
// edge, every fourth closing a loop back over the last few blocks; each
// block holds kPerBlock statements "a = b + c" over kRegisters registers
// and kTemps temporaries, chosen by a fixed pseudo-random sequence.
struct GeneratedProcedure {
    PoolAllocator nodes{"bench.nodes", sizeof(ExprNode)};
    PoolAllocator locs{"bench.locs", sizeof(Location)};
    ProcContext context;
    // Declared after context, so the scope is set up only once context exists. It installs context
    // for the whole life of the object.
    ProcContextScope scope{&context};
    BenchCpu cpu;
    BinaryFile file{"bench.exe"};
    Proc proc{Address(0x1000)};

    explicit GeneratedProcedure(int blocks)
    {
        context.nodePool = &nodes;
        context.locPool = &locs;
        file.processor = &cpu;
        proc.file = &file;
        unsigned seed = 12345;
        // A linear congruential step. It takes bits 16 and up of the seed, reduced mod n, so the
        // fixed seed 12345 makes every procedure identical.
        auto next = [&seed](int n) {
            seed = seed * 1103515245 + 12345;
            return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
        };
        for (int b = 0; b < blocks; ++b) {
            BasicBlock *block = new BasicBlock(nullptr);
            proc.Analysis().allBlocks.Append(block);
            proc.Analysis().blocks.Append(block);
            for (int i = 0; i < kPerBlock; ++i) {
                ExprNode *value = context.NewNode(kExprAdd);
                // Operands are drawn in this order: left of the sum, right of the sum, then the
                // destination. Changing the order changes the whole procedure.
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
        // Stopping at blocks - 1 leaves the last block with no successor.
        for (int b = 0; b + 1 < blocks; ++b) {
            Edge(b, b + 1);
            // Back edges go from blocks 3 → 0, 7 → 4, 11 → 8, and so on.
            if (b % 4 == 3)
                Edge(b, b - 3);
        }
    }
    // cpu is a member, not heap-allocated. The file's pointer to it is cleared before the members
    // are destroyed.
    ~GeneratedProcedure() { file.processor = nullptr; }

    template <typename Next>
    ExprNode *Operand(Next &next)
    {
        Location loc;
        // About one operand in three is a register from 0 to 15. The rest are temporaries from 0
        // to 1,999.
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
        // Appends to both lists so successors and predecessors stay mirrored. The same pair can be
        // added twice.
        proc.Analysis().blocks[from]->successors.Append(proc.Analysis().blocks[to]);
        proc.Analysis().blocks[to]->predecessors.Append(proc.Analysis().blocks[from]);
    }
};

} // namespace bench
