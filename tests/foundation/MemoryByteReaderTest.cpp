// Reading bytes and 16- and 32-bit values from memory in both byte orders.
#include <gtest/gtest.h>

#include <initializer_list>

#include "foundation/MemoryByteReader.h"

namespace {

// The list must be no longer than the reader's size, since each byte is stored straight into data
// at the next index.
void Fill(MemoryByteReader &reader, std::initializer_list<uint8_t> bytes)
{
    int i = 0;
    for (uint8_t b : bytes)
        reader.data[i++] = b;
}

// By default the low byte comes first; each read moves position by its width, e.g. 0x11, 0x22
// reads as 0x2211.
TEST(MemoryByteReaderTest, ByteOrders)
{
    MemoryByteReader little(4);
    Fill(little, {0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(little.ReadU16(), 0x2211);
    EXPECT_EQ(little.ReadU16(), 0x4433);
    little.position = 0;
    EXPECT_EQ(little.ReadU32(), 0x44332211u);
    EXPECT_EQ(little.position, 4);

    MemoryByteReader big(4);
    big.bigEndian = 1;
    Fill(big, {0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(big.ReadU16(), 0x1122);
    EXPECT_EQ(big.ReadU16(), 0x3344);
    big.position = 0;
    EXPECT_EQ(big.ReadU32(), 0x11223344u);
    // With all four bytes consumed, a byte read returns the failure value 0xFF.
    EXPECT_EQ(big.ReadU8(), 0xFF);
}

TEST(MemoryByteReaderTest, ShortReadsFailInPlace)
{
    MemoryByteReader reader(3);
    Fill(reader, {0x01, 0x02, 0x03});
    // A read that does not fit returns all ones and leaves position unchanged, so narrower reads
    // can still get the bytes: ReadU32 fails at 0, then ReadU16 gives 0x0201 and moves to 2.
    EXPECT_EQ(reader.ReadU32(), 0xFFFFFFFFu);
    EXPECT_EQ(reader.position, 0);
    EXPECT_EQ(reader.ReadU16(), 0x0201);
    EXPECT_EQ(reader.ReadU16(), 0xFFFF); // one byte left
    EXPECT_EQ(reader.position, 2);
    EXPECT_EQ(reader.ReadU8(), 0x03);    // and it is still there
    EXPECT_EQ(reader.ReadU8(), 0xFF);
    EXPECT_EQ(reader.position, 3);

    // A position moved outside the buffer reads nothing.
    reader.position = -1;
    EXPECT_EQ(reader.ReadU8(), 0xFF);
    reader.position = 5;
    EXPECT_EQ(reader.ReadU8(), 0xFF);
}

TEST(MemoryByteReaderTest, EmptyReaders)
{
    // A default, negative or zero size all give null data and size 0, so every read fails at once.
    MemoryByteReader none;
    MemoryByteReader negative(-5);
    MemoryByteReader zero(0);
    for (MemoryByteReader *reader : {&none, &negative, &zero}) {
        EXPECT_EQ(reader->data, nullptr);
        EXPECT_EQ(reader->size, 0);
        EXPECT_EQ(reader->ReadU8(), 0xFF);
        EXPECT_EQ(reader->ReadU16(), 0xFFFF);
        EXPECT_EQ(reader->ReadU32(), 0xFFFFFFFFu);
        EXPECT_EQ(reader->position, 0);
    }
}

} // namespace
