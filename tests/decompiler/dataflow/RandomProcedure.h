// Random procedures for the register-renaming tests: block graphs in list
// order (a block falls through to the next one; shuffled, to any), closed by conditional
// gotos and gotos to any block, the entry included; statements over the
// root registers of AliasCpu (now and then a part of rax: eax, ax or al), temporaries, two
// named cells, opaque calls and (when asked) assembly statements. Run in the block-graph interpreter with
// their gotos read as plain edges.
#pragma once

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "decompiler/DominatorAnalysis.h"
#include "ir/ExprTree.h"
#include "ircore/TempCounter.h"
#include "tests/decompiler/dataflow/DataFlowTestTools.h"
#include "tests/support/BlockGraphInterpreter.h"

class RandomProcedureTest : public DataFlowTest {
protected:
    struct Shape {
        int callOdds = 12;    // one statement in callOdds is a call
        int partOdds = 10;    // one register in partOdds is a part of rax
        bool jumpToEntry = true;
        bool gotos = true;
        bool pointerCalls = false; // calls through rcx or rdi as well
        int asmOdds = 0;      // one statement in asmOdds is assembly text (0: none)
        bool shuffled = false; // the blocks after the entry listed in a random order
    };

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    ExprNode *Register()
    {
        static const int roots[] = {AliasCpu::rax, AliasCpu::rcx, AliasCpu::rdx, AliasCpu::rdi};
        if (Pick(shape.partOdds) == 0) {
            static const int parts[] = {AliasCpu::eax, AliasCpu::ax, AliasCpu::al};
            return R(parts[Pick(3)]);
        }
        return R(roots[Pick(4)]);
    }
    ExprNode *Leaf()
    {
        switch (Pick(7)) {
        case 0:
        case 1:
        case 2:
            return Register();
        case 3:
            return Tmp(Pick(kTemps));
        case 4:
            return V(Pick(2) ? "g" : "h");
        default:
            return C(Pick(300));
        }
    }
    ExprNode *Value()
    {
        static const uint32_t ops[] = {kExprAdd, kExprSub, kExprXor, kExprAnd, kExprMul};
        if (Pick(3) == 0)
            return Leaf();
        return N(ops[Pick(5)], Pick(3) ? Leaf() : Value(), Leaf());
    }
    ExprNode *Target()
    {
        switch (Pick(6)) {
        case 0:
        case 1:
        case 2:
        case 3:
            return Register();
        case 4:
            return Tmp(Pick(kTemps));
        default:
            return V(Pick(2) ? "g" : "h");
        }
    }
    Statement *Random()
    {
        if (shape.asmOdds > 0 && Pick(shape.asmOdds) == 0)
            return Asm();
        if (Pick(shape.callOdds) == 0) {
            // Through a pointer in a register the default convention keeps
            // (rcx) or in an argument register (rdi): the callee tells
            // nothing, its arguments are the argument registers set.
            if (shape.pointerCalls && Pick(2))
                return E(N(kExprCall, R(Pick(2) ? AliasCpu::rcx : AliasCpu::rdi)));
            return Pick(2) ? E(Call(callee, {Value()})) : E(Set(Target(), Call(callee, {Leaf()})));
        }
        return E(Set(Target(), Value()));
    }

    // Blocks 0 .. n-1; the last returns; the others fall through, branch
    // on a condition or jump.
    void Build()
    {
        Reset();
        const int n = 2 + Pick(6);
        std::vector<BasicBlock *> blocks;
        for (int b = 0; b < n; ++b) {
            BasicBlock *block = B({});
            const int count = 1 + Pick(6);
            for (int i = 0; i < count; ++i)
                block->statements.Append(Random());
            blocks.push_back(block);
        }
        for (int b = 0; b < n; ++b) {
            BasicBlock *block = blocks[static_cast<size_t>(b)];
            BasicBlock *next = b + 1 < n ? blocks[static_cast<size_t>(b + 1)] : nullptr;
            if (!next) {
                block->statements.Append(E(Pick(2) ? Ret() : Ret(Value())));
                continue;
            }
            const int low = shape.jumpToEntry ? 0 : 1;
            BasicBlock *to = blocks[static_cast<size_t>(low + Pick(n - low))];
            const int form = Pick(4);
            if (form == 0 || to == next) {
                Edge(block, next);
            } else if (form == 1 && shape.gotos) {
                block->statements.Append(E(N(kExprGoto, Label(to->number))));
                Edge(block, to);
            } else {
                ExprNode *jump = N(kExprCondGoto, nullptr, N(kExprLt, Leaf(), C(Pick(200))));
                jump->payload.target = Label(to->number);
                block->statements.Append(E(jump));
                Edge(block, to);
                Edge(block, next);
            }
        }
        // The edges stay: a block then falls through to one that is not
        // the next of the list.
        if (shape.shuffled) {
            std::shuffle(blocks.begin() + 1, blocks.end(), rng);
            proc.Analysis().blocks.Clear();
            for (BasicBlock *block : blocks)
                proc.Analysis().blocks.Append(block);
        }
    }

    // No blocks; the dominator analysis forgets the former ones.
    void Reset()
    {
        if (proc.Analysis().dominators)
            proc.Analysis().dominators->Release();
        proc.Analysis().blocks.Clear();
        proc.Analysis().allBlocks.DeleteAll();
        proc.Analysis().minTemp = 0;
        proc.Analysis().maxTemp = kTemps;
        gTempCounter = 0;
    }

    // The run from fixed register and cell values (root register
    // `changedRoot`, when given, starting with `value` instead), at most
    // `maxBlocks` blocks; gotos are edges only.
    BlockGraphRun Execute(int changedRoot = -1, uint64_t value = 0, int maxBlocks = 200)
    {
        std::vector<std::pair<Statement *, ExprNode *>> gotos;
        for (BasicBlock *block : proc.Analysis().blocks)
            for (Statement *s : block->statements)
                if (s->expr && s->expr->root && s->expr->root->kind == kExprGoto) {
                    gotos.emplace_back(s, s->expr->root);
                    s->expr->root = nullptr;
                }
        std::map<int, uint64_t> registers;
        for (int r = 0; r < AliasCpu::kCount; ++r)
            if (cpu.GetRootRegister(r) == r)
                registers[r] = r == changedRoot ? value : 0x1111111111111111ull * static_cast<uint64_t>(r + 1) + seedValue;
        BlockGraphRun run = RunBlockGraph(proc, cpu, registers, {{"g", 5 + seedValue}, {"h", 9}}, AliasCpu::rax, maxBlocks);
        for (auto &g : gotos)
            g.first->expr->root = g.second;
        return run;
    }

    std::string Text()
    {
        String out;
        for (BasicBlock *block : proc.Analysis().blocks) {
            out.Printf("L%d:\n", block->number);
            for (Statement *s : block->statements)
                s->Print(out, 0);
        }
        return out.Text() ? out.Text() : "";
    }

    // The callee changes every register (its sets are not known) and
    // reads none but its arguments, as the interpreter's calls do.
    void MakeCallee()
    {
        callee = Callee({}, {});
        delete callee->changedRegs;
        callee->changedRegs = nullptr;
    }

    static constexpr int kTemps = 6;
    std::mt19937 rng;
    uint64_t seedValue = 0;
    Shape shape;
    Proc *callee = nullptr;
};
