// The micro-code of one instruction in two short-lived pools, for callers
// that look at an instruction's translation and drop it at once.
#pragma once

#include "ircore/InsnCode.h"
#include "processors/Instruction.h"
#include "processors/Processor.h"
#include "processors/TranslationPools.h"

// Its owner releases what the pools' records own when it goes.
class ShortLivedCode {
public:
    ShortLivedCode(const char *nodesName, const char *locsName) : pools_(nodesName, locsName) {}
    ~ShortLivedCode() { code.items.Clear(); }
    ShortLivedCode(const ShortLivedCode &) = delete;
    ShortLivedCode &operator=(const ShortLivedCode &) = delete;

    // Translates the instruction; the processor's pool pointers are put back.
    void Translate(Processor &cpu, const Instruction &insn)
    {
        code.address = insn.address;
        code.length = insn.length;
        PoolAllocator *oldNodes = cpu.nodePool;
        PoolAllocator *oldLocs = cpu.locPool;
        code.translated = cpu.GenerateCode(code, insn.bytes, insn.length, &pools_.nodes, &pools_.locs) ? 1 : 0;
        cpu.nodePool = oldNodes;
        cpu.locPool = oldLocs;
    }

    InsnCode code;

private:
    TranslationPools pools_;
};
