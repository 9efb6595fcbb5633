// X86PlainLength against the decoder: wherever it answers for random
// bytes, the decoder decodes them to the same length and raw fields, and
// DecodeInsn finds no call, jump or return there.
#include <gtest/gtest.h>

#include <cstring>

#include "processors/Instruction.h"
#include "processors/ProcessorRegistry.h"
#include "processors/x86/Udis86.h"
#include "processors/x86/X86PlainLength.h"
#include "processors/x86/X86Processor.h"
#include "tests/processors/x86/RandomInstructionBytes.h"

namespace {

// Only random byte strings that X86PlainLength accepts are compared; the rest are skipped and not
// counted as answered.
TEST(X86PlainLengthTest, AgreesWithTheDecoderWhereItAnswers)
{
    // A fixed seed makes every run test the same 400000 byte strings.
    RandomInstructionBytes random(4711);
    int answered = 0;
    for (int i = 0; i < 400000; ++i) {
        // Even iterations decode in 32-bit mode and odd ones in 64-bit mode.
        const int mode = (i & 1) ? 64 : 32;
        uint8_t bytes[Instruction::kByteCount];
        random.Fill(bytes, sizeof bytes);
        X86RawParts plain;
        int length = 0;
        if (!X86PlainLength(bytes, mode, length, plain))
            continue;
        ++answered;
        ud_t u;
        ud_init(&u);
        ud_set_mode(&u, static_cast<uint8_t>(mode));
        ud_set_input_buffer(&u, bytes, sizeof bytes);
        const int decoded = static_cast<int>(ud_decode_minimal(&u));
        char hex[64] = {};
        // Each byte takes three characters; the size 4 leaves room for the terminator, which the
        // next byte then overwrites. The 15 bytes use 45 of the 64 characters.
        for (int k = 0; k < 15; ++k)
            snprintf(hex + 3 * k, 4, "%02x ", bytes[k]);
        ASSERT_EQ(decoded, length) << mode << ": " << hex;
        // X86RawPartsOf reads the same fields out of the decoder's instruction record, so the two
        // results can be compared field by field.
        const X86RawParts zydis = X86RawPartsOf(u.insn);
        ASSERT_EQ(plain.dispSize, zydis.dispSize) << hex;
        ASSERT_EQ(plain.disp, zydis.disp) << hex;
        // Both immediates are compared, including unused ones, so their sizes must agree even when
        // they are zero.
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(plain.imm[k].size, zydis.imm[k].size) << hex;
            ASSERT_EQ(plain.imm[k].relative, zydis.imm[k].relative) << hex;
            ASSERT_EQ(plain.imm[k].value, zydis.imm[k].value) << hex;
        }
        ASSERT_EQ(plain.shiftByOne, zydis.shiftByOne) << hex;
        Instruction insn;
        insn.address = Address(0x401000);
        memcpy(insn.bytes, bytes, sizeof bytes);
        X86Processor &cpu = *static_cast<X86Processor *>(mode == 64 ? GetX86_64Processor() : GetX86Processor());
        // A false answer and zero flags mean DecodeInsn found no transfer of control in bytes
        // whose length X86PlainLength gave.
        ASSERT_FALSE(cpu.DecodeInsn(insn)) << insn.text;
        ASSERT_EQ(insn.flags, 0u) << insn.text;
        ASSERT_EQ(insn.length, length) << insn.text;
    }
    // Requiring more than 50000 answers out of 400000 catches a plain decoder that declines nearly
    // everything and so passes trivially.
    EXPECT_GT(answered, 50000);
}

} // namespace
