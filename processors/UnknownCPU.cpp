// UnknownCPU: the processor of files with an unregistered processor name.
#include "processors/UnknownCPU.h"

#include "ircore/InsnCode.h"

UnknownCPU::UnknownCPU()
{
    name.Assign("unknown");
    // The later calls read the default instruction length set here.
    SetProperties(1, 4, 4, 4, 4);
}

bool UnknownCPU::InitRegisters(GrowableArray<Register *> &) { return false; }

bool UnknownCPU::DecodeInsn(Instruction &insn)
{
    // The length is the only field set, so callers step through the code in defaultInsnLength-byte
    // pieces.
    insn.length = static_cast<uint16_t>(defaultInsnLength);
    insn.text[0] = '?';
    insn.text[1] = 0;
    return false;
}

bool UnknownCPU::GenerateCode(InsnCode &code, const uint8_t *, uint16_t, PoolAllocator *, PoolAllocator *)
{
    // Length 1 with nothing translated, whatever the bytes are.
    code.length = 1;
    code.translated = 0;
    return false;
}

const char *UnknownCPU::UndecodedInsnSet(Address) const { return "unknown processor"; }
