// Tests of the byte stream and the memory decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "binfile/dwarf/ByteLoad.h"
#include "binfile/dwarf/ByteStream.h"

namespace {

int gFailures;
void CountFailure(ByteStream *) { gFailures++; }

// A temporary file holding the bytes, open for reading.
struct TempFile {
    FILE *file;
    explicit TempFile(const std::vector<uint8_t> &bytes)
    {
        file = tmpfile();
        fwrite(bytes.data(), 1, bytes.size(), file);
        fflush(file);
        rewind(file);
    }
    ~TempFile() { fclose(file); }
};

struct StreamTest : ::testing::Test {
    void SetUp() override { gFailures = 0; }
};

TEST_F(StreamTest, RangeLimitsAndFailedReadsKeepThePosition)
{
    TempFile f({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17});
    ByteStream *s = ByteStream::Create(f.file, 2, 4, CountFailure);
    EXPECT_EQ(s->ReadU8(), 0x12u);
    s->Seek(3);
    EXPECT_EQ(s->ReadU8(), 0x15u);   // the last byte of the range
    EXPECT_EQ(gFailures, 0);
    EXPECT_EQ(s->ReadU8(), 0u);      // one past it
    EXPECT_EQ(gFailures, 1);
    EXPECT_EQ(s->Tell(), 4u);
    s->Seek(2);
    EXPECT_EQ(s->ReadU32(), 0u);     // straddles the end
    EXPECT_EQ(s->Tell(), 2u);
    s->Seek(1000);                   // accepted; the next read fails
    EXPECT_EQ(s->ReadU16(), 0u);
    EXPECT_EQ(gFailures, 3);
    ByteStream::Free(s);

    ByteStream *empty = ByteStream::Create(f.file, 0, 0, CountFailure);
    EXPECT_EQ(empty->ReadU8(), 0u);
    EXPECT_EQ(gFailures, 4);
    ByteStream::Free(empty);
    ByteStream::Free(nullptr);
}

TEST_F(StreamTest, RangesPastTheFileAndNearTheTopOfTheOffsetSpace)
{
    TempFile f({1, 2, 3, 4});
    ByteStream *past = ByteStream::Create(f.file, 2, 100, CountFailure);
    EXPECT_EQ(past->ReadU32(), 0u);   // cut short by the file
    EXPECT_EQ(gFailures, 1);
    EXPECT_FALSE(past->CheckRange(0, 100));
    EXPECT_EQ(past->Position(), 4u);  // where a byte-by-byte read would stop
    EXPECT_TRUE(past->CheckRange(0, 2));
    EXPECT_FALSE(past->CheckRange(UINT64_MAX, 2));
    ByteStream::Free(past);

    ByteStream *top = ByteStream::Create(f.file, UINT64_MAX - 3, UINT64_MAX, CountFailure);
    top->Seek(2);
    EXPECT_EQ(top->ReadU64(), 0u);
    EXPECT_FALSE(top->Fill(UINT64_MAX - 1, 8));
    ByteStream::Free(top);
    EXPECT_EQ(gFailures, 5);
}

// A stream over bytes in memory stands for the file range it is given: its
// positions are those of the file, and bytes the memory does not hold (the
// range runs past them, as a section past the end of its file) fail like a
// short read.
TEST_F(StreamTest, OverBytesInMemory)
{
    const std::vector<uint8_t> bytes = {0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};
    ByteStream *s = ByteStream::CreateOverBytes(bytes.data(), bytes.size() - 2, 0x100, 6, CountFailure);
    s->SetByteOrder(true);
    EXPECT_EQ(s->ReadU32(), 0x12345678u);
    EXPECT_EQ(s->Position(), 0x104u);
    EXPECT_EQ(s->ReadU8(), 0u);       // inside the range, not in memory
    EXPECT_EQ(gFailures, 1);
    EXPECT_EQ(s->Tell(), 4u);
    EXPECT_FALSE(s->CheckRange(0, 6));
    s->Seek(1);
    EXPECT_EQ(s->ReadU16(), 0x3456u);
    s->Seek(8);                       // past the range
    EXPECT_EQ(s->ReadU8(), 0u);
    EXPECT_EQ(gFailures, 3);
    ByteStream::Free(s);              // the bytes stay the caller's
    EXPECT_EQ(bytes[0], 0x78);
}

TEST_F(StreamTest, ValuesInBothByteOrders)
{
    TempFile f({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF, 0xFF, 0xFF, 0xFF});
    ByteStream *s = ByteStream::Create(f.file, 0, 12, CountFailure);
    EXPECT_EQ(s->ReadU16(), 0x0102u);   // big-endian until told otherwise
    s->SetByteOrder(true);
    EXPECT_EQ(s->ReadU16(), 0x0403u);
    s->Seek(0);
    EXPECT_EQ(s->ReadU64(), 0x0807060504030201u);
    EXPECT_EQ(s->ReadU32(), 0xFFFFFFFFu);
    s->SetByteOrder(false);
    s->Seek(0);
    EXPECT_EQ(s->ReadU32(), 0x01020304u);
    s->Seek(0);
    EXPECT_EQ(s->ReadU64(), 0x0102030405060708u);
    EXPECT_EQ(gFailures, 0);
    ByteStream::Free(s);
}

TEST_F(StreamTest, Leb128InStreamAndMemory)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint64_t unsignedValue;
        int64_t signedValue;
    };
    const Case cases[] = {
        {{0x02}, 2, 2},
        {{0x7F}, 0x7F, -1},
        {{0x80, 0x01}, 0x80, 0x80},
        {{0xE5, 0x8E, 0x26}, 624485, 624485},
        {{0xC0, 0xBB, 0x78}, 0x1E1DC0, -123456},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x07}, 0x7FFFFFFF, 0x7FFFFFFF},
        // Bits past the 32nd fold back into a sign-extended 32-bit word.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, UINT64_MAX, -1},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0x8, 0x8},
    };
    for (const Case &c : cases) {
        TempFile f(c.bytes);
        ByteStream *s = ByteStream::Create(f.file, 0, c.bytes.size(), CountFailure);
        EXPECT_EQ(s->ReadULEB128(), c.unsignedValue);
        EXPECT_EQ(s->Tell(), c.bytes.size());
        s->Seek(0);
        EXPECT_EQ(s->ReadSLEB128(), c.signedValue);
        ByteStream::Free(s);

        const uint8_t *p = c.bytes.data(), *end = p + c.bytes.size();
        uint64_t count = 0;
        EXPECT_EQ(DecodeULEB128(p, end, count), c.unsignedValue);
        p = c.bytes.data();
        EXPECT_EQ(DecodeSLEB128(p, end, count), c.signedValue);
        EXPECT_EQ(count, 2 * c.bytes.size());
    }
    EXPECT_EQ(gFailures, 0);

    // A number cut short: the stream reports it, memory stops at the end.
    std::vector<uint8_t> cut = {0x80, 0x80};
    TempFile f(cut);
    ByteStream *s = ByteStream::Create(f.file, 0, 2, CountFailure);
    s->ReadULEB128();
    EXPECT_EQ(gFailures, 1);
    ByteStream::Free(s);
    const uint8_t *p = cut.data();
    uint64_t count = 0;
    DecodeULEB128(p, cut.data() + 2, count);
    EXPECT_EQ(p, cut.data() + 2);
    EXPECT_EQ(count, 2u);
}

TEST_F(StreamTest, StringsBlocksAndTwoStreamsOverOneFile)
{
    std::string text = "abcdefgh";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    bytes.push_back('z');
    bytes.push_back(0);
    TempFile f(bytes);
    ByteStream *s = ByteStream::Create(f.file, 0, bytes.size(), CountFailure);
    char buf[5];
    EXPECT_EQ(s->ReadString(buf, sizeof buf), 4u);   // cut to capacity - 1
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(s->ReadU8(), (uint64_t)'e');           // the rest is read next
    EXPECT_EQ(s->ReadString(buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "fgh");
    EXPECT_EQ(s->ReadString(buf, sizeof buf), 1u);
    EXPECT_EQ(s->ReadString(buf, sizeof buf), 0u);   // at the end: fails, empty
    EXPECT_EQ(gFailures, 1);

    ByteStream *a = ByteStream::Create(f.file, 0, 4, CountFailure);
    ByteStream *b = ByteStream::Create(f.file, 4, 4, CountFailure);
    std::string seen;
    for (int i = 0; i < 4; i++) {
        seen += (char)a->ReadU8();
        seen += (char)b->ReadU8();
    }
    EXPECT_EQ(seen, "aebfcgdh");
    uint8_t block[3];
    b->Seek(1);
    b->ReadBlock(block, 3);
    EXPECT_EQ(std::string((char *)block, 3), "fgh");
    ByteStream::Free(a);
    ByteStream::Free(b);
    ByteStream::Free(s);
}

TEST_F(StreamTest, SequentialReadsAcrossWindows)
{
    std::vector<uint8_t> bytes(3 * ByteStream::kWindowSize + 5);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = (uint8_t)(i * 7);
    TempFile f(bytes);
    ByteStream *s = ByteStream::Create(f.file, 1, bytes.size() - 1, CountFailure);
    s->SetByteOrder(true);
    bool same = true;
    for (size_t i = 1; i + 2 <= bytes.size(); i += 2)
        same &= s->ReadU16() == (uint64_t)(bytes[i] | bytes[i + 1] << 8);
    EXPECT_TRUE(same);
    EXPECT_EQ(gFailures, 0);
    ByteStream::Free(s);
}

// A block read copies whole windows at a time and gives what byte-by-byte
// reads give: the bytes across window refills, then at the end of the
// range a 0 and a failure for each byte it could not read, the position
// standing at the end.
TEST_F(StreamTest, BlocksAcrossWindowsAndPastTheEnd)
{
    std::vector<uint8_t> bytes(3 * ByteStream::kWindowSize + 5);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = (uint8_t)(i * 13 + 1);
    TempFile f(bytes);
    const uint64_t size = bytes.size() - 1;
    ByteStream *s = ByteStream::Create(f.file, 1, size, CountFailure);
    s->ReadU8(); // part of the first window is in memory
    std::vector<uint8_t> block(2 * ByteStream::kWindowSize + 3);
    s->ReadBlock(block.data(), block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), bytes.begin() + 2));
    EXPECT_EQ(s->Tell(), 1 + block.size());
    EXPECT_EQ(gFailures, 0);

    const uint64_t left = size - s->Tell();
    std::vector<uint8_t> tail(left + 3, 0xEE);
    s->ReadBlock(tail.data(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + left, bytes.end() - left));
    EXPECT_EQ(tail[left], 0);
    EXPECT_EQ(tail[left + 2], 0);
    EXPECT_EQ(gFailures, 3);
    EXPECT_EQ(s->Tell(), size);
    ByteStream::Free(s);
}

TEST(ByteLoad, LoadsInBothOrders)
{
    const uint8_t b[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(LoadU16(true, b), 0x0201u);
    EXPECT_EQ(LoadU16(false, b), 0x0102u);
    EXPECT_EQ(LoadU32(true, b), 0x04030201u);
    EXPECT_EQ(LoadU32(false, b), 0x01020304u);
    EXPECT_EQ(LoadU64(true, b), 0x0807060504030201u);
    EXPECT_EQ(LoadU64(false, b), 0x0102030405060708u);
}

} // namespace

TEST(ByteCursor, FixedSizeNumbersAndTheEndOfTheBlock)
{
    const uint8_t bytes[] = {0x12, 0x34, 0xFF, 0xFE, 0x80};
    ByteCursor big(bytes, sizeof bytes, false);
    EXPECT_EQ(big.Unsigned(2), 0x1234u);
    EXPECT_EQ(big.Signed(2), -2);
    EXPECT_EQ(big.Signed(1), -128);
    EXPECT_TRUE(big.ok && big.AtEnd());
    EXPECT_EQ(big.Byte(), 0u);
    EXPECT_FALSE(big.ok);

    // A number longer than what is left fails without moving, and every
    // later read fails too.
    ByteCursor little(bytes, sizeof bytes);
    EXPECT_EQ(little.Unsigned(4), 0xFEFF3412u);
    EXPECT_EQ(little.Unsigned(2), 0u);
    EXPECT_FALSE(little.ok);
    EXPECT_EQ(little.Pos(), 4u);
    EXPECT_EQ(little.Byte(), 0u);
    EXPECT_EQ(little.Pos(), 4u);

    ByteCursor sizes(bytes, sizeof bytes);
    EXPECT_EQ(sizes.Unsigned(9), 0u);
    EXPECT_FALSE(sizes.ok);

    ByteCursor jump(bytes, sizeof bytes);
    jump.Jump(100);
    EXPECT_TRUE(jump.AtEnd());
    EXPECT_EQ(jump.Remaining(), 0u);
}

TEST(ByteCursor, Leb128Forms)
{
    // 2^35 needs six bytes: the 64-bit reading keeps it, the byte stream's
    // reading folds it into 32 bits.
    const uint8_t wide[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    ByteCursor full(wide, sizeof wide);
    EXPECT_EQ(full.ULEB(), uint64_t(1) << 35);
    EXPECT_TRUE(full.ok);
    ByteCursor stream(wide, sizeof wide);
    uint64_t count = 0;
    const uint8_t *at = wide;
    EXPECT_EQ(stream.StreamULEB(), DecodeULEB128(at, wide + sizeof wide, count));
    EXPECT_EQ(stream.Pos(), 6u);

    const uint8_t negative[] = {0x7F, 0x80, 0x7F};
    ByteCursor s(negative, sizeof negative);
    EXPECT_EQ(s.SLEB(), -1);
    EXPECT_EQ(s.SLEB(), -128);
    EXPECT_TRUE(s.ok && s.AtEnd());

    // Cut short by the end: the 64-bit readings fail, the stream reading
    // ends there; only a number that starts at the end fails.
    const uint8_t cut[] = {0x81, 0x81};
    ByteCursor u(cut, sizeof cut);
    EXPECT_EQ(u.ULEB(), 0u);
    EXPECT_FALSE(u.ok);
    ByteCursor sl(cut, sizeof cut);
    EXPECT_EQ(sl.SLEB(), 0);
    EXPECT_FALSE(sl.ok);
    ByteCursor st(cut, sizeof cut);
    EXPECT_EQ(st.StreamULEB(), 0x81u);
    EXPECT_TRUE(st.ok);
    EXPECT_EQ(st.StreamULEB(), 0u);
    EXPECT_FALSE(st.ok);

    // Bits past the 64th are dropped, however long the number runs.
    std::vector<uint8_t> longest(40, 0xFF);
    longest.back() = 0x01;
    ByteCursor l(longest.data(), longest.size());
    EXPECT_EQ(l.ULEB(), ~uint64_t(0));
    EXPECT_TRUE(l.ok && l.AtEnd());
}

TEST(ByteCursor, StringsEndAtTheirNul)
{
    const uint8_t bytes[] = {'a', 'b', 0, 0, 'c'};
    ByteCursor in(bytes, sizeof bytes);
    const char *text = nullptr;
    size_t length = 99;
    ASSERT_TRUE(in.String(text, length));
    EXPECT_EQ(std::string(text, length), "ab");
    ASSERT_TRUE(in.String(text, length));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(in.String(text, length)); // "c" has no NUL before the end
    EXPECT_FALSE(in.ok);
    EXPECT_TRUE(in.AtEnd());
}
