// The "pe-dump" body on damaged copies of the PE fixtures (counts, resource
// cycles, relocation blocks, certificate lengths) and the details the
// golden tests (tests/golden/pedump) do not show: '@' in a plain view and
// exports whose ordinals or addresses are out of the ordinary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "PeTestSupport.h"
#include "binfile/PECoffFile.h"
#include "binfile/PeDump.h"
#include "shell/TextView.h"

namespace {

// A text view that records its page.
class RecordingView : public TextView {
public:
    RecordingView() : TextView("html:PE Dump") {}
    void WriteLine(const char *text) override
    {
        text_ += text;
        text_ += "\n";
        ++lines_;
    }
    void Write(const char *text) override { text_ += text; }
    void Log(const char *text) override
    {
        text_ += "<log>";
        text_ += text;
        text_ += "\n";
    }
    std::string text_;
    int lines_ = 0;
};

struct Dump {
    std::string text;
    int lines;
};

Dump RunDump(BinaryFile *file, const char *arguments)
{
    RecordingView view;
    EXPECT_TRUE(RunPeDump(arguments, file, &view));
    return {view.text_, view.lines_};
}

// The file offset of a data directory's table in a fixture.
uint32_t DirectoryOffset(const char *fixture, int index)
{
    auto file = LoadFile(PeFixture(fixture));
    PECoffFile *pe = dynamic_cast<PECoffFile *>(file.get());
    uint32_t offset = 0;
    EXPECT_TRUE(pe && pe->LocateDirectory(index, offset)) << fixture << " " << index;
    return offset;
}

// The file offset of the data directory entry itself (its RVA word).
uint32_t DirectoryEntryOffset(const char *fixture, int index)
{
    auto file = LoadFile(PeFixture(fixture));
    PECoffFile *pe = dynamic_cast<PECoffFile *>(file.get());
    uint32_t optional = pe->coffHeaderOffset + kCoffFileHeaderSize;
    return optional + (pe->IsPe32Plus() ? 112 : 96) + 8 * index;
}

// A copy of a fixture with 32-bit words replaced, loaded.
std::unique_ptr<BinaryFile> Patched(const char *fixture, const char *copyName,
                                    const std::vector<std::pair<uint32_t, uint32_t>> &words)
{
    std::vector<uint8_t> bytes = ReadBytes(PeFixture(fixture));
    for (const auto &word : words) {
        EXPECT_LE(word.first + 4, bytes.size());
        for (int i = 0; i < 4; ++i)
            bytes[word.first + i] = static_cast<uint8_t>(word.second >> (8 * i));
    }
    return LoadFile(WriteTemp(copyName, bytes));
}

int Count(const std::string &text, const char *needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

} // namespace

// In a plain view a name's '@' stays doubled (the markup pass turns "@@"
// back into one); symbol lines double every '@' of the line.
TEST(PeDump, AtSignsInPlainView)
{
    auto file = LoadFile(PeFixture("testdll32.dll"));
    EXPECT_NE(RunDump(file.get(), "-e").text.find("]   0001   {6AA0100C}   scale@@4\n"), std::string::npos);
    EXPECT_NE(RunDump(file.get(), "-t").text.find("  02  00  _scale@@4\n"), std::string::npos);
}

// Exports: an ordinal past the address table shows twelve blanks for its
// address; an address inside the export directory is a forwarder; counts
// far beyond the file are cut to what the file holds.
TEST(PeDump, ExportTables)
{
    const uint32_t E = DirectoryOffset("testdll32.dll", kPeDirExport);
    const uint32_t ordinals = E + 0x40; // ordinal table RVA 0x4040 at 0xA40
    // Ordinal 0 -> 0x100; address entry 0 -> the DLL name inside the directory.
    auto file = Patched("testdll32.dll", "exports-odd.dll", {{ordinals, 0x00010100}, {E + 0x28, 0x4046}});
    std::string text = RunDump(file.get(), "-e").text;
    EXPECT_NE(text.find("[   0]   0100               add_numbers\n"), std::string::npos) << text;
    EXPECT_NE(text.find("00000A28:  [   0]  00004046   ->  testdll32.dll\n"), std::string::npos) << text;

    auto huge = Patched("testdll32.dll", "exports-huge.dll", {{E + 20, 0xFFFFFFFF}, {E + 24, 0x7FFFFFFF}});
    Dump dump = RunDump(huge.get(), "-e");
    EXPECT_LT(dump.lines, 20000);
    EXPECT_NE(dump.text.find("Number of Address Table Entries (-1)"), std::string::npos);
}

// Resources: a directory that refers to itself or to an ancestor is not
// entered again; a huge entry count is cut to what the file holds.
TEST(PeDump, ResourceCyclesAndCounts)
{
    const uint32_t R = DirectoryOffset("tables32.exe", kPeDirResource);
    // Root ID entry (RCDATA) -> the root itself.
    auto self = Patched("tables32.exe", "res-self.exe", {{R + 0x1C, 0x80000000}});
    Dump dump = RunDump(self.get(), "-r");
    EXPECT_EQ(Count(dump.text, "Resource Table\n"), 1) << dump.text;
    // The language level's entry -> the type level (an ancestor).
    auto loop = Patched("tables32.exe", "res-loop.exe", {{R + 0xBC, 0x80000050}});
    dump = RunDump(loop.get(), "-r");
    EXPECT_EQ(Count(dump.text, "Resource Table\n"), 3) << dump.text;
    // 0xFFFF named and ID entries at the root.
    auto many = Patched("tables32.exe", "res-many.exe", {{R + 12, 0xFFFFFFFF}});
    dump = RunDump(many.get(), "-r");
    EXPECT_LT(dump.lines, 20000);
}

// Base relocations: a block of size 8 shows its header and no entries, one
// below 8 ends the dump, and one reaching past the directory shows only
// the entries the directory holds.
TEST(PeDump, RelocationBlocks)
{
    const uint32_t B = DirectoryOffset("tables32.exe", kPeDirBaseRelocation);
    auto eight = Patched("tables32.exe", "reloc-8.exe", {{B + 4, 8}});
    std::string text = RunDump(eight.get(), "-b").text;
    EXPECT_NE(text.find("00001004:   00000008   Block Size\n00001008:   30083002   Page RVA"), std::string::npos)
        << text;

    auto zero = Patched("tables32.exe", "reloc-0.exe", {{B + 4, 0}});
    Dump dump = RunDump(zero.get(), "-b");
    EXPECT_EQ(dump.text, "00001000:   00001000   Page RVA  {00401000}\n00001004:   00000000   Block Size\n");

    auto past = Patched("tables32.exe", "reloc-past.exe", {{B + 4, 0xFFFFFFF0}});
    dump = RunDump(past.get(), "-b");
    EXPECT_EQ(dump.lines, 2 + 14) << dump.text; // the directory's 0x24 bytes: a header and 14 entries
}

// Debug directory: the walk stops when fewer than 28 bytes of the
// declared size, or of the file, remain.
TEST(PeDump, DebugDirectorySize)
{
    const uint32_t entry = DirectoryEntryOffset("tables32.exe", kPeDirDebug);
    auto two = Patched("tables32.exe", "debug-2.exe", {{entry + 4, 2 * 28 + 27}});
    EXPECT_EQ(Count(RunDump(two.get(), "-d").text, "Debug Directory Table\n"), 2);
    auto huge = Patched("tables32.exe", "debug-huge.exe", {{entry + 4, 0xFFFFFFFF}});
    EXPECT_LT(RunDump(huge.get(), "-d").lines, 3000);
}

// Certificates: located by file offset; a length beyond the file is cut to
// the file, an offset outside it is "not mapped".
TEST(PeDump, CertificateLengths)
{
    const uint32_t entry = DirectoryEntryOffset("hello32-signed.exe", kPeDirCertificate);
    auto file = LoadFile(PeFixture("hello32-signed.exe"));
    std::string text = RunDump(file.get(), "-c").text;
    EXPECT_NE(text.find("Certificate Table\n\n00008200:   @hd -o 0x5b8@000005B8@   00020200\n"), std::string::npos);
    EXPECT_EQ(Count(text, "@hd -o"), 0x5B8 / 8);

    auto longer = Patched("hello32-signed.exe", "cert-long.exe", {{entry + 4, 0xFFFFFFF8}});
    EXPECT_EQ(Count(RunDump(longer.get(), "-c").text, "@hd -o"), (34744 - 0x8200) / 8);

    auto outside = Patched("hello32-signed.exe", "cert-outside.exe", {{entry, 0xFFFFFFF0}});
    EXPECT_NE(RunDump(outside.get(), "-c").text.find("ERROR: Certificate table not mapped to any segment.\n"),
              std::string::npos);
}

// COFF symbols and imports: counts beyond the file end at the file's end.
TEST(PeDump, SymbolAndImportCounts)
{
    auto file = LoadFile(PeFixture("testdll32.dll"));
    PECoffFile *pe = dynamic_cast<PECoffFile *>(file.get());
    const uint32_t countAt = pe->coffHeaderOffset + 12;
    auto symbols = Patched("testdll32.dll", "symbols-huge.dll", {{countAt, 0xFFFFFFFF}});
    EXPECT_LE(RunDump(symbols.get(), "-t").lines, 6134 / 18);

    // The msvcrt.dll descriptor's lookup table -> the last bytes of the file.
    const uint32_t D = DirectoryOffset("hello32.exe", kPeDirImport);
    auto imports = Patched("hello32.exe", "imports-end.exe", {{D + 20, 0xB3FC}});
    Dump dump = RunDump(imports.get(), "-i");
    EXPECT_LT(dump.lines, 2000);
}
