// Truncated and corrupted ELF files: the reader and every dump must load
// and show them without reading out of bounds, looping or allocating
// without bound (the tests run under the address and undefined-behaviour
// sanitizers).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "binfile/ELFFile.h"
#include "binfile/ElfDump.h"
#include "binfile/Section.h"
#include "foundation/TStream.h"

namespace {

std::vector<uint8_t> ReadFixture(const char *name)
{
    std::ifstream in(std::string(ZAV_FIXTURES_DIR) + "/elf/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A temporary file holding some bytes, removed at the end.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t> &bytes)
    {
        char name[] = "/tmp/zav-elf-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                path_.clear();
            close(fd);
            path_ = name;
        }
    }
    ~TempFile()
    {
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

// A sink that keeps only the number of bytes written.
class CountingStream : public TStream {
public:
    CountingStream &Append(const char *text) override
    {
        length += std::strlen(text);
        return *this;
    }
    size_t length = 0;
};

// Loads the bytes as "open" does and runs every dump over them; answers
// the number of sections and symbols made, so the work is not optimised out.
size_t LoadAndDump(const std::vector<uint8_t> &bytes)
{
    TempFile temp(bytes);
    ELFFile file(temp.Path().c_str());
    file.Open();
    file.CreateSections();
    file.SortSections();
    file.BuildFileMap();
    CountingStream out;
    for (const char *arguments : {"-h", "-y", "-t", "-ty", "-s", "-r", "-ys"})
        RunElfDump(arguments, &file, &out);
    std::set<uint64_t> offsets;
    for (const ElfSectionHeader &sh : file.SectionHeaders())
        offsets.insert(sh.sh_offset);
    for (uint64_t offset : offsets) {
        char arguments[40];
        for (const char *option : {"-t", "-s", "-r"}) {
            std::snprintf(arguments, sizeof arguments, "%s %llx", option, static_cast<unsigned long long>(offset));
            RunElfDump(arguments, &file, &out);
        }
    }
    return file.SectionCount() + out.length;
}

// Little- or big-endian store into the image (no effect beyond its end).
void Put(std::vector<uint8_t> &image, uint64_t offset, uint64_t value, int size, bool bigEndian)
{
    for (int i = 0; i < size; ++i) {
        uint64_t at = offset + (bigEndian ? size - 1 - i : i);
        if (at < image.size())
            image[at] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t Get(const std::vector<uint8_t> &image, uint64_t offset, int size, bool bigEndian)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        uint64_t at = offset + (bigEndian ? size - 1 - i : i);
        if (at < image.size())
            value |= static_cast<uint64_t>(image[at]) << (8 * i);
    }
    return value;
}

const char *const kFixtures[] = {"prog-i686", "prog-x86_64", "prog-mips", "prog-sparc64", "prog-arm", "lib-i686.so"};

TEST(ElfHostile, TruncatedFiles)
{
    for (const char *name : kFixtures) {
        std::vector<uint8_t> image = ReadFixture(name);
        ASSERT_FALSE(image.empty()) << name;
        std::vector<size_t> lengths = {0, 1, 4, 5, 16, 17, 24, 40, 51, 52, 63, 64, 100};
        for (size_t n = 128; n < image.size(); n += 97)
            lengths.push_back(n);
        for (size_t n : lengths) {
            std::vector<uint8_t> cut(image.begin(), image.begin() + std::min(n, image.size()));
            LoadAndDump(cut);
        }
    }
}

TEST(ElfHostile, RandomByteChanges)
{
    std::mt19937 random(12345);
    for (const char *name : kFixtures) {
        const std::vector<uint8_t> image = ReadFixture(name);
        for (int round = 0; round < 30; ++round) {
            std::vector<uint8_t> bad = image;
            // Changes in the headers hurt most: half of them go there.
            int changes = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < changes; ++i) {
                size_t at = (random() & 1) ? random() % 64 : random() % bad.size();
                bad[at] = static_cast<uint8_t>(random());
            }
            LoadAndDump(bad);
        }
    }
}

// One targeted corruption of a header field.
struct FieldChange {
    const char *what;
    int field; // 0 file header, 1 every section header, 2 every program header
    uint64_t offset32, offset64; // field offset within the record
    int size32, size64;
    uint64_t value;
};

TEST(ElfHostile, HugeAndZeroFields)
{
    const FieldChange changes[] = {
        {"e_phoff huge", 0, 28, 32, 4, 8, 0xFFFFFFF0ull},
        {"e_shoff huge", 0, 32, 40, 4, 8, 0xFFFFFFF0ull},
        {"e_shoff past the end", 0, 32, 40, 4, 8, 0x7FFFFFFFFFFFFFFFull},
        {"e_phnum 0xFFFF", 0, 44, 56, 2, 2, 0xFFFF},
        {"e_shnum 0xFFFF", 0, 48, 60, 2, 2, 0xFFFF},
        {"e_shentsize 0", 0, 46, 58, 2, 2, 0},
        {"e_shstrndx 0xFFFF", 0, 50, 62, 2, 2, 0xFFFF},
        {"sh_size huge", 1, 20, 32, 4, 8, 0xFFFFFFFFull},
        {"sh_size 64-bit huge", 1, 20, 32, 4, 8, 0xFFFFFFFFFFFFFFF0ull},
        {"sh_offset huge", 1, 16, 24, 4, 8, 0xFFFFFFF0ull},
        {"sh_entsize 0", 1, 36, 56, 4, 8, 0},
        {"sh_entsize 1", 1, 36, 56, 4, 8, 1},
        {"sh_link huge", 1, 24, 40, 4, 4, 0xFFFFFFFFull},
        {"sh_name huge", 1, 0, 0, 4, 4, 0xFFFFFFF0ull},
        {"p_filesz huge", 2, 16, 32, 4, 8, 0xFFFFFFFFull},
        {"p_offset huge", 2, 4, 8, 4, 8, 0xFFFFFFF0ull},
        {"p_memsz huge", 2, 20, 40, 4, 8, 0xFFFFFFFFFFFFull},
    };
    // Both classes and both byte orders; REL and RELA imports, a dynamic
    // symbol table sized by DT_HASH and by its section header.
    for (const char *name : {"prog-i686", "prog-mips", "prog-sparc64", "prog-x86_64-stripped"}) {
        const std::vector<uint8_t> image = ReadFixture(name);
        const bool is64 = image[4] == 2;
        const bool big = image[5] == 2;
        const uint64_t phoff = Get(image, is64 ? 32 : 28, is64 ? 8 : 4, big);
        const uint64_t shoff = Get(image, is64 ? 40 : 32, is64 ? 8 : 4, big);
        const uint64_t phnum = Get(image, is64 ? 56 : 44, 2, big);
        const uint64_t shnum = Get(image, is64 ? 60 : 48, 2, big);
        for (const FieldChange &c : changes) {
            std::vector<uint8_t> bad = image;
            const uint64_t off = is64 ? c.offset64 : c.offset32;
            const int size = is64 ? c.size64 : c.size32;
            if (c.field == 0) {
                Put(bad, off, c.value, size, big);
            } else if (c.field == 1) {
                for (uint64_t i = 0; i < shnum; ++i)
                    Put(bad, shoff + i * (is64 ? 64 : 40) + off, c.value, size, big);
            } else {
                for (uint64_t i = 0; i < phnum; ++i)
                    Put(bad, phoff + i * (is64 ? 56 : 32) + off, c.value, size, big);
            }
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            LoadAndDump(bad);
        }
    }
}

TEST(ElfHostile, StringTablesWithoutTerminatingNul)
{
    // Every NUL byte of the i686 program after its headers becomes 'A': no
    // string table ends inside its bounds any more.
    std::vector<uint8_t> image = ReadFixture("prog-i686");
    for (size_t i = 0x154; i < image.size(); ++i)
        if (image[i] == 0)
            image[i] = 'A';
    LoadAndDump(image);
}

TEST(ElfHostile, SelfLinkedAndCrossLinkedSections)
{
    // Every section links to itself, then to the section-name table.
    std::vector<uint8_t> image = ReadFixture("prog-i686");
    const uint64_t shoff = Get(image, 32, 4, false);
    const uint64_t shnum = Get(image, 48, 2, false);
    for (uint64_t link : {uint64_t(0), shnum - 1}) {
        std::vector<uint8_t> bad = image;
        for (uint64_t i = 0; i < shnum; ++i)
            Put(bad, shoff + i * 40 + 24, link ? link : i, 4, false);
        LoadAndDump(bad);
    }
}

TEST(ElfHostile, DynamicEntriesOutOfRange)
{
    // DT_SYMENT 0 and huge, DT_HASH pointing at a huge nchain, DT_STRSZ
    // huge; the start-up functions (DT_INIT, DT_FINI) and their tables
    // (DT_INIT_ARRAY, DT_FINI_ARRAY and their sizes) at 0, at the top of
    // the address space and at 1.
    std::vector<uint8_t> image = ReadFixture("prog-i686");
    const uint64_t dynamic = 0xF08, count = 0xE8 / 8;
    for (uint64_t value : {uint64_t(0), uint64_t(0xFFFFFFFF), uint64_t(1)}) {
        std::vector<uint8_t> bad = image;
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t tag = Get(bad, dynamic + i * 8, 4, false);
            if (tag == 11 || tag == 10 || tag == 12 || tag == 13 || (tag >= 25 && tag <= 28))
                Put(bad, dynamic + i * 8 + 4, value, 4, false);
        }
        Put(bad, 0x188 + 4, 0xFFFFFFFF, 4, false); // nchain of .hash
        LoadAndDump(bad);
    }
}

} // namespace

namespace {

// Headers that contradict the file (tests/fixtures/hostile/
// make-inconsistent-headers.py): each kind is said once on standard
// error, and only what is sound is used.
TEST(ElfHostile, InconsistentHeadersAreSaidOnceAndLeftOut)
{
    const std::string hostile = std::string(ZAV_FIXTURES_DIR) + "/hostile/";
    struct Case {
        const char *name;
        uint32_t kinds;   // the inconsistencies found
        bool sections;    // whether section headers are used
    } cases[] = {
        {"elf-m68k-shdr-cut", ELFFile::kSectionHeadersPastEnd, false},
        {"elf-i686-shdr-cut", ELFFile::kSectionHeadersPastEnd, false},
        {"elf-m68k-shoff-shifted", ELFFile::kSectionHeadersContradict, false},
        {"elf-x86_64-shoff-shifted", ELFFile::kSectionHeadersContradict, false},
        {"elf-sparc64-text-size-ffffffff", ELFFile::kSectionPastEnd, true},
        {"elf-m68k-text-size-ffffffff", ELFFile::kSectionPastEnd, true},
        {"../elf/prog-m68k", 0, true},
        {"../elf/lib-i686.so", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = hostile + c.name;
        ELFFile file(path.c_str());
        testing::internal::CaptureStderr();
        ASSERT_TRUE(file.Open());
        file.CreateSections();
        file.BuildFileMap();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(file.Inconsistencies(), c.kinds);
        EXPECT_EQ(!file.SectionHeaders().empty(), c.sections);
        // One line per kind, each naming the file and what is done about
        // it (the DWARF reader's lines have no "; ").
        size_t lines = 0;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            lines += line.rfind(path + ": ", 0) == 0 && line.find("; ") != std::string::npos;
        EXPECT_EQ(lines, static_cast<size_t>(__builtin_popcount(c.kinds))) << err;
        // Without sound section headers only the segments make sections;
        // a section larger than the file makes none.
        for (int i = 0; i < file.SectionCount(); ++i) {
            const Section *section = file.SectionAt(i);
            const std::string name = section->name.Text();
            if (!c.sections)
                EXPECT_TRUE(name.rfind("PT_", 0) == 0 || name == "unknown") << name;
            if (!(section->flags & kSectZeroFill))
                EXPECT_LE(static_cast<uint64_t>(section->fileOffset) + section->size, file.fileSize)
                << section->name.Text();
        }
    }
    // A second read says nothing again.
    ELFFile file((hostile + "elf-m68k-shdr-cut").c_str());
    testing::internal::CaptureStderr();
    file.Open();
    file.ReadHeaders();
    file.CreateSections();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              hostile + "elf-m68k-shdr-cut: section headers past the end of the file; using program headers\n");
}

TEST(ElfHostile, FileThatCannotBeOpened)
{
    ELFFile file("/nonexistent/zav/elf");
    EXPECT_FALSE(file.Open());
    file.CreateSections();
    file.BuildFileMap();
    EXPECT_EQ(0, file.SectionCount());
    EXPECT_TRUE(file.SectionHeaders().empty());
    CountingStream out;
    EXPECT_TRUE(RunElfDump("-h", &file, &out));
}

} // namespace
