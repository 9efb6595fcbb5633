// Reading files in both byte orders, zeros past the end, strings, opening,
// and finding sections by offset and address.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "binfile/BinaryFile.h"

namespace {

// A temporary file holding `bytes`, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string &bytes)
    {
        char name[] = "/tmp/zav-binfile-XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                path_.clear();
            close(fd);
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const char *Path() const { return path_.c_str(); }

private:
    std::string path_;
};

TEST(BinaryFile, ReadsBothByteOrdersAndZerosPastTheEnd)
{
    TempFile f(std::string("\x12\x34\x56\x78\x9a\xbc\xde\xf0\x12\x34", 10));
    BinaryFile little(f.Path());
    ASSERT_TRUE(little.Open());
    EXPECT_EQ(little.fileSize, 10u);
    EXPECT_EQ(little.ReadU32(), 0x78563412u);
    EXPECT_EQ(little.ReadU32(), 0xF0DEBC9Au);
    EXPECT_EQ(little.ReadU32(), 0x3412u); // two bytes left
    EXPECT_EQ(little.ReadU32(), 0u);
    EXPECT_EQ(little.ReadByte(), 0);

    BinaryFile big(f.Path());
    ASSERT_TRUE(big.Open());
    big.SetBigEndian(1);
    EXPECT_EQ(big.ReadU16(), 0x1234u);
    EXPECT_EQ(big.ReadU64(), 0x56789ABCDEF01234ull);
    EXPECT_EQ(big.ReadU16(), 0u);
    ASSERT_TRUE(big.Seek(6));
    EXPECT_EQ(big.Tell(), 6u);
    EXPECT_EQ(big.ReadU32(), 0xDEF01234u);
    ASSERT_TRUE(big.Seek(9));
    EXPECT_EQ(big.ReadU32(), 0x34000000u); // missing low bytes are 0
}

// Reads are served from a window of the file: every read, wherever it
// starts and ends against the window's edges, gives the file's bytes.
TEST(BinaryFile, ReadsAcrossTheReadWindowGiveTheFileBytes)
{
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    bytes[65534] = 'h';
    bytes[65535] = 'i';
    bytes[65536] = 0; // a string across the first window's end
    TempFile f(bytes);
    BinaryFile file(f.Path());
    ASSERT_TRUE(file.Open());
    auto expect = [&](uint32_t at, uint32_t n) {
        std::string got(n, '\0');
        ASSERT_TRUE(file.Seek(at));
        const uint32_t want = at >= bytes.size() ? 0 : std::min<uint32_t>(n, static_cast<uint32_t>(bytes.size() - at));
        EXPECT_EQ(file.Read(&got[0], n), want) << at << " " << n;
        EXPECT_EQ(got.substr(0, want), bytes.substr(std::min<size_t>(at, bytes.size()), want)) << at << " " << n;
        EXPECT_EQ(file.Tell(), at + want);
    };
    const uint32_t cases[][2] = {
        {0, 15},          {65530, 15},  {10, 15},     {65536, 4},  {131070, 8}, // back and forth over edges
        {100, 140000},    {199990, 20}, {200000, 4},  {250000, 4}, {5, 65536},  // long reads, the end, past it
        {0xFFFFFFF0u, 8},
    };
    for (const auto &c : cases)
        expect(c[0], c[1]);
    file.Seek(65534);
    char text[8];
    EXPECT_EQ(file.ReadString(text, sizeof text), 2u);
    EXPECT_STREQ(text, "hi");
    EXPECT_EQ(file.Tell(), 65537u);
    ASSERT_TRUE(file.Seek(199999));
    EXPECT_EQ(file.ReadU16(), static_cast<uint8_t>(bytes[199999])); // the missing byte is 0
}

TEST(BinaryFile, ReadString)
{
    TempFile f(std::string("ABCDEF", 6));
    BinaryFile file(f.Path());
    ASSERT_TRUE(file.Open());
    char buf[8];
    EXPECT_EQ(file.ReadString(buf, 4), 3u);
    EXPECT_STREQ(buf, "ABC");
    EXPECT_EQ(file.ReadString(buf, 8), 3u); // stops at the end of the file
    EXPECT_STREQ(buf, "DEF");
    EXPECT_EQ(file.ReadString(buf, 8), 0u);
    EXPECT_STREQ(buf, "");

    TempFile g(std::string("AB\0CD", 5));
    BinaryFile h(g.Path());
    ASSERT_TRUE(h.Open());
    EXPECT_EQ(h.ReadString(buf, 8), 2u);
    EXPECT_STREQ(buf, "AB");
    EXPECT_EQ(h.Tell(), 3u); // after the NUL
    EXPECT_EQ(h.ReadString(buf, 1), 0u);
    EXPECT_STREQ(buf, "");
}

TEST(BinaryFile, OpenAndClose)
{
    BinaryFile missing("/nonexistent/zav/file");
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(missing.openFlag, 0);
    EXPECT_EQ(missing.ReadU32(), 0u); // reads without a file give zeros
    char buf[4] = "xyz";
    EXPECT_EQ(missing.Read(buf, 4), 0u);
    EXPECT_EQ(missing.ReadString(buf, 4), 0u);

    TempFile f("abcd");
    BinaryFile file(f.Path());
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.ReadByte(), 'a');
    EXPECT_TRUE(file.Open()); // already open: not reopened, position kept
    EXPECT_EQ(file.ReadByte(), 'b');
    file.Close();
    EXPECT_EQ(file.openFlag, 1); // Close keeps the flag
    EXPECT_FALSE(file.IsOpen());
    EXPECT_STREQ(file.GetCpuName(), "unknown_cpu");
    EXPECT_STREQ(file.GetModelName(), "unknown_model");
    EXPECT_STREQ(file.GetFormatName(), "");

    // The bytes held after a read are the file's as it is when opened
    // again, not those of the first opening.
    {
        std::FILE *out = std::fopen(f.Path(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("wxyz!", out);
        std::fclose(out);
    }
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.fileSize, 5u);
    ASSERT_TRUE(file.Seek(3));
    EXPECT_EQ(file.ReadByte(), 'z');
    EXPECT_EQ(file.ReadByte(), '!');
    EXPECT_EQ(file.ReadByte(), 0) << "past the end";
}

Section *MakeSection(BinaryFile *owner, uint32_t offset, uint32_t size, uint64_t start, uint32_t flags)
{
    Section *s = new Section(owner, offset, size);
    s->start = Address(start);
    s->flags = flags;
    return s;
}

TEST(BinaryFile, FindSectionsThroughTheMapThenTheSections)
{
    BinaryFile file("");
    // An info-only region is found by offset but never by address.
    file.fileMap.AddSection(MakeSection(&file, 0, 0x100, 0x1000, kSectInfo));
    file.fileMap.AddSection(MakeSection(&file, 0x100, 0x100, 0x2000, kSectRead | kSectExecute));
    Section *a = MakeSection(&file, 0x0, 0x200, 0x1000, 0);
    Section *b = MakeSection(&file, 0x80, 0x80, 0x1080, kSectInfo);
    file.AddSection(a);
    file.AddSection(b);
    file.SortSections();

    EXPECT_EQ(file.FindSectionByAddress(Address(0x2010)), file.fileMap.At(1));
    // Not mapped in the map: the sections, from the last to the first.
    EXPECT_EQ(file.FindSectionByAddress(Address(0x1000)), a);
    EXPECT_EQ(file.FindSectionByAddress(Address(0x1090)), b);
    EXPECT_EQ(file.FindSectionByAddress(Address(0x1100)), a);
    EXPECT_EQ(file.FindSectionByAddress(Address(0x11FF)), a);
    EXPECT_EQ(file.FindSectionByAddress(Address(0x1200)), nullptr);
    EXPECT_EQ(file.FindSectionByAddress(Address(0x0FFF)), nullptr);

    EXPECT_EQ(file.FindSectionByOffset(0x10), file.fileMap.At(0));
    EXPECT_EQ(file.FindSectionByOffset(0x1FF), file.fileMap.At(1));
    EXPECT_EQ(file.FindSectionByOffset(0x200), nullptr);

    // A section moved after it was placed is found once the file is told.
    b->start = Address(0x5000);
    file.SectionsChanged();
    EXPECT_EQ(file.FindSectionByAddress(Address(0x5010)), b);
    EXPECT_EQ(file.FindSectionByAddress(Address(0x1090)), a);
}

// Sections in start order, compared with the plain backwards walk over many
// random layouts (overlapping ones included).
TEST(BinaryFile, FindSectionByAddressMatchesTheBackwardsWalk)
{
    srand(7);
    for (int round = 0; round < 50; ++round) {
        BinaryFile file("");
        int n = 1 + rand() % 20;
        for (int i = 0; i < n; ++i)
            file.AddSection(MakeSection(&file, 0, rand() % 0x300, 0x1000 + rand() % 0x1000, 0));
        if (round % 5 != 0)
            file.SortSections(); // every fifth round stays unsorted
        for (uint64_t a = 0xF00; a < 0x2400; a += 7) {
            Section *expected = nullptr;
            for (int i = file.SectionCount() - 1; i >= 0 && !expected; --i)
                if (file.SectionAt(i)->ContainsAddress(Address(a)))
                    expected = file.SectionAt(i);
            ASSERT_EQ(file.FindSectionByAddress(Address(a)), expected) << round << " " << a;
        }
    }
}

TEST(BinaryFile, CoveredBytesOverExecutableSections)
{
    BinaryFile file("");
    Section *code = MakeSection(&file, 0, 0x100, 0x1000, kSectExecute);
    Section *data = MakeSection(&file, 0x100, 0x100, 0x2000, kSectRead);
    file.AddSection(code);
    file.AddSection(data);
    code->SetCodeMapByte(0, 0x85);
    code->SetCodeMapByte(2, 3);
    data->SetCodeMapByte(0x100, 4);
    EXPECT_EQ(file.CoveredBytes(), 8u);
}

// Patched bytes are laid over every read; a later patch of a byte wins;
// bytes past the end are not patched; however often the same bytes are
// patched (a hostile object's relocations), the overlay keeps one entry per
// byte of the file.
TEST(BinaryFile, PatchedBytesOverlay)
{
    TempFile f(std::string(64, '\0'));
    BinaryFile file(f.Path());
    ASSERT_TRUE(file.Open());
    const uint8_t first[4] = {1, 2, 3, 4}, second[2] = {9, 8};
    file.PatchBytes(10, first, 4);
    file.PatchBytes(12, second, 2);
    file.PatchBytes(62, first, 4); // two bytes past the end are dropped
    ASSERT_TRUE(file.Seek(9));
    uint8_t got[6] = {};
    EXPECT_EQ(file.Read(got, 6), 6u);
    const uint8_t want[6] = {0, 1, 2, 9, 8, 0};
    EXPECT_EQ(std::memcmp(got, want, 6), 0);
    ASSERT_TRUE(file.Seek(62));
    EXPECT_EQ(file.ReadU16(), 0x0201u);
    for (int round = 0; round < 20000; ++round)
        file.PatchBytes(static_cast<uint32_t>(round % 61), first, 4);
    EXPECT_LE(file.PatchedByteCount(), 64u);
    ASSERT_TRUE(file.Seek(60));
    EXPECT_EQ(file.ReadByte(), 1); // the last patch of byte 60 began there
}

// The held bytes are those a read gives: none before the file is held
// whole (its first fill is a window), none past what it holds, none where a
// patch lies over them, since reads would show the patch.
TEST(BinaryFile, HeldBytesAreWhatAReadGives)
{
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 + 5);
    TempFile f(bytes);
    BinaryFile file(f.Path());
    EXPECT_EQ(file.HeldBytes(0, 4), nullptr) << "not open";
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.ReadByte(), static_cast<uint8_t>(bytes[0]));
    EXPECT_EQ(file.HeldBytes(0, 4), nullptr) << "only a window is held";
    ASSERT_TRUE(file.Seek(90000));
    EXPECT_EQ(file.ReadByte(), static_cast<uint8_t>(bytes[90000])); // past the window: the file is read whole
    const uint8_t *held = file.HeldBytes(70000, 30000);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::memcmp(held, bytes.data() + 70000, 30000), 0);
    EXPECT_EQ(file.HeldBytes(70000, 30001), nullptr);
    EXPECT_EQ(file.HeldBytes(100001, 0), nullptr);
    EXPECT_EQ(file.HeldBytes(0xFFFFFFF0u, 0x20), nullptr);

    const uint8_t patch[2] = {0xAA, 0xBB};
    file.PatchBytes(500, patch, 2);
    EXPECT_EQ(file.HeldBytes(400, 101), nullptr) << "the patch's first byte is the last asked";
    EXPECT_EQ(file.HeldBytes(501, 10), nullptr);
    EXPECT_NE(file.HeldBytes(400, 100), nullptr);
    EXPECT_NE(file.HeldBytes(502, 100), nullptr);
    file.Close();
    EXPECT_EQ(file.HeldBytes(502, 100), nullptr);
}

TEST(BinaryFile, FormatHexDigits)
{
    char buf[17];
    EXPECT_STREQ(FormatHexDigits(0x123456789ABCDEFull, buf, true), "0123456789ABCDEF");
    EXPECT_STREQ(FormatHexDigits(0x123456789ABCDEFull, buf, false), "89ABCDEF");
    EXPECT_STREQ(FormatHexDigits(0xab, buf, false), "000000AB");
}

} // namespace
