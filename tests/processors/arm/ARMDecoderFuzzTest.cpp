// Random instruction words and byte runs: the decoder must never crash, read
// past its input or write past its text buffer (the sanitizers watch).
#include "processors/arm/ARMDisassembler.h"
#include "processors/arm/ARMDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

namespace {

TEST(ARMDecoderFuzz, RandomWordsStayInBounds)
{
    std::mt19937 rng(23);
    ARMDisassemblyOptions opt = kARMProcessorOptions;
    for (int i = 0; i < 200000; ++i) {
        const uint32_t word = rng();
        opt.flags = rng() & 15;
        const char* text = arm_disassemble(word, (uint64_t(rng()) << 32) | rng(), opt);
        const size_t len = std::strlen(text);
        ASSERT_GT(len, 0u);
        ASSERT_LT(len, 128u);
        // Exact-size heap buffers make any overrun visible to the sanitizer.
        const size_t size = rng() % 24;
        std::unique_ptr<char[]> small(new char[size ? size : 1]);
        arm_disassemble_into(word, 0, opt, small.get(), size);
        if (size) {
            ASSERT_EQ(std::strncmp(small.get(), arm_disassemble(word, 0, opt), size - 1), 0);
        }
    }
}

TEST(ARMDecoderFuzz, EveryFormAtFullWidth)
{
    // Longest texts: every register field 15, every list bit set, blanks after commas.
    ARMDisassemblyOptions opt = kARMProcessorOptions;
    opt.flags = 0;
    size_t longest = 0;
    for (uint32_t high = 0; high < 0x1000; ++high) {
        for (uint32_t low : {0x000FFFFFu, 0x000FFF9Fu, 0x000FFFF0u, 0x000FF0FFu, 0x0000FFFFu}) {
            const uint32_t word = (high << 20) | low;
            longest = std::max(longest, std::strlen(arm_disassemble(word, 0xFFFFFFFFu, opt)));
        }
    }
    EXPECT_LT(longest, 127u);
}

TEST(ARMDecoderFuzz, RandomBytesAndBounds)
{
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        const size_t size = rng() % 9;
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
        for (size_t j = 0; j < size; ++j)
            bytes[j] = static_cast<uint8_t>(rng());
        ARMDecodedInsn insn;
        const ByteOrder order = rng() & 1 ? ByteOrder::Big : ByteOrder::Little;
        const bool ok = arm_decode_insn(bytes.get(), size, rng(), order, insn);
        ASSERT_EQ(insn.length, size >= 4 ? 4 : 0);
        ASSERT_TRUE(!ok || size >= 4);
        ASSERT_LT(std::strlen(insn.text), sizeof insn.text);
    }
}

}  // namespace
