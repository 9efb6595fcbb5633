// Truncated and corrupted variants of the PE fixtures, made here from the
// valid files: each loads (detection, sections, libraries, file map)
// without a crash, a sanitizer report or a runaway loop.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "PeTestSupport.h"
#include "binfile/PECoffFile.h"

namespace {

// Writes the two bytes of v in host byte order, and drops the write when it would run past the end
// of the buffer, so a corruption aimed at a short fixture leaves it unchanged instead of faulting.
void Put16(std::vector<uint8_t> &b, uint32_t at, uint16_t v)
{
    if (at + 2 <= b.size())
        memcpy(&b[at], &v, 2);
}
void Put32(std::vector<uint8_t> &b, uint32_t at, uint32_t v)
{
    if (at + 4 <= b.size())
        memcpy(&b[at], &v, 4);
}

// Offsets in testdll32.dll and hello32.exe (PE32, PE header at 0x80).
enum : uint32_t {
    // Offsets follow from the PE header at 0x80: the 4-byte signature puts the COFF header at
    // 0x84, so the section count is at 0x84+2 = 0x86, the symbol pointer at 0x84+8 = 0x8C, the
    // symbol count at 0x84+12 = 0x90 and the optional header size at 0x84+16 = 0x94; the optional
    // header starts at 0x98.
    kLfanew = 0x3C,
    kSectionCount = 0x86,
    kSymbolOffset = 0x8C,
    kSymbolCount = 0x90,
    kOptionalSize = 0x94,
    // ImageBase is 28 bytes into the optional header (0x98+0x1C), and NumberOfRvaAndSizes is 92
    // bytes in (0x98+0x5C = 0xF4), just before the directories.
    kImageBase = 0xB4,
    kRvaCount = 0xF4,
    kDirectories = 0xF8, // 8 bytes per directory
    // Sixteen directories of 8 bytes after 0xF8 end at 0x178, where the section table begins.
    kSections = 0x178,   // 40 bytes per section header
    kDllExportDir = 0xA00,
    kExeImportDir = 0x7A00,
};

// For example, Dir(6) = 0xF8+48 = 0x128 is the debug directory entry and Sect(3) = 0x178+120 =
// 0x1F0.
uint32_t Dir(int index) { return kDirectories + 8 * index; }
uint32_t Sect(int index) { return kSections + 40 * index; }

// Loads a variant; the reader must stay within its bounds whatever it finds.
void LoadVariant(const char *name, const std::vector<uint8_t> &bytes)
{
    // Every failure reported while this scope is alive, including those inside LoadFile, names the
    // variant.
    SCOPED_TRACE(name);
    // Each variant reuses the same temporary file and overwrites the previous one.
    auto file = LoadFile(WriteTemp("pe-variant", bytes));
    // A null result means the variant was rejected, which is acceptable; only a crash, sanitizer
    // report or hang counts as a failure.
    if (file)
        MapText(*file); // walk every region
}

} // namespace

TEST(PeHostileInput, TruncatedFiles)
{
    for (const char *fixture : {"testdll32.dll", "hello32.exe", "hello64.exe", "hello32.obj"}) {
        std::vector<uint8_t> valid = ReadBytes(PeFixture(fixture));
        ASSERT_FALSE(valid.empty());
        // The lengths stop just inside or at the header boundaries traced above (e_lfanew at 0x3C,
        // signature at 0x80, COFF at 0x84, optional header at 0x98, directories at 0xF8, sections
        // at 0x178) and near known table offsets.
        for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(0x3C), size_t(0x40), size_t(0x80), size_t(0x83),
                              size_t(0x84), size_t(0x90), size_t(0x98), size_t(0xF8), size_t(0x178), size_t(0x1A0),
                              size_t(0x400), size_t(0xA10), size_t(0xA40), size_t(0xC00), size_t(0x1004),
                              size_t(0x7A10), size_t(0x7B40), size_t(0x8210), valid.size() / 2, valid.size() - 1}) {
            // Skips lengths longer than a small fixture, such as the object file.
            if (length > valid.size())
                continue;
            std::string name = std::string(fixture) + " cut at " + std::to_string(length);
            LoadVariant(name.c_str(), std::vector<uint8_t>(valid.begin(), valid.begin() + long(length)));
        }
    }
}

// Each row: a fixture and the change that makes it hostile.
TEST(PeHostileInput, CorruptedFields)
{
    // The corruption is a plain function pointer, so each row's lambda must capture nothing.
    struct Case {
        const char *name;
        const char *fixture;
        void (*corrupt)(std::vector<uint8_t> &);
    } cases[] = {
        {"e_lfanew at the top", "testdll32.dll", [](auto &b) { Put32(b, kLfanew, 0xFFFFFFFF); }},
        {"e_lfanew at the last bytes", "testdll32.dll", [](auto &b) { Put32(b, kLfanew, uint32_t(b.size() - 2)); }},
        {"65535 sections", "testdll32.dll", [](auto &b) { Put16(b, kSectionCount, 0xFFFF); }},
        {"huge optional header", "testdll32.dll", [](auto &b) { Put16(b, kOptionalSize, 0xFFFF); }},
        {"no optional header", "testdll32.dll", [](auto &b) { Put16(b, kOptionalSize, 0); }},
        {"2^32-1 directories", "testdll32.dll", [](auto &b) { Put32(b, kRvaCount, 0xFFFFFFFF); }},
        {"symbols at the top", "testdll32.dll",
         [](auto &b) { Put32(b, kSymbolOffset, 0xFFFFFFF0), Put32(b, kSymbolCount, 0xFFFFFFFF); }},
        {"2^32-1 symbols", "testdll32.dll", [](auto &b) { Put32(b, kSymbolCount, 0xFFFFFFFF); }},
        {"aux count runs past the table", "testdll32.dll", [](auto &b) { b[0x1000 + 17] = 0xFF; }},
        {"huge export counts", "testdll32.dll",
         [](auto &b) { Put32(b, kDllExportDir + 20, 0xFFFFFFFF), Put32(b, kDllExportDir + 24, 0xFFFFFFFF); }},
        {"huge export directory", "testdll32.dll", [](auto &b) { Put32(b, Dir(0) + 4, 0xFFFFFFFF); }},
        {"export tables at rva 0", "testdll32.dll",
         [](auto &b) { Put32(b, kDllExportDir + 28, 0), Put32(b, kDllExportDir + 32, 0), Put32(b, kDllExportDir + 36, 0); }},
        {"export names outside the image", "testdll32.dll", [](auto &b) { Put32(b, 0xA34, 0x7FFFFFFF); }},
        {"section at the top of the file", "testdll32.dll",
         [](auto &b) { Put32(b, Sect(3) + 20, 0xFFFFFFF0), Put32(b, Sect(3) + 16, 0xFFFFFFFF); }},
        {"section of 4 GB", "testdll32.dll",
         [](auto &b) { Put32(b, Sect(3) + 8, 0xFFFFFFFF), Put32(b, Sect(4) + 8, 0xFFFFFFFF); }},
        {"long name past the string table", "testdll32.dll", [](auto &b) { memcpy(&b[Sect(0)], "/9999999", 8); }},
        {"long name at 2^32-1", "testdll32.dll", [](auto &b) { memcpy(&b[Sect(0)], "/0xfffff", 8); }},
        {"image base at the top", "testdll32.dll", [](auto &b) { Put32(b, kImageBase, 0xFFFFF000); }},
        {"debug directory of 4 GB", "testdll32.dll",
         [](auto &b) { Put32(b, Dir(6), 0x4000), Put32(b, Dir(6) + 4, 0xFFFFFFFF); }},
        {"every directory of 4 GB", "testdll32.dll",
         [](auto &b) {
             // Points all sixteen directories at RVA 0x1000 with the largest size, so every table
             // walker faces an oversized table at once.
             for (int i = 0; i < 16; ++i)
                 Put32(b, Dir(i), 0x1000), Put32(b, Dir(i) + 4, 0xFFFFFFFF);
         }},
        {"import directory of 4 GB", "hello32.exe", [](auto &b) { Put32(b, Dir(1) + 4, 0xFFFFFFFF); }},
        {"import descriptors in the code", "hello32.exe", [](auto &b) { Put32(b, Dir(1), 0x1000); }},
        {"lookup table in the code", "hello32.exe",
         [](auto &b) { Put32(b, kExeImportDir, 0x1000), Put32(b, kExeImportDir + 20, 0x1000); }},
        {"lookup table on the descriptors", "hello32.exe",
         [](auto &b) { Put32(b, kExeImportDir, 0xB000), Put32(b, kExeImportDir + 16, 0xFFFFFF00); }},
        {"DLL name outside the image", "hello32.exe", [](auto &b) { Put32(b, kExeImportDir + 12, 0x7FFFFFF0); }},
        {"hint/name pairs past the file", "hello32.exe",
         [](auto &b) {
             // Overwrites 32 consecutive words, (0x7ABC-0x7A3C)/4, with the same value 0xB3FE.
             for (uint32_t at = 0x7A3C; at < 0x7ABC; at += 4)
                 Put32(b, at, 0xB3FE);
         }},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy of the fixture, so corruptions never accumulate
        // across rows.
        std::vector<uint8_t> bytes = ReadBytes(PeFixture(c.fixture));
        ASSERT_FALSE(bytes.empty());
        c.corrupt(bytes);
        LoadVariant(c.name, bytes);
    }
}

// Random bytes written over the headers and tables of each fixture.
TEST(PeHostileInput, RandomOverwrites)
{
    // A fixed seed, with mt19937's output sequence fixed by the standard, makes every run produce
    // the same 180 variants, so a failing round can be reproduced.
    std::mt19937 random(20240611);
    for (const char *fixture : {"testdll32.dll", "testdll64.dll", "hello32.exe"}) {
        const std::vector<uint8_t> valid = ReadBytes(PeFixture(fixture));
        ASSERT_GT(valid.size(), 0x1000u);
        for (int round = 0; round < 60; ++round) {
            std::vector<uint8_t> bytes = valid;
            // Between 1 and 12 bytes change per round.
            int writes = 1 + int(random() % 12);
            for (int i = 0; i < writes; ++i) {
                // Mostly the headers, sometimes anywhere.
                uint32_t at = (random() % 4) ? random() % 0x400 : random() % uint32_t(bytes.size());
                // One write in three stores 0xFF so that counts and sizes often become large.
                bytes[at] = (random() % 3) ? uint8_t(random()) : uint8_t(0xFF);
            }
            std::string name = std::string(fixture) + " round " + std::to_string(round);
            LoadVariant(name.c_str(), bytes);
        }
    }
}

// A debug directory with a CodeView "NB10" record names its program
// database; other records only get their region.
TEST(PeHostileInput, DebugDirectoryCodeView)
{
    for (const char *signature : {"NB10", "RSDS"}) {
        SCOPED_TRACE(signature);
        std::vector<uint8_t> bytes = ReadBytes(PeFixture("testdll32.dll"));
        ASSERT_GT(bytes.size(), 0x900u);
        // One entry in the free part of .rdata (rva 0x3020, file 0x820).
        Put32(bytes, Dir(6), 0x3020);
        Put32(bytes, Dir(6) + 4, 28);
        Put32(bytes, 0x820 + 12, 2);      // type CODEVIEW
        Put32(bytes, 0x820 + 16, 0x20);   // size of data
        Put32(bytes, 0x820 + 20, 0x3040); // address of raw data
        Put32(bytes, 0x820 + 24, 0x840);  // pointer to raw data
        // The file name is placed 16 bytes into the record, and the 9 copied bytes include its
        // terminating zero.
        memcpy(&bytes[0x840], signature, 4);
        memcpy(&bytes[0x850], "test.pdb", 9);
        auto file = LoadFile(WriteTemp("pe-debug", bytes));
        PECoffFile *pe = dynamic_cast<PECoffFile *>(file.get());
        ASSERT_TRUE(pe);
        std::string map = MapText(*pe);
        // The expected map shows the 0x1C-byte entry at 0x820, the 4-byte gap it leaves before
        // 0x840 (0x820+0x1C = 0x83C) as undefined, and the 0x20-byte record; each start is the
        // image base plus the RVA.
        EXPECT_NE(map.find("820 1c 11 6aa03020 Debug Table Index|pe-dump -d\n"
                           "83c 4 1 6aa0303c  (undefined)|\n"
                           "840 20 11 6aa03040 CODEVIEW|\n"),
                  std::string::npos)
            << map;
        // Only the NB10 record is expected to fill pdbPath; with RSDS the path must be empty.
        EXPECT_STREQ(pe->pdbPath.Text(), strcmp(signature, "NB10") == 0 ? "test.pdb" : "");
    }
}
