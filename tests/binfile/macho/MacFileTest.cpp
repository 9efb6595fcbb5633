// Mach-O reader tests: every fixture's sections and labels against the
// llvm-objdump listings beside it, the section kinds and the file map of
// the hand-made PowerPC files, and the probe's magic table.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "binfile/MacFile.h"
#include "binfile/Symbol.h"
#include "tests/binfile/macho/MachTestSupport.h"

namespace {

struct ObjdumpSection {
    std::string name;
    uint64_t size;
    uint64_t vma;
};

// The "Sections:" table and the symbols that make labels of an
// llvm-objdump listing: the defined external symbols ("g" with a nonzero
// value and a name) and the file's own variables ("l     O"), but not the
// assembler's labels ("ltmp1") nor what names a string literal (a symbol
// of __cstring).
void ReadObjdump(const std::string &path, std::vector<ObjdumpSection> &sections,
                 std::multimap<uint64_t, std::string> &labels)
{
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string line;
    enum { kNone, kSections, kSymbols } part = kNone;
    while (std::getline(in, line)) {
        if (line.rfind("Sections:", 0) == 0) { part = kSections; continue; }
        if (line.rfind("SYMBOL TABLE:", 0) == 0) { part = kSymbols; continue; }
        if (line.rfind("Mach header", 0) == 0) break;
        std::istringstream words(line);
        if (part == kSections) {
            std::string index, name, size, vma;
            if (!(words >> index >> name >> size >> vma) || index == "Idx")
                continue;
            sections.push_back({name, std::stoull(size, nullptr, 16), std::stoull(vma, nullptr, 16)});
        } else if (part == kSymbols && line.size() > 20) {
            // "<value> g     F __TEXT,__text _main"
            std::string value, scope, kind, section;
            words >> value >> scope >> kind >> section;
            uint64_t address = std::stoull(value, nullptr, 16);
            std::string::size_type space = line.rfind(' ');
            std::string name = line.substr(space + 1);
            const bool variable = scope == "l" && kind == "O" && name[0] != 'l' && name[0] != 'L' &&
                                  section.find(",__cstring") == std::string::npos;
            if ((scope == "g" || variable) && address != 0 && !name.empty() && line.back() != ' ')
                labels.emplace(address, name);
        }
    }
}

struct FixtureCase {
    const char *file;
    const char *cpu;
    const char *model;
    std::vector<uint32_t> flags; // section flags, in section order
    uint64_t entry;              // the "_entry_" label's address; 0: none
};

const uint32_t R = kSectRead, W = kSectWrite, X = kSectExecute, I = kSectInfo, Z = kSectZeroFill;

const FixtureCase kFixtures[] = {
    // Objects have no entry point.
    {"prog-x86_64.o", "x86_64", "64", {R | X, R | W, R | W}, 0},
    {"prog-i386.o", "x86", "32", {R | X, R | W, R | W}, 0},
    {"prog-armv7.o", "ARM", "32", {R | X, R | W, R | W}, 0},
    {"prog-arm64.o", "?", "64", {R | X, R | W, R | W}, 0},
    // __text, __stubs (S_SYMBOL_STUBS of instructions: code), __stub_helper,
    // __const, __got, __la_symbol_ptr, __data. LC_MAIN names _main.
    {"prog-x86_64", "x86_64", "64", {R | X, R | X, R | X, R | W, R, R, R | W}, 0x10000050f},
    {"prog-arm64", "?", "64", {R | X, R | X, R | X, R | W, R, R, R | W}, 0x100000520},
    // __text, __symbol_stub1, __cstring, the flags-0 section of an
    // SG_NORELOC segment (code here), __data, __bss, __common. The 32-bit
    // file's LC_UNIXTHREAD starts at _main; the 64-bit one has none.
    {"prog-ppc", "PowerPC", "32", {R | X, R | X, R, R | X, R | W, Z, Z}, 0x1600},
    {"prog-ppc64", "PPC64", "64", {R | X, R | X, R, R | X, R | W, Z, Z}, 0},
};

// The import-stub labels of a file, by address.
std::multimap<uint64_t, std::string> StubLabels(const BinaryFile &file)
{
    std::multimap<uint64_t, std::string> out;
    for (AddrLocation *entry = file.symbols.symbolsByAddress.First(); entry;
         entry = file.symbols.symbolsByAddress.Next(entry))
        for (AddrLocation *record = entry; record; record = record->chain) {
            const Symbol *symbol = static_cast<const Symbol *>(record->data);
            if (symbol && symbol->kind == kSymLabel && (static_cast<const Label *>(symbol)->flags & Label::kImportStub))
                out.emplace(record->address.Value(), symbol->NameText());
        }
    return out;
}

// "Indirect symbols for (SEGMENT,SECTION)" of an llvm-objdump listing:
// each entry's address and name, by section name.
std::map<std::string, std::multimap<uint64_t, std::string>> ReadIndirectSymbols(const std::string &path)
{
    std::map<std::string, std::multimap<uint64_t, std::string>> out;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.rfind("Indirect symbols for (", 0) == 0) {
            const std::string::size_type comma = line.find(',');
            section = line.substr(comma + 1, line.find(')') - comma - 1);
            continue;
        }
        std::istringstream words(line);
        std::string address, index, name;
        if (section.empty() || !(words >> address >> index >> name) || address.rfind("0x", 0) != 0)
            continue;
        out[section].emplace(std::stoull(address, nullptr, 16), name);
    }
    return out;
}

// Each __stubs entry is a procedure label of its import; each __got and
// __la_symbol_ptr entry a pointer-sized variable "__imp__" + the name, as
// the indirect symbol table says. Functions of __text are procedure entries.
TEST(MacFile, ImportsFromTheIndirectSymbolTable)
{
    for (const char *name : {"macho-x86_64-O0", "macho-x86_64-O2"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(ZAV_FIXTURES_DIR) + "/imports/" + name;
        auto indirect = ReadIndirectSymbols(path + ".objdump.txt");
        ASSERT_EQ(7u, indirect["__stubs"].size());
        ASSERT_EQ(2u, indirect["__got"].size());
        MacFile file(path.c_str());
        LoadMacFile(file);
        EXPECT_EQ(indirect["__stubs"], StubLabels(file));
        for (const char *pointers : {"__got", "__la_symbol_ptr"})
            for (const auto &entry : indirect[pointers]) {
                const Variable *slot = file.symbols.FindVariableByLocation(Address(entry.first));
                ASSERT_TRUE(slot) << std::hex << entry.first;
                EXPECT_EQ("__imp__" + entry.second, slot->NameText());
                ASSERT_FALSE(slot->locations.IsEmpty());
                EXPECT_EQ(8, slot->locations.At(0)->location->size);
            }
        for (AddrLocation *at = file.symbols.symbolsByAddress.First(); at; at = file.symbols.symbolsByAddress.Next(at)) {
            const Symbol *symbol = static_cast<const Symbol *>(at->data);
            if (symbol && symbol->kind == kSymLabel && std::string(symbol->NameText()) == "_sum_ints")
                EXPECT_TRUE(static_cast<const Label *>(symbol)->flags & Label::kEntry);
        }
        // The file's static variable (a local symbol of __DATA,__data)
        // names its address as data; clang -O2 folds it away.
        if (std::string(name) != "macho-x86_64-O0")
            continue;
        const AddrLocation *verbose = file.symbols.FindSymbolAt(Address(0x100002038));
        const Symbol *symbol = verbose ? static_cast<const Symbol *>(verbose->data) : nullptr;
        ASSERT_TRUE(symbol && symbol->kind == kSymLabel);
        EXPECT_STREQ("_verbose", symbol->NameText());
        EXPECT_EQ(Label::kData, static_cast<const Label *>(symbol)->flags & (Label::kData | Label::kEntry));
    }
}

TEST(MacFile, FixturesMatchObjdump)
{
    for (const FixtureCase &c : kFixtures) {
        SCOPED_TRACE(c.file);
        std::string path = MachFixture(c.file);
        std::vector<ObjdumpSection> expectedSections;
        std::multimap<uint64_t, std::string> expectedLabels;
        ReadObjdump(path + ".objdump.txt", expectedSections, expectedLabels);
        ASSERT_FALSE(expectedSections.empty());
        ASSERT_FALSE(expectedLabels.empty());

        BinaryFile probe(path.c_str());
        EXPECT_TRUE(MacFile::Probe(probe));
        MacFile file(path.c_str());
        LoadMacFile(file);
        EXPECT_STREQ(c.cpu, file.GetCpuName());
        EXPECT_STREQ(c.model, file.GetModelName());
        EXPECT_STREQ("mac", file.GetFormatName());

        ASSERT_EQ(static_cast<int>(expectedSections.size()), file.SectionCount());
        ASSERT_EQ(expectedSections.size(), c.flags.size());
        // Sorted by address, as the open road leaves them; the fixtures'
        // sections already ascend.
        for (int i = 0; i < file.SectionCount(); ++i) {
            const Section *s = file.SectionAt(i);
            SCOPED_TRACE(expectedSections[i].name);
            EXPECT_STREQ(expectedSections[i].name.c_str(), s->name.Text());
            EXPECT_EQ(expectedSections[i].vma, s->start.Value());
            EXPECT_EQ(expectedSections[i].size, s->size);
            EXPECT_EQ(c.flags[i], s->flags);
        }
        if (c.entry != 0)
            expectedLabels.emplace(c.entry, "_entry_");
        // The import stubs are named by the indirect symbol table (their
        // own test below), not by the symbol table's entries.
        std::multimap<uint64_t, std::string> labels = Labels(file);
        for (const auto &stub : StubLabels(file))
            for (auto at = labels.find(stub.first); at != labels.end() && at->first == stub.first; ++at)
                if (at->second == stub.second) {
                    labels.erase(at);
                    break;
                }
        EXPECT_EQ(expectedLabels, labels);
    }
}

// A file of one segment that maps all of it at `base`, followed by the
// given load command words (each command's cmd and cmdsize included).
std::vector<uint8_t> EntryFile(uint32_t cputype, bool is64, bool bigEndian, uint64_t base,
                               const std::vector<std::vector<uint32_t>> &commands)
{
    std::vector<uint32_t> words;
    const uint32_t headerSize = is64 ? 32 : 28;
    const uint32_t segmentSize = is64 ? 72 : 56;
    uint32_t sizeofcmds = segmentSize;
    for (const auto &command : commands)
        sizeofcmds += static_cast<uint32_t>(command.size() * 4);
    const uint32_t fileSize = headerSize + sizeofcmds + 0x100;
    words = {is64 ? 0xFEEDFACFu : 0xFEEDFACEu, cputype, 3, 2, static_cast<uint32_t>(commands.size() + 1), sizeofcmds, 0};
    if (is64)
        words.push_back(0);
    // The segment: cmd, cmdsize, a 16-byte name, vmaddr, vmsize, fileoff,
    // filesize, maxprot, initprot, nsects, flags.
    words.insert(words.end(), {is64 ? 0x19u : 1u, segmentSize, 0, 0, 0, 0});
    auto word = [&](uint64_t value) {
        if (is64) {
            // The most significant half first in a big-endian file.
            words.push_back(static_cast<uint32_t>(bigEndian ? value >> 32 : value));
            words.push_back(static_cast<uint32_t>(bigEndian ? value : value >> 32));
        } else {
            words.push_back(static_cast<uint32_t>(value));
        }
    };
    word(base);
    word(fileSize);
    word(0);
    word(fileSize);
    words.insert(words.end(), {5, 5, 0, 0});
    for (const auto &command : commands)
        words.insert(words.end(), command.begin(), command.end());
    std::vector<uint8_t> bytes(fileSize, 0);
    for (size_t i = 0; i < words.size(); ++i)
        Put32(bytes, i * 4, words[i], bigEndian);
    return bytes;
}

// A thread command of one state: flavor, count and the state's words,
// with `pcWord` set to the program counter (split in two for a 64-bit one).
std::vector<uint32_t> Thread(uint32_t flavor, uint32_t count, uint32_t pcWord, uint64_t pc, bool pc64,
                             bool bigEndian = false)
{
    std::vector<uint32_t> command = {5, 16 + count * 4, flavor, count};
    command.resize(4 + count, 0);
    if (4 + pcWord < command.size())
        command[4 + pcWord] = static_cast<uint32_t>(pc64 && bigEndian ? pc >> 32 : pc);
    if (pc64 && 5 + pcWord < command.size())
        command[5 + pcWord] = static_cast<uint32_t>(bigEndian ? pc : pc >> 32);
    return command;
}

TEST(MacFile, EntryPoint)
{
    const uint64_t base64 = 0x100000000;
    std::vector<uint32_t> wrapped = Thread(7, 44, 2 + 32, 0x100000f40, true);
    wrapped[4] = 4; // x86_THREAD_STATE: the inner flavor and count first
    wrapped[5] = 42;
    // The x86 state preceded by a state of another flavor.
    std::vector<uint32_t> twoStates = Thread(3, 4, 0, 0, false);
    std::vector<uint32_t> second = Thread(1, 16, 10, 0x2340, false);
    twoStates.insert(twoStates.end(), second.begin() + 2, second.end());
    twoStates[1] = static_cast<uint32_t>(twoStates.size() * 4);
    // A count that runs past its command.
    std::vector<uint32_t> overlong = Thread(1, 16, 10, 0x2340, false);
    overlong[3] = 0xFFFFFFFF;
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        uint64_t entry; // 0: none
    } cases[] = {
        // LC_MAIN: cmd, cmdsize, entryoff (u64), stacksize (u64).
        {"LC_MAIN", EntryFile(0x1000007, true, false, base64, {{0x80000028, 24, 0x120, 0, 0, 0}}), base64 + 0x120},
        {"LC_MAIN outside the segments", EntryFile(0x1000007, true, false, base64, {{0x80000028, 24, 0x9000, 0, 0, 0}}), 0},
        {"LC_MAIN too short", EntryFile(0x1000007, true, false, base64, {{0x80000028, 12, 0x120}}), 0},
        {"x86 eip", EntryFile(7, false, false, 0x1000, {Thread(1, 16, 10, 0x1f00, false)}), 0x1f00},
        {"x86_64 rip", EntryFile(0x1000007, true, false, base64, {Thread(4, 42, 32, 0x100000f00, true)}), 0x100000f00},
        {"x86_64 in x86_THREAD_STATE", EntryFile(0x1000007, true, false, base64, {wrapped}), 0x100000f40},
        {"second state", EntryFile(7, false, false, 0x1000, {twoStates}), 0x2340},
        {"ARM pc", EntryFile(12, false, false, 0x4000, {Thread(1, 17, 15, 0x4010, false)}), 0x4010},
        {"SPARC pc", EntryFile(14, false, true, 0x2000, {Thread(1, 19, 1, 0x2080, false, true)}), 0x2080},
        {"PPC64 srr0", EntryFile(0x1000012, true, true, base64, {Thread(5, 76, 0, 0x100000a00, true, true)}), 0x100000a00},
        {"state too short for eip", EntryFile(7, false, false, 0x1000, {Thread(1, 8, 10, 0x1f00, false)}), 0},
        {"count past the command", EntryFile(7, false, false, 0x1000, {overlong}), 0},
        {"unknown processor", EntryFile(0x42, false, false, 0x1000, {Thread(1, 16, 10, 0x1f00, false)}), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteTemp("entry", c.bytes);
        MacFile file(path.c_str());
        LoadMacFile(file);
        std::multimap<uint64_t, std::string> expected;
        if (c.entry != 0)
            expected.emplace(c.entry, "_entry_");
        EXPECT_EQ(expected, Labels(file));
        if (c.entry == 0)
            continue;
        // A procedure entry.
        const AddrLocation *at = file.symbols.symbolsByAddress.Find(Address(c.entry));
        ASSERT_NE(nullptr, at);
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        ASSERT_EQ(kSymLabel, symbol->kind);
        EXPECT_TRUE(static_cast<const Label *>(symbol)->flags & Label::kEntry);
    }
}

TEST(MacFile, HeaderFields)
{
    MacFile ppc(MachFixture("prog-ppc").c_str());
    ASSERT_TRUE(ppc.Open());
    EXPECT_EQ(1u, ppc.bigEndian);
    EXPECT_TRUE(ppc.is32Bit);
    EXPECT_EQ(28u, ppc.loadCommandStart);
    EXPECT_EQ(kMachMagic, ppc.header.magic);
    EXPECT_EQ(18u, ppc.header.cputype);
    EXPECT_EQ(10u, ppc.header.ncmds);
    EXPECT_EQ(0x15u, ppc.header.flags);

    MacFile x64(MachFixture("prog-x86_64").c_str());
    ASSERT_TRUE(x64.Open());
    EXPECT_EQ(0u, x64.bigEndian);
    EXPECT_FALSE(x64.is32Bit);
    EXPECT_EQ(32u, x64.loadCommandStart);
    EXPECT_EQ(kMachMagic64, x64.header.magic);
    EXPECT_EQ(14u, x64.header.ncmds);
}

TEST(MacFile, ProbeTakesTheFourMagicsOnly)
{
    struct Row {
        std::vector<uint8_t> bytes;
        bool taken;
        bool is32;
        uint32_t bigEndian;
    } rows[] = {
        {{0xFE, 0xED, 0xFA, 0xCE}, true, true, 1},
        {{0xFE, 0xED, 0xFA, 0xCF}, true, false, 1},
        {{0xCE, 0xFA, 0xED, 0xFE}, true, true, 0},
        {{0xCF, 0xFA, 0xED, 0xFE}, true, false, 0},
        {{0xCA, 0xFE, 0xBA, 0xBE}, false, true, 0}, // universal file
        {{0x7F, 'E', 'L', 'F'}, false, true, 0},
        {{0xFE, 0xED}, false, true, 0},
        {{}, false, true, 0},
    };
    for (const Row &row : rows) {
        std::vector<uint8_t> bytes = row.bytes;
        if (!bytes.empty())
            bytes.resize(64, 0);
        std::string path = WriteTemp("probe", bytes);
        BinaryFile probe(path.c_str());
        EXPECT_EQ(row.taken, MacFile::Probe(probe)) << std::hex << (bytes.empty() ? 0 : bytes[0]);
        if (!row.taken)
            continue;
        MacFile file(path.c_str());
        file.Open();
        EXPECT_EQ(row.is32, file.is32Bit);
        EXPECT_EQ(row.bigEndian, file.bigEndian);
        EXPECT_EQ(row.is32 ? kMachMagic : kMachMagic64, file.header.magic);
    }
    BinaryFile missing("/nonexistent/file");
    EXPECT_FALSE(MacFile::Probe(missing));
}

TEST(MacFile, CpuNames)
{
    struct Row {
        uint32_t cputype;
        const char *name;
    } rows[] = {{7, "x86"},         {12, "ARM"},         {14, "Sparc"}, {18, "PowerPC"},
                {0x1000007, "x86_64"}, {0x1000012, "PPC64"}, {6, "?"},     {0x100000C, "?"}};
    for (const Row &row : rows) {
        std::vector<uint8_t> bytes = {0xFE, 0xED, 0xFA, 0xCE, static_cast<uint8_t>(row.cputype >> 24),
                                      static_cast<uint8_t>(row.cputype >> 16), static_cast<uint8_t>(row.cputype >> 8),
                                      static_cast<uint8_t>(row.cputype)};
        bytes.resize(28, 0);
        std::string path = WriteTemp("cpu", bytes);
        MacFile file(path.c_str());
        file.Open();
        EXPECT_STREQ(row.name, file.GetCpuName()) << row.cputype;
    }
}

// The section kinds by type and attributes, and their view commands.
TEST(MacFile, SetSectionKind)
{
    MacFile file(MachFixture("prog-ppc").c_str());
    ASSERT_TRUE(file.Open());
    struct Row {
        uint32_t flags;
        uint64_t size;
        uint32_t expected;
        const char *command;
    } rows[] = {
        {0x80000000, 4, R | X, "dis -a 0x00001000"},
        {0x00000400, 4, R | X, "dis -a 0x00001000"},
        {0, 4, R | W, "hd -o 0x40"},
        {1, 4, Z, "hd -o 0x40"},
        {2, 4, R, "hd -o 0x40"},
        {7, 4, R, "hd -o 0x40"},
        {9, 4, R, "hd -o 0x40"},
        {0x80000408, 4, R | X, "dis -a 0x00001000"}, // symbol stubs of instructions: code
        {0x00000008, 4, I, "hd -o 0x40"},                // symbol stubs without them: not code
        {10, 4, I, "hd -o 0x40"},
        {10, 0, 0, "hd -o 0x40"},
    };
    for (const Row &row : rows) {
        MachSection record{};
        record.flags = row.flags;
        record.size = row.size;
        record.offset = 0x40;
        Section section(&file, 0x40, 4);
        section.start = Address(0x1000);
        EXPECT_EQ(row.expected, file.SetSectionKind(section, record)) << std::hex << row.flags;
        EXPECT_EQ(row.expected, section.flags);
        EXPECT_STREQ(row.command, section.viewCommand.Text()) << std::hex << row.flags;
    }
}

TEST(MacFile, FileMapOfThePowerPcFile)
{
    MacFile file(MachFixture("prog-ppc").c_str());
    LoadMacFile(file);
    const uint32_t size = file.fileSize;
    struct Row {
        const char *name;
        uint32_t offset, size, flags;
        uint64_t start;
        const char *command;
    } rows[] = {
        {"Mach-O Header", 0, 28, I, 0, "mac-dump -h"},
        {"__text", 0x600, 0x18, R | X, 0x1600, "dis -a 0x00001600"},
        {"__symbol_stub1", 0x618, 0x10, R | X, 0x1618, "dis -a 0x00001618"},
        {"__cstring", 0x628, 0x10, R, 0x1628, "hd -o 0x628"},
        // Code in the section list, data in the file map.
        {"__sixteen_chars_", 0x638, 8, R | W, 0x3000, "hd -o 0x638"},
        {"__data", 0x640, 8, R | W, 0x4640, "hd -o 0x640"},
        {".symtab", 0x650, 8 * 12, I, 0, "hd -o 0x650"},
        // Zero-fill sections lie one after another past the end of the file.
        {"__bss", size, 0x100, Z, 0x4740, "hd -o 0x0"},
        {"__common", size + 0x100, 0x200, Z, 0x4840, "hd -o 0x0"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Section *region = nullptr;
        for (int i = 0; i < file.fileMap.Count(); ++i)
            if (file.fileMap.At(i)->name == row.name)
                region = file.fileMap.At(i);
        ASSERT_NE(nullptr, region);
        EXPECT_EQ(row.offset, region->fileOffset);
        EXPECT_EQ(row.size, region->size);
        EXPECT_EQ(row.flags, region->flags);
        EXPECT_EQ(row.start, region->start.Value());
        EXPECT_STREQ(row.command, region->viewCommand.Text());
    }
    EXPECT_EQ(static_cast<int>(sizeof rows / sizeof rows[0]), file.fileMap.Count());

    // A second build changes nothing.
    std::multimap<uint64_t, std::string> labels = Labels(file);
    file.BuildFileMap();
    EXPECT_EQ(static_cast<int>(sizeof rows / sizeof rows[0]), file.fileMap.Count());
    EXPECT_EQ(labels, Labels(file));
}

} // namespace
