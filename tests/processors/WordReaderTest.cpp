// The decoders' word reader: byte order, what remains, and no read past the
// bytes it was given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "processors/WordReader.h"

namespace {

// Six bytes hold one 32-bit word and then one 16-bit half, so one Read32 and one Read16 consume
// them exactly.
const uint8_t kBytes[] = {0x27, 0xBD, 0xFF, 0xE0, 0x01, 0x02};

TEST(WordReader, ReadsInEitherByteOrderAndAdvances)
{
    WordReader big(kBytes, sizeof kBytes, ByteOrder::Big);
    uint32_t w = 0;
    uint16_t h = 0;
    // Big-endian puts the first byte highest, so 27 BD FF E0 reads as 0x27BDFFE0; little-endian
    // reverses this to 0xE0FFBD27.
    EXPECT_TRUE(big.Read32(w));
    EXPECT_EQ(w, 0x27BDFFE0u);
    EXPECT_EQ(big.Remaining(), 2u);
    EXPECT_TRUE(big.Read16(h));
    EXPECT_EQ(h, 0x0102u);
    EXPECT_EQ(big.Position(), 6u);
    EXPECT_FALSE(big.ShortRead());

    WordReader little(kBytes, sizeof kBytes, ByteOrder::Little);
    EXPECT_TRUE(little.Read32(w));
    EXPECT_EQ(w, 0xE0FFBD27u);
    EXPECT_TRUE(little.Read16(h));
    EXPECT_EQ(h, 0x0201u);
}

TEST(WordReader, ShortReadsAnswerZeroAndStay)
{
    // An exact heap copy: a read past its end is caught by the sanitizer.
    for (size_t n = 0; n < 4; ++n) {
        // A zero-length case still allocates one byte, but the reader is told n, so it may not
        // touch that byte.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
        memcpy(exact.get(), kBytes, n);
        WordReader r(exact.get(), n, ByteOrder::Big);
        uint32_t w = 1;
        // With fewer than four bytes, Read32 fails, zeroes its output, keeps the position at 0 and
        // sets ShortRead; a following Read16 still succeeds when two bytes exist.
        EXPECT_FALSE(r.Read32(w)) << n;
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(r.Position(), 0u);
        EXPECT_TRUE(r.ShortRead());
        uint16_t h = 0;
        EXPECT_EQ(r.Read16(h), n >= 2) << n;
    }

    uint32_t w = 1;
    // A null pointer counts as no bytes, whatever length comes with it.
    EXPECT_FALSE(WordReader(nullptr, 4, ByteOrder::Big).Read32(w));
    EXPECT_EQ(WordReader(nullptr, 4, ByteOrder::Big).Remaining(), 0u);
    EXPECT_FALSE(WordReader::Word32(kBytes, 3, ByteOrder::Big, w));
    // Word32 reads a single word with no reader object; from kBytes+1 the bytes BD FF E0 01 give
    // 0xBDFFE001.
    EXPECT_TRUE(WordReader::Word32(kBytes + 1, 4, ByteOrder::Big, w));
    EXPECT_EQ(w, 0xBDFFE001u);
}

TEST(WordReader, PeekChecksTheOffsetWithoutWrapping)
{
    WordReader r(kBytes, sizeof kBytes, ByteOrder::Big);
    uint32_t w = 1;
    // Offset 2 reads FF E0 01 02; offset 3 would need a seventh byte. SIZE_MAX and SIZE_MAX-2 must
    // fail rather than let offset+4 wrap to a small value. Peeking never moves the position.
    EXPECT_TRUE(r.Peek32(2, w));
    EXPECT_EQ(w, 0xFFE00102u);
    EXPECT_FALSE(r.Peek32(3, w));
    EXPECT_EQ(w, 0u);
    EXPECT_FALSE(r.Peek32(SIZE_MAX, w));
    EXPECT_FALSE(r.Peek32(SIZE_MAX - 2, w));
    EXPECT_EQ(r.Position(), 0u);
}

}  // namespace
