// Byte-level entry of the ARM decoder: the instruction word read and decoded.
#include "processors/arm/ARMDecoder.h"

#include "processors/arm/ARMDisassembler.h"

bool arm_decode_insn(const uint8_t* bytes, size_t size, uint64_t address, ByteOrder order,
                     ARMDecodedInsn& out)
{
    out = ARMDecodedInsn();
    if (!WordReader::Word32(bytes, size, order, out.word))
        return false;
    out.length = kARMInsnLength;
    out.defined = arm_disassemble_into(out.word, address, kARMProcessorOptions, out.text, sizeof out.text);
    return out.defined;
}
