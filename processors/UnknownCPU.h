// UnknownCPU: the processor of a file whose processor name no registered
// processor has. It has no registers and decodes every instruction as four
// bytes of text "?". Its code is listed but never walked or decompiled:
// nothing of it is known but its length.
#pragma once

#include "processors/Processor.h"

// Made by "open" for one file, which owns it; never registered.
class UnknownCPU : public Processor {
public:
    // Named "unknown", properties 1, 4, 4, 4 and pointer size 4.
    UnknownCPU();

    // Adds nothing; false.
    bool InitRegisters(GrowableArray<Register *> &list) override;
    int GetPCRegister() override { return 0; }
    int GetSPRegister() override { return 0; }
    int GetFPRegister() override { return 0; }
    // Length = the default instruction length, text "?"; every other field
    // stays as it was. False.
    bool DecodeInsn(Instruction &insn) override;
    // Length 1, not translated, no micro-instructions; false.
    bool GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t length,
                      PoolAllocator *nodePool, PoolAllocator *locPool) override;
    // Every address: "unknown processor". Walking "?" instructions would
    // only run each procedure on to the end of its section.
    const char *UndecodedInsnSet(Address address) const override;
};
