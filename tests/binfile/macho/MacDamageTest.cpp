// Damaged Mach-O files: load commands whose size is 0, wraps or leaves the
// file, counts far beyond the file, truncated files and random byte
// changes must load and dump without a crash or a read outside the file.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "binfile/MacFile.h"
#include "foundation/String.h"
#include "tests/binfile/macho/MachTestSupport.h"

namespace {

// A fixture's bytes with what the edits need to know about them.
struct Image {
    std::vector<uint8_t> bytes;
    bool bigEndian;
    uint32_t headerSize;
};

Image Load(const char *name, bool bigEndian, bool is64)
{
    return {ReadBytes(MachFixture(name)), bigEndian, is64 ? 32u : 28u};
}

// File offset of the first load command `cmd`; 0 when there is none.
uint32_t FindCommand(const Image &image, uint32_t cmd)
{
    uint32_t ncmds = Get32(image.bytes, 16, image.bigEndian);
    uint32_t at = image.headerSize;
    for (uint32_t i = 0; i < ncmds && at + 8 <= image.bytes.size(); ++i) {
        if (Get32(image.bytes, at, image.bigEndian) == cmd)
            return at;
        at += Get32(image.bytes, at + 4, image.bigEndian);
    }
    return 0;
}

// Loads the bytes as the open road does, then shows both dump pages.
struct Loaded {
    int sections;
    size_t labels;
    std::string header;
    std::string symbols;
};

Loaded LoadAndDump(const std::vector<uint8_t> &bytes, const char *tag = "damaged")
{
    std::string path = WriteTemp(tag, bytes);
    MacFile file(path.c_str());
    LoadMacFile(file);
    String header, symbols;
    RunMacDump("-h", &file, header);
    RunMacDump("-t", &file, symbols);
    return {file.SectionCount(), Labels(file).size(), header.Text(), symbols.Text()};
}

TEST(MacDamage, LoadCommandWalkEndsAtABrokenCommand)
{
    const Image ppc = Load("prog-ppc", true, false);
    const Loaded intact = LoadAndDump(ppc.bytes);
    ASSERT_EQ(7, intact.sections);
    ASSERT_EQ(5u, intact.labels); // four symbols and the entry point

    // ncmds far beyond the commands: the walk ends at the zero bytes behind them.
    Image many = ppc;
    Put32(many.bytes, 16, 0xFFFFFFFF, true);
    Loaded loaded = LoadAndDump(many.bytes);
    EXPECT_EQ(7, loaded.sections);
    EXPECT_EQ(5u, loaded.labels);

    // The first command's size wraps the offsets: nothing is read, and the
    // dump shows the command without a name and stops.
    Image wrap = ppc;
    Put32(wrap.bytes, 28 + 4, 0xFFFFFFF8, true);
    loaded = LoadAndDump(wrap.bytes);
    EXPECT_EQ(0, loaded.sections);
    EXPECT_EQ(0u, loaded.labels);
    EXPECT_NE(std::string::npos, loaded.header.find("\n0000001C:  00000001  FFFFFFF8  \n"));
    EXPECT_EQ(std::string::npos, loaded.header.find("LC_SEGMENT"));

    // LC_SYMTAB's size steps one byte past the end of the file: the
    // segments before it are read, the symbols are not.
    Image outside = ppc;
    uint32_t symtab = FindCommand(outside, kLcSymtab);
    ASSERT_NE(0u, symtab);
    Put32(outside.bytes, symtab + 4, static_cast<uint32_t>(outside.bytes.size()) - symtab + 1, true);
    loaded = LoadAndDump(outside.bytes);
    EXPECT_EQ(7, loaded.sections);
    EXPECT_EQ(0u, loaded.labels);

    // A size of 0 ends the walk as well.
    Image zero = ppc;
    Put32(zero.bytes, symtab + 4, 0, true);
    loaded = LoadAndDump(zero.bytes);
    EXPECT_EQ(7, loaded.sections);
    EXPECT_EQ(0u, loaded.labels);

    // Sizes below a command header make commands overlap; the walk still
    // moves forward and ends inside the file.
    Image tiny = ppc;
    Put32(tiny.bytes, 28 + 4, 4, true);
    LoadAndDump(tiny.bytes);
}

TEST(MacDamage, CountsAreBoundedByTheFile)
{
    const Image ppc = Load("prog-ppc", true, false);
    uint32_t text = FindCommand(ppc, kLcSegment) + 0x38; // __PAGEZERO, then __TEXT
    ASSERT_EQ(0x54u, text);
    uint32_t symtab = FindCommand(ppc, kLcSymtab);

    // nsects of __TEXT: only the records its command holds are read.
    Image sects = ppc;
    Put32(sects.bytes, text + 48, 0xFFFFFFFF, true);
    Loaded loaded = LoadAndDump(sects.bytes);
    EXPECT_EQ(7, loaded.sections);

    // nsyms: only the entries the file holds are read.
    Image syms = ppc;
    Put32(syms.bytes, symtab + 12, 0xFFFFFFFF, true);
    loaded = LoadAndDump(syms.bytes);
    EXPECT_EQ(5u, loaded.labels);
    EXPECT_EQ(std::string::npos, loaded.symbols.find("[  13]"));

    // A string table longer than the file is cut at its end.
    Image strings = ppc;
    Put32(strings.bytes, symtab + 20, 0xFFFFFFFF, true);
    loaded = LoadAndDump(strings.bytes);
    EXPECT_EQ(5u, loaded.labels);

    // Tables placed past the end of the file.
    Image far = ppc;
    Put32(far.bytes, symtab + 8, 0xFFFFFFF0, true);
    Put32(far.bytes, symtab + 16, 0xFFFFFFFF, true);
    loaded = LoadAndDump(far.bytes);
    EXPECT_EQ(1u, loaded.labels); // the entry point alone

    // A zero-fill section of 4 GB: its made-up region would leave the
    // 32-bit offsets; the next one is dropped.
    Image huge = ppc;
    uint32_t bss = FindCommand(ppc, kLcSegment);
    for (int i = 0; i < 3; ++i)
        bss += Get32(ppc.bytes, bss + 4, true);
    bss += 56 + 68; // __DATA's second section
    ASSERT_EQ(1u, Get32(huge.bytes, bss + 56, true));
    Put32(huge.bytes, bss + 36, 0xFFFFFFFF, true);
    LoadAndDump(huge.bytes);

    // The library name's offset lies far outside the command.
    Image dylib = ppc;
    uint32_t load = FindCommand(ppc, kLcLoadDylib);
    ASSERT_NE(0u, load);
    Put32(dylib.bytes, load + 8, 0xFFFFFFF0, true);
    loaded = LoadAndDump(dylib.bytes);
    EXPECT_NE(std::string::npos, loaded.header.find("FFFFFFF0  \"\"\n"));
}

TEST(MacDamage, TruncatedFiles)
{
    for (const char *name : {"prog-ppc", "prog-x86_64.o", "prog-ppc64"}) {
        std::vector<uint8_t> bytes = ReadBytes(MachFixture(name));
        for (size_t length = 0; length < bytes.size(); length += 13) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            LoadAndDump(cut, "truncated");
        }
    }
}

TEST(MacDamage, RandomByteChanges)
{
    std::mt19937 random(20240611);
    for (const char *name : {"prog-ppc", "prog-ppc64", "prog-x86_64.o", "prog-i386.o"}) {
        const std::vector<uint8_t> bytes = ReadBytes(MachFixture(name));
        // The header and load commands are where the reader's decisions lie.
        const size_t span = bytes.size() < 0x600 ? bytes.size() : 0x600;
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> changed = bytes;
            int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i) {
                size_t at = 16 + random() % (span - 16);
                changed[at] = (random() % 2) ? static_cast<uint8_t>(random()) : 0xFF;
            }
            LoadAndDump(changed, "random");
        }
    }
}

} // namespace
