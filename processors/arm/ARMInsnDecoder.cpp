// Byte-level entry of the ARM decoder: the one place that reads instruction bytes.
#include "processors/arm/ARMInsnDecoder.h"

#include "processors/arm/ARMDisassembler.h"

// Builds the word from the first four bytes. With Big, bytes[0] is the most significant; otherwise
// bytes[3] is. For example, bytes 00 00 A0 E1 read little-endian give 0xE1A00000. A null pointer
// or fewer than kARMInsnLength bytes answers false and leaves `word` as it was.
bool arm_read_word(const uint8_t* bytes, size_t size, ARMByteOrder order, uint32_t& word)
{
    if (!bytes || size < kARMInsnLength)
        return false;
    if (order == ARMByteOrder::Big)
        word = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    else
        word = (uint32_t(bytes[3]) << 24) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[0];
    return true;
}

bool arm_decode_insn(const uint8_t* bytes, size_t size, uint64_t address, ARMByteOrder order,
                     ARMDecodedInsn& out)
{
    // Resetting first means a failed read leaves a default record, not the fields of an earlier
    // instruction.
    out = ARMDecodedInsn();
    if (!arm_read_word(bytes, size, order, out.word))
        return false;
    out.length = kARMInsnLength;
    // The text is written even when the answer is false, so an undefined word still carries
    // "Undefined instruction".
    out.defined = arm_disassemble_into(out.word, address, kARMProcessorOptions, out.text, sizeof out.text);
    return out.defined;
}
