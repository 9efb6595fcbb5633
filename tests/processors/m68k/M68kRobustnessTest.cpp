// The m68k decoder on hostile input: cut-short instructions, small text
// buffers and random bytes never read or write out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "processors/m68k/M68kDecoder.h"

namespace {

// The longest instruction (move.l between two full-extension addresses).
const uint8_t kLongest[22] = {0x21, 0xB0, 0x01, 0x33, 0, 0, 0, 1, 0, 0, 0, 2, 0x01, 0x33, 0, 0, 0, 3, 0, 0, 0, 4};

TEST(M68kRobustness, CutShortInstructionIsNotDecoded)
{
    char text[128];
    for (size_t n = 0; n < sizeof kLongest; ++n) {
        // A heap copy of exactly n bytes, so that any read past it is caught.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[n ? n : 1]);
        memcpy(bytes.get(), kLongest, n);
        EXPECT_EQ(m68k_disassemble(bytes.get(), n, 0x1000, text, sizeof text), 2) << n;
        EXPECT_STREQ(text, "") << n;
    }
    EXPECT_EQ(m68k_disassemble(kLongest, sizeof kLongest, 0x1000, text, sizeof text), 22);
    EXPECT_EQ(m68k_disassemble(nullptr, 0, 0x1000, text, sizeof text), 2);
    EXPECT_EQ(kM68kMaxInsnLength, 22);
}

TEST(M68kRobustness, TextIsCutToTheCallersBuffer)
{
    std::string full(128, '\0');
    m68k_disassemble(kLongest, sizeof kLongest, 0x1000, &full[0], full.size());
    full.resize(strlen(full.c_str()));
    for (size_t size = 1; size <= full.size() + 1; ++size) {
        std::unique_ptr<char[]> text(new char[size]);
        EXPECT_EQ(m68k_disassemble(kLongest, sizeof kLongest, 0x1000, text.get(), size), 22);
        EXPECT_EQ(std::string(text.get()), full.substr(0, size - 1));
    }
    // No buffer at all still answers the length.
    EXPECT_EQ(m68k_disassemble(kLongest, sizeof kLongest, 0x1000, nullptr, 0), 22);
}

// Checks one decode of exactly `n` heap bytes.
void CheckDecode(const uint8_t *src, size_t n, uint32_t address)
{
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[n ? n : 1]);
    memcpy(bytes.get(), src, n);
    char text[128];
    int len = m68k_disassemble(bytes.get(), n, address, text, sizeof text);
    ASSERT_GE(len, 2);
    ASSERT_LE(len, kM68kMaxInsnLength);
    ASSERT_EQ(len % 2, 0);
    ASSERT_LT(strlen(text), sizeof text);
    if (text[0])
        ASSERT_LE(static_cast<size_t>(len), n);
    else
        ASSERT_EQ(len, 2);
}

TEST(M68kRobustness, EveryFirstWordWithAnyExtension)
{
    std::mt19937 rng(68030);
    uint8_t buf[kM68kMaxInsnLength];
    for (unsigned w = 0; w < 0x10000; ++w) {
        for (int fill = 0; fill < 3; ++fill) {
            for (auto &b : buf)
                b = fill == 0 ? 0x00 : fill == 1 ? 0xff : static_cast<uint8_t>(rng());
            buf[0] = static_cast<uint8_t>(w >> 8);
            buf[1] = static_cast<uint8_t>(w);
            CheckDecode(buf, sizeof buf, 0xfffffff0u);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(M68kRobustness, RandomBytesOfRandomLength)
{
    std::mt19937 rng(4711);
    uint8_t buf[32];
    for (int i = 0; i < 100000; ++i) {
        size_t n = rng() % (sizeof buf + 1);
        for (auto &b : buf)
            b = static_cast<uint8_t>(rng());
        CheckDecode(buf, n, rng());
        if (HasFatalFailure())
            return;
    }
}

} // namespace
