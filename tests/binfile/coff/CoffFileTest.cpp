// COFF and DJGPP reader tests: the DJGPP executable and the MinGW object
// against objdump's listings, the hand-made big-endian m68k files against
// the values their script wrote, the probes, the file map, and damaged
// files that must load without a crash or a read outside the file.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <iterator>
#include <set>
#include <random>
#include <cstdio>
#include <string>
#include <vector>

#include "binfile/COFFFile.h"
#include "binfile/DJGPPFile.h"
#include "binfile/FormatDetection.h"
#include "binfile/PECoffFile.h"

namespace {

// Labels as (address, name) pairs; the order of labels at one address does not matter.
using LabelSet = std::multiset<std::pair<uint64_t, std::string>>;

std::string Fixture(const char *name) { return std::string(ZAV_FIXTURES_DIR) + "/" + name; }

std::vector<uint8_t> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WriteTemp(const char *tag, const std::vector<uint8_t> &bytes)
{
    std::string path = testing::TempDir() + "zav-coff-" + tag;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void Put(std::vector<uint8_t> &bytes, size_t offset, uint32_t value, int size, bool bigEndian)
{
    for (int i = 0; i < size && offset + i < bytes.size(); ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (bigEndian ? 8 * (size - 1 - i) : 8 * i));
}

// Open, CreateSections, SortSections, LoadLibraryNames, BuildFileMap.
void LoadFile(BinaryFile &file)
{
    file.Open();
    file.CreateSections();
    file.SortSections();
    file.LoadLibraryNames();
    file.BuildFileMap();
}

LabelSet Labels(const BinaryFile &file)
{
    LabelSet out;
    for (AddrLocation *entry = file.symbols.symbolsByAddress.First(); entry;
         entry = file.symbols.symbolsByAddress.Next(entry))
        for (AddrLocation *record = entry; record; record = record->chain) {
            const Symbol *symbol = static_cast<const Symbol *>(record->data);
            if (symbol && symbol->kind == kSymLabel)
                out.emplace(record->address.Value(), symbol->NameText());
        }
    return out;
}

struct ExpectedSection {
    std::string name;
    uint64_t start;
    uint32_t size;
    uint32_t flags;
    uint32_t fileOffset;
};

// objdump -h -t: the sections (name, size, VMA, file offset) and the
// symbols that make labels: the external symbols (storage class 2) of
// sections 1 to the section count and the static variables (storage class
// 3, no function, not named by a section's dotted name) of the sections
// that hold no code.
void ReadObjdump(const std::string &path, std::vector<ExpectedSection> &sections,
                 LabelSet &labels)
{
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string line;
    std::vector<bool> code; // by section, from the line below its numbers
    while (std::getline(in, line)) {
        // "  0 .text  00000158  000010a8  000010a8  000010a8  2**4"
        int index;
        char name[64];
        unsigned size, vma, lma, offset;
        if (std::sscanf(line.c_str(), " %d %63s %x %x %x %x", &index, name, &size, &vma, &lma, &offset) == 6) {
            sections.push_back({name, vma, size, 0, offset});
            std::getline(in, line); // "CONTENTS, ALLOC, LOAD, READONLY, CODE"
            code.push_back(line.find("CODE") != std::string::npos);
            continue;
        }
        // "[ 10](sec  1)(fl 0x00)(ty   0)(scl   2) (nx 0) 0x000010c6 _twice"
        int section, storageClass, aux, consumed = 0;
        unsigned flags, type, value;
        if (std::sscanf(line.c_str(), "[%d](sec %d)(fl %x)(ty %x)(scl %d) (nx %d) %x %n", &index, &section, &flags,
                        &type, &storageClass, &aux, &value, &consumed) == 7 &&
            consumed > 0 && section >= 1) {
            const std::string symbol = line.substr(static_cast<size_t>(consumed));
            const bool variable = storageClass == 3 && (type & 0x30) != 0x20 && symbol[0] != '.' &&
                                  static_cast<size_t>(section) <= code.size() && !code[section - 1];
            if (storageClass == 2 || variable)
                labels.emplace(value, symbol);
        }
    }
}

void ExpectSections(const BinaryFile &file, const std::vector<ExpectedSection> &expected)
{
    ASSERT_EQ(static_cast<int>(expected.size()), file.SectionCount());
    for (int i = 0; i < file.SectionCount(); ++i) {
        const Section *s = file.SectionAt(i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(expected[i].name.c_str(), s->name.Text());
        EXPECT_EQ(expected[i].start, s->start.Value());
        EXPECT_EQ(expected[i].size, s->size);
        EXPECT_EQ(expected[i].flags, s->flags);
        EXPECT_EQ(expected[i].fileOffset, s->fileOffset);
    }
}

const uint32_t R = kSectRead, W = kSectWrite, X = kSectExecute, I = kSectInfo, Z = kSectZeroFill;

TEST(DJGPPFile, ExecutableMatchesObjdump)
{
    std::string path = Fixture("coff/djgpp-hello.exe");
    std::vector<ExpectedSection> sections;
    LabelSet labels;
    ReadObjdump(path + ".objdump.txt", sections, labels);
    ASSERT_EQ(3u, sections.size());
    ASSERT_EQ(15u, labels.size()); // the static "message" among them

    BinaryFile probe(path.c_str());
    EXPECT_TRUE(DJGPPFile::Probe(probe));
    EXPECT_FALSE(COFFFile::Probe(probe));
    DJGPPFile file(path.c_str());
    LoadFile(file);
    EXPECT_STREQ("DJGPP", file.GetFormatName());
    EXPECT_STREQ("COFF", file.formatName.Text());
    EXPECT_STREQ("x86", file.GetCpuName());
    EXPECT_STREQ("32", file.GetModelName());
    // The stub's header: 4 pages, the last one full.
    EXPECT_EQ(2048u, file.stubSize);
    EXPECT_EQ(2048u, file.coffHeaderOffset);

    // .text, .data, .bss: flags by the COFF text, data and bss bits; the
    // image's file positions count from behind the stub; .bss has no bytes
    // (a raw-data pointer of 0), so its addresses read as zeros.
    const uint32_t flags[] = {X, R, W | Z};
    for (size_t i = 0; i < sections.size(); ++i) {
        sections[i].flags = flags[i];
        if (sections[i].fileOffset != 0)
            sections[i].fileOffset += 2048;
    }
    ExpectSections(file, sections);

    labels.emplace(0x10b0, "_entry_"); // objdump's start address
    EXPECT_EQ(labels, Labels(file));
}

TEST(DJGPPFile, FileMapBehindTheStub)
{
    DJGPPFile file(Fixture("coff/djgpp-hello.exe").c_str());
    LoadFile(file);
    struct Row {
        const char *name;
        uint32_t offset, size, flags;
        uint64_t start;
        const char *command;
    } rows[] = {
        {" (undefined)", 0, 2048, 0, 0, ""}, // the stub
        {"COFF Header", 2048, 20, I, 0, "pe-dump -h"},
        {"COFF Optional Header", 2068, 28, I, 0, "pe-dump -h"},
        {"Section Headers", 2096, 120, I, 0, "pe-dump -h"},
    };
    ASSERT_GE(file.fileMap.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const Section *region = file.fileMap.At(i);
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(rows[i].name, region->name.Text());
        EXPECT_EQ(rows[i].offset, region->fileOffset);
        EXPECT_EQ(rows[i].size, region->size);
        EXPECT_EQ(rows[i].flags, region->flags);
        EXPECT_EQ(rows[i].start, region->start.Value());
        EXPECT_STREQ(rows[i].command, region->viewCommand.Text());
    }
    // The regions cover the file without gaps or overlaps; .bss lies
    // behind its end.
    uint64_t end = 0;
    for (int i = 0; i < file.fileMap.Count(); ++i) {
        const Section *region = file.fileMap.At(i);
        EXPECT_EQ(end, region->fileOffset) << region->name.Text();
        end = uint64_t(region->fileOffset) + region->size;
    }
    const Section *last = file.fileMap.At(file.fileMap.Count() - 1);
    EXPECT_STREQ(".bss", last->name.Text());
    EXPECT_EQ(file.fileSize, last->fileOffset);
    EXPECT_EQ(0x1400u, last->start.Value());
}

// The DJGPP image without its stub is a bare COFF file, which the PE probe
// takes first. Its optional header has 28 bytes; what follows them is the
// section table, whose first name must not become an image base.
TEST(PECoffFile, BareDjgppImageMatchesObjdump)
{
    std::string path = Fixture("coff/djgpp-hello.coff");
    std::vector<ExpectedSection> sections;
    LabelSet labels;
    ReadObjdump(path + ".objdump.txt", sections, labels);
    ASSERT_EQ(15u, labels.size()); // the static "message" among them

    std::unique_ptr<BinaryFile> opened(OpenBinaryFile(path.c_str(), nullptr));
    auto *file = dynamic_cast<PECoffFile *>(opened.get());
    ASSERT_NE(nullptr, file);
    LoadFile(*file);
    EXPECT_EQ(28u, file->fileHeader.optionalHeaderSize);
    EXPECT_EQ(0u, file->optionalHeader.imageBase);
    EXPECT_EQ(0, file->optionalHeader.DirectoryCount());
    EXPECT_EQ(0x10b0u, file->optionalHeader.entryPoint);  // inside the 28 bytes
    EXPECT_EQ(0x10a8u, file->sectionHeaders[0].address.Value());

    labels.emplace(0x10b0, "_entry_");
    EXPECT_EQ(labels, Labels(*file));
}

TEST(DJGPPFile, StubSizes)
{
    struct Row {
        uint16_t cp, cblp;
        int64_t size;
    } rows[] = {{3, 0, 1536}, {4, 100, 1636}, {4, 0, 2048}, {0, 100, -412}, {1, 512, 512}};
    for (const Row &row : rows) {
        MzHeader header{};
        header.e_cp = row.cp;
        header.e_cblp = row.cblp;
        EXPECT_EQ(row.size, DJGPPFile::StubSizeOf(header)) << row.cp << " " << row.cblp;
    }
}

TEST(DJGPPFile, ProbeNeedsTheCoffImageInsideTheFile)
{
    std::vector<uint8_t> bytes = ReadBytes(Fixture("coff/djgpp-hello.exe"));
    struct Row {
        uint16_t cp, cblp;
        bool taken;
    } rows[] = {
        {4, 0, true},
        {3, 0, false},                                    // no COFF magic at 1536
        {static_cast<uint16_t>(bytes.size() / 512 + 1), 0, false}, // stub reaches past the end
        {0, 100, false},                                  // negative stub size
        {0xFFFF, 0xFFFF, false},
    };
    for (const Row &row : rows) {
        std::vector<uint8_t> changed = bytes;
        Put(changed, 2, row.cblp, 2, false);
        Put(changed, 4, row.cp, 2, false);
        std::string path = WriteTemp("stub", changed);
        BinaryFile probe(path.c_str());
        EXPECT_EQ(row.taken, DJGPPFile::Probe(probe)) << row.cp << " " << row.cblp;
        // The reader keeps no headers when its own test fails.
        DJGPPFile file(path.c_str());
        LoadFile(file);
        if (!row.taken) {
            EXPECT_EQ(0, file.SectionCount());
            EXPECT_EQ(1u, Labels(file).size()); // "_entry_" at 0
        }
    }
    BinaryFile missing("/nonexistent/file");
    EXPECT_FALSE(DJGPPFile::Probe(missing));
}

TEST(COFFFile, MinGWObjectMatchesObjdump)
{
    std::string path = Fixture("pe/hello32.obj");
    std::vector<ExpectedSection> sections;
    LabelSet labels;
    ReadObjdump(Fixture("coff/hello32.obj.objdump.txt"), sections, labels);
    ASSERT_EQ(6u, sections.size());
    ASSERT_EQ(7u, labels.size());

    BinaryFile probe(path.c_str());
    EXPECT_TRUE(COFFFile::Probe(probe));
    COFFFile file(path.c_str());
    LoadFile(file);
    EXPECT_EQ(0u, file.bigEndian);
    EXPECT_EQ(0x14Cu, file.fileHeader.machine);
    EXPECT_STREQ("x86", file.GetCpuName());
    EXPECT_STREQ("COFF", file.GetFormatName());
    // .text, .data, .bss, .rdata, .text.startup (a "/4" name from the
    // string table), .rdata$zzz.
    const uint32_t flags[] = {X, R, W, R, X, R};
    for (size_t i = 0; i < sections.size(); ++i)
        sections[i].flags = flags[i];
    ExpectSections(file, sections);
    labels.emplace(0, "_entry_"); // no optional header
    labels.emplace(0, "_printf"); // a static function: storage class 3, type 0x20
    EXPECT_EQ(labels, Labels(file));
}

// The hand-made m68k files: what their script put in.
TEST(COFFFile, BigEndianM68k)
{
    std::string path = Fixture("coff/m68k-prog.coff");
    BinaryFile probe(path.c_str());
    EXPECT_TRUE(COFFFile::Probe(probe));
    EXPECT_FALSE(DJGPPFile::Probe(probe));
    COFFFile file(path.c_str());
    LoadFile(file);
    EXPECT_EQ(1u, file.bigEndian);
    EXPECT_EQ(0x150u, file.fileHeader.machine);
    EXPECT_STREQ("m68k", file.GetCpuName());
    EXPECT_STREQ("32", file.GetModelName());
    EXPECT_EQ(0x1008u, file.optionalHeader.entryPoint);
    // .comment (no text, data or bss bit) makes no section; ".init_section"
    // is named through "/4".
    ExpectSections(file, {{".text", 0x1000, 0x18, X, 0xF8},
                          {".init_section", 0x1800, 4, X, 0x13C},
                          {".data", 0x2000, 0x18, R, 0x110},
                          {".bss", 0x2100, 0x40, W | Z, 0}});
    LabelSet labels = {
        {0x1000, "_main"}, {0x1008, "a_long_procedure_name"}, {0x1008, "_entry_"},
        {0x1800, "_init"}, {0x2000, "_counter"},              {0x2100, "_buffer"},
    };
    EXPECT_EQ(labels, Labels(file));

    struct Row {
        const char *name;
        uint32_t offset, size, flags;
        uint64_t start;
    } rows[] = {
        {"COFF Header", 0, 20, I, 0},
        {"COFF Optional Header", 20, 28, I, 0},
        {"Section Headers", 48, 200, I, 0},
        {".text", 0xF8, 0x18, X, 0x1000},
        {".data", 0x110, 0x18, R, 0x2000},
        {".comment", 0x128, 0x14, 0, 0},
        {".init_section", 0x13C, 4, X, 0x1800},
        {"COFF Symbol Table", 0x140, 13 * 18, I, 0},
        {"COFF String Table", 0x22A, 0x28, I, 0},
        {".bss", 0x252, 0x40, W, 0x2100}, // no file bytes: behind the end
    };
    ASSERT_EQ(static_cast<int>(sizeof rows / sizeof rows[0]), file.fileMap.Count());
    for (int i = 0; i < file.fileMap.Count(); ++i) {
        const Section *region = file.fileMap.At(i);
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(rows[i].name, region->name.Text());
        EXPECT_EQ(rows[i].offset, region->fileOffset);
        EXPECT_EQ(rows[i].size, region->size);
        EXPECT_EQ(rows[i].flags, region->flags);
        EXPECT_EQ(rows[i].start, region->start.Value());
    }
    // Built once.
    file.BuildFileMap();
    EXPECT_EQ(static_cast<int>(sizeof rows / sizeof rows[0]), file.fileMap.Count());
    EXPECT_EQ(labels, Labels(file));

    COFFFile object(Fixture("coff/m68k-obj.coff").c_str());
    LoadFile(object);
    EXPECT_STREQ("m68k", object.GetCpuName());
    EXPECT_EQ(0, object.fileHeader.optionalHeaderSize);
    ExpectSections(object, {{".text", 0, 0x18, X, 0x8C}, {".data", 0x18, 0x18, R, 0xA4}, {".bss", 0x40, 0x40, W | Z, 0}});
    LabelSet objectLabels = {
        {0, "_main"}, {0, "_entry_"}, {8, "a_long_procedure_name"}, {0x18, "_counter"}, {0x40, "_buffer"},
    };
    EXPECT_EQ(objectLabels, Labels(object));
}

TEST(COFFFile, ProbeAndCpuNames)
{
    struct Row {
        uint8_t first, second;
        bool taken;
        const char *cpu;
    } rows[] = {
        {0x00, 0x88, true, "m68k"}, {0x00, 0x89, true, "m68k"}, {0x01, 0x50, true, "m68k"},
        {0x01, 0x51, true, "m68k"}, {0x01, 0x52, true, "m68k"}, {0x4C, 0x01, true, "x86"},
        {0x75, 0x01, true, "x86"},  {0x64, 0x86, false, "unknown"}, {0x7F, 'E', false, "unknown"},
        {'M', 'Z', false, "unknown"},
    };
    for (const Row &row : rows) {
        std::vector<uint8_t> bytes(20, 0);
        bytes[0] = row.first;
        bytes[1] = row.second;
        std::string path = WriteTemp("probe", bytes);
        BinaryFile probe(path.c_str());
        EXPECT_EQ(row.taken, COFFFile::Probe(probe)) << std::hex << int(row.first) << int(row.second);
        COFFFile file(path.c_str());
        LoadFile(file);
        EXPECT_STREQ(row.cpu, file.GetCpuName()) << std::hex << int(row.first) << int(row.second);
    }
}

// Loads damaged bytes with either reader; nothing may crash or read
// outside the file.
void LoadDamaged(const std::vector<uint8_t> &bytes, bool djgpp, const char *tag = "damaged")
{
    std::string path = WriteTemp(tag, bytes);
    if (djgpp) {
        DJGPPFile file(path.c_str());
        LoadFile(file);
    } else {
        COFFFile file(path.c_str());
        LoadFile(file);
    }
}

TEST(COFFFile, CountsAreBoundedByTheFile)
{
    const std::vector<uint8_t> m68k = ReadBytes(Fixture("coff/m68k-prog.coff"));
    // Symbol count far beyond the file: only what the file holds is read.
    std::vector<uint8_t> bytes = m68k;
    Put(bytes, 12, 0xFFFFFFFF, 4, true);
    {
        std::string path = WriteTemp("symbols", bytes);
        COFFFile file(path.c_str());
        LoadFile(file);
        EXPECT_EQ(6u, Labels(file).size());
        EXPECT_EQ(0xFFFFFFFFu, file.stringTableOffset); // saturated
    }
    // Section count 0xFFFF: the headers the file holds.
    bytes = m68k;
    Put(bytes, 2, 0xFFFF, 2, true);
    {
        std::string path = WriteTemp("sections", bytes);
        COFFFile file(path.c_str());
        LoadFile(file);
        EXPECT_EQ(static_cast<int>((m68k.size() - 48) / 40), file.sectionHeaderCount);
    }
    // Symbol table far past the end; optional header size 0xFFFF.
    bytes = m68k;
    Put(bytes, 8, 0xFFFFFFF0, 4, true);
    Put(bytes, 16, 0xFFFF, 2, true);
    LoadDamaged(bytes, false);
    // Long names at huge string-table positions; a "/" name of 8 digits.
    bytes = m68k;
    Put(bytes, 0xD0, 0x2F393939, 4, true); // "/999"
    Put(bytes, 0xD4, 0x39393939, 4, true); // "9999"
    Put(bytes, 0x140 + 18 * 3, 0, 4, true);
    Put(bytes, 0x140 + 18 * 3 + 4, 0xFFFFFFF0, 4, true);
    LoadDamaged(bytes, false);
    // Raw data that wraps the offsets.
    bytes = m68k;
    Put(bytes, 48 + 16, 0xFFFFFFF0, 4, true); // .text size
    Put(bytes, 48 + 20, 0xFFFFFF00, 4, true); // .text pointer
    LoadDamaged(bytes, false);

    // DJGPP: pointers that wrap when moved behind the stub.
    std::vector<uint8_t> dj = ReadBytes(Fixture("coff/djgpp-hello.exe"));
    bytes = dj;
    Put(bytes, 2048 + 8, 0xFFFFFFFF, 4, false);  // symbol table offset
    Put(bytes, 2048 + 12, 0xFFFFFFFF, 4, false); // symbol count
    Put(bytes, 2096 + 20, 0xFFFFFFFF, 4, false); // .text raw-data pointer
    LoadDamaged(bytes, true);
}

TEST(COFFFile, TruncatedAndRandomlyChangedFiles)
{
    std::mt19937 random(1979);
    struct Source {
        const char *name;
        bool djgpp;
        size_t from; // where the changes go: the headers and tables
    } sources[] = {{"coff/m68k-prog.coff", false, 0}, {"pe/hello32.obj", false, 0}, {"coff/djgpp-hello.exe", true, 2048}};
    for (const Source &source : sources) {
        const std::vector<uint8_t> bytes = ReadBytes(Fixture(source.name));
        for (size_t length = source.from; length < bytes.size(); length += 37)
            LoadDamaged(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)),
                        source.djgpp, "truncated");
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> changed = bytes;
            int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i) {
                size_t at = source.from + 2 + random() % 300;
                if (at < changed.size())
                    changed[at] = (random() % 2) ? static_cast<uint8_t>(random()) : 0xFF;
            }
            LoadDamaged(changed, source.djgpp, "random");
        }
    }
}

} // namespace
