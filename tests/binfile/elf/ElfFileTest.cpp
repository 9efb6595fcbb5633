// Tests of the ELF reader on compiled fixtures: sections, symbols, modules,
// imports and the global pointer, checked against readelf's listings of
// the same files (tests/fixtures/elf/*.readelf).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "binfile/ELFFile.h"
#include "binfile/Module.h"
#include "binfile/Symbol.h"
#include "foundation/PagedAddrTable.h"
#include "ircore/Location.h"
#include "tests/binfile/elf/ElfTestSupport.h"

namespace {

std::string FixturePath(const char *name) { return std::string(ZAV_FIXTURES_DIR) + "/elf/" + name; }

// A PT_LOAD line of readelf -l.
struct Segment {
    uint32_t offset;
    uint64_t vaddr;
    uint32_t filesz;
    uint32_t memsz;
    uint32_t flags; // section flags: read 1, write 2, execute 4
};

struct Import {
    const char *name;
    uint64_t address;
};

struct Fixture {
    const char *file;
    const char *format; // format-name String
    const char *model;
    const char *cpu;
    uint64_t entry;
    size_t programHeaders;
    size_t sectionHeaders;
    std::vector<Segment> loads;
    uint64_t main;     // address of main
    uint64_t mangled;  // _ZN3zav6mangleEi, 0 when absent
    uint64_t counter;  // data symbol "counter", 0 when absent
    uint64_t gp;       // DT_PLTGOT + 0x7FF0, 0 without one
    std::vector<Import> imports; // from SHT_REL and SHT_RELA sections, in file order
};

const std::vector<Fixture> &Fixtures()
{
    static const std::vector<Fixture> fixtures = {
        {"prog-i686", "ELF32", "32", "x86", 0x8048480, 9, 27,
         {{0, 0x8048000, 0x680, 0x680, 5}, {0xF00, 0x8049F00, 0x124, 0x128, 3}},
         0x80483D0, 0x8048596, 0x804A020, 0x8049FF4 + 0x7FF0,
         {{"__gmon_start__", 0x8049FF0}, {"__libc_start_main", 0x804A000}, {"printf", 0x804A004},
          {"strcpy", 0x804A008}, {"getenv", 0x804A00C}, {"puts", 0x804A010}, {"strlen", 0x804A014}}},
        {"prog-x86_64", "ELF64", "64", "x86_64", 0x770, 11, 29,
         {{0, 0, 0x940, 0x940, 5}, {0xDD0, 0x1DD0, 0x26C, 0x270, 3}},
         0x6F0, 0x864, 0x2038, 0x1FE8 + 0x7FF0,
         {{"__libc_start_main", 0x1FC0}, {"_ITM_deregisterTMCloneTable", 0x1FC8}, {"__gmon_start__", 0x1FD0},
          {"_ITM_registerTMCloneTable", 0x1FD8}, {"__cxa_finalize", 0x1FE0}, {"getenv", 0x2000},
          {"strcpy", 0x2008}, {"puts", 0x2010}, {"strlen", 0x2018}, {"printf", 0x2020}}},
        {"prog-mips", "ELF32", "32", "MIPS", 0x710, 10, 30,
         {{0, 0, 0x970, 0x970, 5}, {0x970, 0x1970, 0x9C, 0xB0, 3}},
         0x620, 0x8A0, 0x1990, 0x19B0 + 0x7FF0,
         {{"_ITM_registerTMCloneTable", 0x19E0}, {"__gmon_start__", 0x19E8},
          {"_ITM_deregisterTMCloneTable", 0x19FC}, {"__cxa_finalize", 0x1A04}}},
        {"prog-mipsel", "ELF32", "32", "MIPSLE", 0x710, 10, 30,
         {{0, 0, 0x970, 0x970, 5}, {0x970, 0x1970, 0x9C, 0xB0, 3}},
         0x620, 0x8A0, 0x1990, 0x19B0 + 0x7FF0,
         {{"_ITM_registerTMCloneTable", 0x19E0}, {"__gmon_start__", 0x19E8},
          {"_ITM_deregisterTMCloneTable", 0x19FC}, {"__cxa_finalize", 0x1A04}}},
        {"prog-ppc", "ELF32", "32", "PowerPC", 0x10000434, 8, 27,
         {{0, 0x10000000, 0x68C, 0x68C, 5}, {0xEE0, 0x10001EE0, 0x158, 0x15C, 3}},
         0x10000390, 0x10000568, 0x10002034, 0x10002000 + 0x7FF0,
         {{"__gmon_start__", 0x10001FF0}, {"__libc_start_main", 0x10002000}, {"printf", 0x10002004},
          {"strcpy", 0x10002008}, {"getenv", 0x1000200C}, {"puts", 0x10002010}, {"__gmon_start__", 0x10002014},
          {"strlen", 0x10002018}}},
        {"prog-m68k", "ELF32", "32", "m68k", 0x800004FC, 8, 26,
         {{0, 0x80000000, 0x5E6, 0x5E6, 5}, {0xF08, 0x80001F08, 0x134, 0x138, 3}},
         0x80000470, 0x800005A8, 0x80002038, 0x80002000 + 0x7FF0,
         {{"main", 0x80002028}, {"__gmon_start__", 0x8000202C}, {"__libc_start_main", 0x8000200C},
          {"printf", 0x80002010}, {"strcpy", 0x80002014}, {"getenv", 0x80002018}, {"puts", 0x8000201C},
          {"__gmon_start__", 0x80002020}, {"strlen", 0x80002024}}},
        {"prog-sparc64", "ELF64", "64", "unknown", 0x100604, 8, 26,
         {{0, 0x100000, 0x814, 0x814, 5}, {0xDF0, 0x101DF0, 0x484, 0x488, 7}},
         0x100560, 0x1007C4, 0x102270, 0x102100 + 0x7FF0,
         // .rela.plt names PLT entries (code): labels, not variables.
         {{"__gmon_start__", 0x102008}}},
        {"prog-arm", "ELF32", "32", "ARM", 0x1049C, 9, 28,
         {{0, 0x10000, 0x708, 0x708, 5}, {0xF08, 0x11F08, 0x138, 0x13C, 3}},
         0x10404, 0x105B0, 0x1203C, 0x12000 + 0x7FF0,
         {{"__gmon_start__", 0x1202C}, {"__libc_start_main", 0x1200C}, {"printf", 0x12010},
          {"strcpy", 0x12014}, {"getenv", 0x12018}, {"puts", 0x1201C}, {"__gmon_start__", 0x12020},
          {"strlen", 0x12024}, {"abort", 0x12028}}},
        {"static-sparc", "ELF32", "32", "Sparc", 0x10094, 3, 7,
         {{0, 0x10000, 0xE4, 0xE4, 5}, {0xE4, 0x110E4, 0, 4, 3}},
         0x10094, 0, 0x110E4, 0, {}},
        {"lib-i686.so", "ELF32", "32", "x86", 0, 5, 25,
         {{0, 0, 0x538, 0x538, 5}, {0xEEC, 0x1EEC, 0x120, 0x124, 3}},
         0, 0, 0, 0x1FF4 + 0x7FF0,
         {{"_ITM_deregisterTMCloneTable", 0x1FE4}, {"__cxa_finalize", 0x1FE8}, {"__gmon_start__", 0x1FEC},
          {"_ITM_registerTMCloneTable", 0x1FF0}, {"malloc", 0x2000}, {"strlen", 0x2004}}},
    };
    return fixtures;
}

// The labels named `name`.
std::vector<Label *> LabelsNamed(ELFFile &file, const char *name)
{
    std::vector<Label *> out;
    GrowableArray<Symbol *> found;
    if (file.symbols.FindSymbols(name, found))
        for (int i = 0; i < found.Count(); ++i)
            if (found.At(i)->kind == kSymLabel)
                out.push_back(static_cast<Label *>(found.At(i)));
    return out;
}

// Every variable of the table, in address order.
std::vector<Variable *> AllVariables(ELFFile &file)
{
    std::vector<Variable *> out;
    const PagedAddrTable &table = file.symbols.variablesByAddress;
    for (AddrLocation *e = table.First(); e; e = table.Next(e))
        for (AddrLocation *r = e; r; r = r->chain)
            out.push_back(static_cast<Variable *>(r->data));
    return out;
}

// The imports of the fixture's list found as "__imp__" variables.
std::vector<std::pair<std::string, uint64_t>> ImportsOf(ELFFile &file, const Fixture &f)
{
    std::vector<std::pair<std::string, uint64_t>> out;
    for (const Import &import : f.imports) {
        std::string name = std::string("__imp__") + import.name;
        GrowableArray<Symbol *> found;
        file.symbols.LookupName(name.c_str(), found);
        for (int i = 0; i < found.Count(); ++i)
            if (found.At(i)->kind == kSymVariable && found.At(i)->GetAddress().Value() == import.address)
                out.emplace_back(name, import.address);
    }
    return out;
}

class ElfFixtureTest : public ::testing::TestWithParam<size_t> {};

TEST_P(ElfFixtureTest, HeadersNamesAndSegments)
{
    const Fixture &f = Fixtures()[GetParam()];
    auto file = LoadElfFile(FixturePath(f.file));
    EXPECT_STREQ(f.format, file->formatName.Text());
    EXPECT_STREQ("ELF", file->GetFormatName());
    EXPECT_STREQ(f.model, file->GetModelName());
    EXPECT_STREQ(f.cpu, file->GetCpuName());
    EXPECT_EQ(f.entry, file->Header().e_entry);
    EXPECT_EQ(f.programHeaders, file->ProgramHeaders().size());
    EXPECT_EQ(f.sectionHeaders, file->SectionHeaders().size());
    EXPECT_EQ(file->Is32Bit() ? 16u : 24u, file->SymbolEntrySize());

    // Each PT_LOAD segment is a section, and its memory beyond the file
    // bytes a zero-fill section behind it.
    for (const Segment &s : f.loads) {
        bool found = false, tail = s.memsz <= s.filesz;
        for (int i = 0; i < file->SectionCount(); ++i) {
            Section *section = file->SectionAt(i);
            if (section->name != "PT_LOAD")
                continue;
            if (section->fileOffset == s.offset && section->size == s.filesz && section->flags == s.flags &&
                section->start.Value() == s.vaddr)
                found = true;
            if (section->fileOffset == s.offset + s.filesz && section->size == s.memsz - s.filesz &&
                section->flags == (s.flags | kSectZeroFill) && section->start.Value() == s.vaddr + s.filesz)
                tail = true;
        }
        EXPECT_TRUE(found) << f.file << " segment at 0x" << std::hex << s.offset;
        EXPECT_TRUE(tail) << f.file << " tail of segment at 0x" << std::hex << s.offset;
    }

    // The global pointer.
    EXPECT_EQ(f.gp != 0, file->gotFlag != 0) << f.file;
    EXPECT_EQ(f.gp, file->gpValue.Value()) << f.file;
}

TEST_P(ElfFixtureTest, SymbolsAndImports)
{
    const Fixture &f = Fixtures()[GetParam()];
    auto file = LoadElfFile(FixturePath(f.file));

    if (f.main) {
        auto main = LabelsNamed(*file, "main");
        ASSERT_EQ(1u, main.size()) << f.file;
        EXPECT_EQ(f.main, main[0]->GetAddress().Value());
        EXPECT_EQ(Label::kEntry, main[0]->flags);
        // main lies in an executable section.
        Section *text = file->FindSectionByAddress(Address(f.main));
        ASSERT_NE(nullptr, text) << f.file;
        EXPECT_TRUE(text->flags & kSectExecute);
    }
    if (f.mangled) {
        auto mangled = LabelsNamed(*file, "zav::mangle(int )");
        ASSERT_EQ(1u, mangled.size()) << f.file;
        EXPECT_EQ(f.mangled, mangled[0]->GetAddress().Value());
        EXPECT_TRUE(LabelsNamed(*file, "_ZN3zav6mangleEi").empty());
    }
    if (f.counter) {
        // In the static program the untyped "__bss_start" comes first at
        // the address of the object "total", which names it all the same.
        auto counter = LabelsNamed(*file, f.mangled ? "counter" : "total");
        ASSERT_EQ(1u, counter.size()) << f.file;
        EXPECT_EQ(f.counter, counter[0]->GetAddress().Value());
        EXPECT_EQ(Label::kData, counter[0]->flags);
    }
    // The entry point is a procedure entry; a shared library has none
    // (e_entry 0 names its ELF header).
    auto entry = LabelsNamed(*file, "_entry_");
    ASSERT_EQ(f.entry ? 1u : 0u, entry.size());
    if (f.entry) {
        EXPECT_EQ(f.entry, entry[0]->GetAddress().Value());
        EXPECT_TRUE(entry[0]->flags & Label::kEntry);
    }

    // Imports: one variable per SHT_REL or SHT_RELA entry whose symbol has
    // a name, at the entry's r_offset, with an absolute location of a
    // pointer's size.
    auto imports = ImportsOf(*file, f);
    ASSERT_EQ(f.imports.size(), imports.size()) << f.file;
    size_t variables = 0;
    for (Variable *v : AllVariables(*file)) {
        // MIPS's reserved GOT entries are no imports.
        if (std::strncmp(v->NameText(), "_got_", 5) == 0)
            continue;
        ASSERT_EQ(0, std::strncmp(v->NameText(), "__imp__", 7)) << v->NameText();
        ASSERT_EQ(1, v->locations.Count());
        const Location *loc = v->locations.At(0)->location;
        EXPECT_EQ(kLocAbsolute, loc->kind);
        EXPECT_EQ(file->Is32Bit() ? 4 : 8, loc->size);
        EXPECT_EQ(v->GetAddress().Value(), loc->address.Value());
        ++variables;
    }
    EXPECT_EQ(f.imports.size(), variables) << f.file;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ElfFixtureTest, ::testing::Range<size_t>(0, 10),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             std::string name = Fixtures()[info.param].file;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(ElfFile, ModulesFromFileSymbols)
{
    auto file = LoadElfFile(FixturePath("prog-i686"));
    // readelf: FILE symbols crt1.o, prog.c, crtstuff.c, crtstuff.c and one
    // without a name.
    std::vector<std::string> names;
    for (int i = 0; i < file->symbols.modules.Count(); ++i)
        names.push_back(file->symbols.modules.At(i)->name.Text());
    EXPECT_EQ((std::vector<std::string>{"crt1.o", "prog.c", "crtstuff.c", "crtstuff.c"}), names);
}

TEST(ElfFile, VersionedNamesAndFirstSymbolAtAnAddress)
{
    auto file = LoadElfFile(FixturePath("lib-i686.so"));
    // "zav_api@@V2" is the default version: the version goes.
    auto v2 = LabelsNamed(*file, "zav_api");
    ASSERT_EQ(1u, v2.size());
    EXPECT_EQ(0x513u, v2[0]->GetAddress().Value());
    // "zav_api@V1" keeps its whole name.
    auto v1 = LabelsNamed(*file, "zav_api@V1");
    ASSERT_EQ(1u, v1.size());
    EXPECT_EQ(0x50Au, v1[0]->GetAddress().Value());

    // _start and _entry_ share an address in the program: both are kept
    // (the entry label is added regardless), but a second file symbol at
    // an address is dropped: __bss_start, _edata and completed.0 share
    // 0x804A024 in the i686 program.
    auto prog = LoadElfFile(FixturePath("prog-i686"));
    AddrLocation *at = prog->symbols.FindSymbolAt(Address(0x804A024));
    ASSERT_NE(nullptr, at);
    int count = 0;
    for (AddrLocation *r = at; r; r = r->chain)
        ++count;
    EXPECT_EQ(1, count);
    EXPECT_EQ(1u, LabelsNamed(*prog, "completed.0").size());
    EXPECT_TRUE(LabelsNamed(*prog, "_edata").empty());
}

TEST(ElfFile, FileMapRegions)
{
    auto file = LoadElfFile(FixturePath("prog-i686"));
    const SectionMap &map = file->fileMap;
    Section *header = map.FindByOffset(0);
    ASSERT_NE(nullptr, header);
    EXPECT_STREQ("ELF Header", header->name.Text());
    EXPECT_EQ(52u, header->size);
    EXPECT_STREQ("elf-dump -h", header->viewCommand.Text());
    Section *headers = map.FindByOffset(5628);
    ASSERT_NE(nullptr, headers);
    EXPECT_STREQ("Section Headers", headers->name.Text());
    EXPECT_EQ(27u * 40, headers->size);

    struct Region {
        uint32_t offset;
        const char *name;
        uint32_t size;
        uint32_t flags;
        const char *command;
    } regions[] = {
        {0x1C0, ".dynsym", 0x90, 1, "elf-dump -ty 0x1C0"},
        {0x250, ".dynstr", 0x71, 1, "elf-dump -s 0x250"},
        {0x30C, ".rel.plt", 0x30, 1, "elf-dump -r 0x30C"},
        {0x3D0, ".text", 0x1D5, 5, ""},
        {0x1018, ".data", 0xC, 3, ""},
        {0x1024, ".symtab", 0x2C0, 0, "elf-dump -t 0x1024"},
        {0x12E4, ".strtab", 0x235, 0, "elf-dump -s 0x12E4"},
        {0x1519, ".shstrtab", 0xE1, 0, "elf-dump -s 0x1519"},
    };
    for (const Region &r : regions) {
        Section *region = map.FindByOffset(r.offset);
        ASSERT_NE(nullptr, region) << r.name;
        EXPECT_STREQ(r.name, region->name.Text());
        EXPECT_EQ(r.offset, region->fileOffset) << r.name;
        EXPECT_EQ(r.size, region->size) << r.name;
        EXPECT_EQ(r.flags, region->flags) << r.name;
        EXPECT_STREQ(r.command, region->viewCommand.Text()) << r.name;
    }
    // .bss (SHT_NOBITS, 4 bytes at 0x1024) holds no file bytes: the region
    // at its offset is .symtab. Its header keeps the offset readelf shows,
    // but the look-up by offset finds the section that has bytes there.
    bool sawBss = false;
    for (const ElfSectionHeader &sh : file->SectionHeaders()) {
        if (sh.name == ".bss") {
            sawBss = true;
            EXPECT_EQ(0x1024u, sh.sh_offset);
            const ElfSectionHeader *found = file->FindSectionHeaderAtOffset(sh.sh_offset);
            ASSERT_NE(nullptr, found);
            EXPECT_STREQ(".symtab", found->name.Text());
        }
    }
    EXPECT_TRUE(sawBss);

    // A second call changes nothing.
    int count = map.Count();
    size_t variables = AllVariables(*file).size();
    file->BuildFileMap();
    EXPECT_EQ(count, map.Count());
    EXPECT_EQ(variables, AllVariables(*file).size());
}

// In a relocatable object, relocations against the object's own functions
// join its pieces: only the undefined "outside" gets a slot, and as the code
// calls it, the slot is the function itself (an import stub, no variable).
TEST(ElfFile, RelocatableObjectImportsOnlyUndefinedSymbols)
{
    auto file = LoadElfFile(FixturePath("calls-i686.o"));
    EXPECT_TRUE(AllVariables(*file).empty());
    GrowableArray<Symbol *> found;
    ASSERT_TRUE(file->symbols.FindSymbols("outside", found));
    ASSERT_EQ(1, found.Count());
    ASSERT_EQ(kSymLabel, found[0]->kind);
    EXPECT_TRUE(static_cast<Label *>(found[0])->flags & Label::kImportStub);
    EXPECT_GE(found[0]->GetAddress().Value(), 0x10000000u);
}

TEST(ElfFile, ProbeLooksAtTheMagicOnly)
{
    BinaryFile elf(FixturePath("prog-arm").c_str());
    EXPECT_TRUE(ELFFile::Probe(elf));
    BinaryFile source(FixturePath("prog.c").c_str());
    EXPECT_FALSE(ELFFile::Probe(source));
    BinaryFile missing(FixturePath("no-such-file").c_str());
    EXPECT_FALSE(ELFFile::Probe(missing));
}

} // namespace

namespace {

TEST(ElfFile, FindDynamicEntry)
{
    auto file = LoadElfFile(FixturePath("prog-mips"));
    uint64_t value = 0;
    ASSERT_TRUE(file->FindDynamicEntry(3, value)); // DT_PLTGOT
    EXPECT_EQ(0x19B0u, value);
    ASSERT_TRUE(file->FindDynamicEntry(0x70000013, value)); // DT_MIPS_GOTSYM
    EXPECT_EQ(8u, value);
    EXPECT_FALSE(file->FindDynamicEntry(0x7FFFFFFF, value));
    auto sparc = LoadElfFile(FixturePath("static-sparc"));
    EXPECT_FALSE(sparc->FindDynamicEntry(3, value));
}

} // namespace

namespace {

TEST(ElfFile, DebugInformationThroughTheDwarfReader)
{
    // A program compiled with DWARF-2 information: its functions come from
    // the DWARF reader; its symbols and sections from this reader.
    std::string path = std::string(ZAV_FIXTURES_DIR) + "/dwarf/i686-d2.elf";
    auto file = LoadElfFile(path);
    EXPECT_GT(file->symbols.functions.Count(), 0);
    EXPECT_FALSE(LabelsNamed(*file, "walk").empty());

    // The same file cut short: the DWARF reader stops by an exception,
    // which the loading catches; the file stays loaded.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string cut = std::string(::testing::TempDir()) + "zav-elf-cut-dwarf";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() * 3 / 4);
    auto shortFile = LoadElfFile(cut);
    EXPECT_STREQ("x86", shortFile->GetCpuName());
    std::remove(cut.c_str());
}

} // namespace

namespace {

TEST(ElfFile, CreateKeepsTheProject)
{
    Project *project = reinterpret_cast<Project *>(0x1000);
    std::unique_ptr<BinaryFile> file(ELFFile::Create(FixturePath("prog-ppc").c_str(), project));
    ASSERT_TRUE(file->Open());
    ELFFile *elf = dynamic_cast<ELFFile *>(file.get());
    ASSERT_NE(nullptr, elf);
    EXPECT_EQ(project, elf->project);
    EXPECT_STREQ("PowerPC", file->GetCpuName());
}

} // namespace

namespace {

TEST(ElfFile, SectionsOfTheI686Program)
{
    // readelf -l: PHDR, INTERP, LOAD, LOAD (0x124 of 0x128 bytes in the
    // file), DYNAMIC, NOTE, GNU_EH_FRAME, GNU_STACK, GNU_RELRO. Every
    // allocated section lies inside a segment (.bss in the zero-fill tail),
    // so the sections are the nine segments and the tail, and .got.plt:
    // its first byte is found in GNU_RELRO (the later segment), its last in
    // the second LOAD, so it does not count as covered.
    auto file = LoadElfFile(FixturePath("prog-i686"));
    std::vector<std::string> names;
    for (int i = 0; i < file->SectionCount(); ++i)
        names.push_back(file->SectionAt(i)->name.Text());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{".got.plt", "PT_DYNAMIC", "PT_INTERP", "PT_LOAD", "PT_LOAD", "PT_LOAD", "PT_NOTE",
                                        "PT_PHDR", "unknown", "unknown", "unknown"}),
              names);
}

// The i686 program with some header bytes changed.
std::unique_ptr<ELFFile> LoadPatched(const std::vector<std::pair<size_t, uint8_t>> &changes)
{
    std::ifstream in(FixturePath("prog-i686"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto &c : changes)
        bytes[c.first] = static_cast<char>(c.second);
    std::string path = std::string(::testing::TempDir()) + "zav-elf-patched";
    std::ofstream(path, std::ios::binary) << bytes;
    auto file = LoadElfFile(path);
    std::remove(path.c_str());
    return file;
}

TEST(ElfFile, ClassAndMachineBytes)
{
    for (uint8_t cls : {0, 1, 3}) {
        auto file = LoadPatched({{4, cls}});
        EXPECT_STREQ("32", file->GetModelName());
        EXPECT_STREQ("ELF32", file->formatName.Text());
    }
    // EM_MIPS in a little-endian file, machine 10 in a big-endian file
    // (the rest of the file then reads as nonsense, harmlessly).
    EXPECT_STREQ("MIPSLE", LoadPatched({{18, 8}})->GetCpuName());
    EXPECT_STREQ("MIPS", LoadPatched({{5, 2}, {18, 0}, {19, 10}})->GetCpuName());
    EXPECT_STREQ("unknown", LoadPatched({{18, 41}})->GetCpuName());
}

TEST(ElfFile, GlobalPointerOnlyForAnAddressInASection)
{
    // DT_PLTGOT (the 14th entry of .dynamic at 0xF08) moved to 0x10000000,
    // which no section holds.
    auto file = LoadPatched({{0xF08 + 13 * 8 + 4 + 3, 0x10}, {0xF08 + 13 * 8 + 4 + 2, 0}, {0xF08 + 13 * 8 + 4 + 1, 0},
                             {0xF08 + 13 * 8 + 4, 0}});
    EXPECT_EQ(0, file->gotFlag);
    EXPECT_EQ(0u, file->gpValue.Value());
}

} // namespace

namespace {

// Stripped programs: what the loader and the dynamic linker need still
// names code. readelf -d / -r / --dyn-syms of the unstripped programs.
TEST(ElfFile, StrippedProgramsKeepTheirDynamicNames)
{
    auto entryAt = [](ELFFile &file, uint64_t address, const char *name) {
        for (AddrLocation *at = file.symbols.FindSymbolAt(Address(address)); at; at = at->chain) {
            const Symbol *symbol = static_cast<const Symbol *>(at->data);
            if (symbol->kind == kSymLabel && (static_cast<const Label *>(symbol)->flags & Label::kEntry) &&
                (!name || std::strcmp(symbol->NameText(), name) == 0))
                return true;
        }
        return false;
    };
    // DT_INIT, DT_FINI and the one entry of DT_INIT_ARRAY and DT_FINI_ARRAY
    // (_init, _fini, frame_dummy, __do_global_dtors_aux): unnamed entries.
    auto x64 = LoadElfFile(FixturePath("prog-x86_64-stripped"));
    for (uint64_t address : {0x660u, 0x868u, 0x850u, 0x810u})
        EXPECT_TRUE(entryAt(*x64, address, nullptr)) << std::hex << address;
    // A defined function of .dynsym, demangled.
    auto mips = LoadElfFile(FixturePath("prog-mips-stripped"));
    EXPECT_TRUE(entryAt(*mips, 0x8A0, "zav::mangle(int )"));
    // SPARC's .rela.plt names the PLT entries, which are code.
    auto sparc = LoadElfFile(FixturePath("prog-sparc64-stripped"));
    EXPECT_TRUE(entryAt(*sparc, 0x1021A0, "printf"));
    GrowableArray<Symbol *> found;
    sparc->symbols.LookupName("__imp__printf", found);
    EXPECT_TRUE(found.IsEmpty());
}

TEST(ElfFile, DynamicTables)
{
    // DT_HASH: nchain 9 entries of 16 bytes, the size of .dynsym (0x90).
    auto i686 = LoadElfFile(FixturePath("prog-i686"));
    EXPECT_EQ(0x1C0u, i686->DynamicTables().symbolOffset);
    EXPECT_EQ(0x90u, i686->DynamicTables().symbolSize);
    EXPECT_EQ(0x250u, i686->DynamicTables().stringOffset);
    EXPECT_EQ(0x71u, i686->DynamicTables().stringSize);
    EXPECT_TRUE(i686->DynamicTables().IsLoaded());
    EXPECT_EQ(0x1024u, i686->StaticTables().symbolOffset);
    EXPECT_EQ(0x2C0u, i686->StaticTables().symbolSize);

    // Only DT_GNU_HASH: the size is that of the SHT_DYNSYM section (11
    // entries of 24 bytes), the strings are loaded.
    auto x64 = LoadElfFile(FixturePath("prog-x86_64"));
    EXPECT_EQ(0x108u, x64->DynamicTables().symbolSize);
    EXPECT_TRUE(x64->DynamicTables().IsLoaded());

    // No PT_DYNAMIC at all.
    auto sparc = LoadElfFile(FixturePath("static-sparc"));
    EXPECT_EQ(0xFFFFFFFFu, sparc->DynamicTables().symbolSize);
    EXPECT_FALSE(sparc->DynamicTables().IsLoaded());
    EXPECT_EQ(16u, sparc->SymbolEntrySize());
}

} // namespace

namespace {

// A fixture with some bytes changed, loaded from a temporary copy.
std::unique_ptr<ELFFile> LoadFixtureWith(const char *name, const std::vector<std::pair<size_t, uint8_t>> &changes)
{
    std::ifstream in(FixturePath(name), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto &c : changes)
        bytes[c.first] = static_cast<char>(c.second);
    std::string path = std::string(::testing::TempDir()) + "zav-elf-got-patched";
    std::ofstream(path, std::ios::binary) << bytes;
    auto file = LoadElfFile(path);
    std::remove(path.c_str());
    return file;
}

// GOT slots whose words the file fixes, against readelf -A (MIPS) and
// readelf -x .got -x .got2 with readelf -r of the same programs.
TEST(ElfFile, FixedGotWords)
{
    struct Slot {
        const char *file;
        uint64_t address;
        uint32_t size;
        bool fixed;
        uint64_t word;
    };
    const Slot slots[] = {
        {"prog-mips", 0x19B0, 4, false, 0},      // reserved: the lazy resolver
        {"prog-mips", 0x19B4, 4, false, 0},      // reserved: the module pointer
        {"prog-mips", 0x19B8, 4, true, 0x620},   // local: main
        {"prog-mips", 0x19C0, 4, true, 0},       // local: the page at 0
        {"prog-mips", 0x19BA, 4, false, 0},      // not at a slot's start
        {"prog-mips", 0x19B8, 8, false, 0},      // not a word of the class
        {"prog-mips", 0x19E0, 4, false, 0},      // global, undefined, value 0
        {"prog-mips", 0x19F4, 4, true, 0x8D0},   // global, undefined: strcpy's stub
        {"prog-mips", 0x1A08, 4, false, 0},      // past the global entries
        {"prog-ppc", 0x10001EEC, 4, true, 0x10000670}, // .got2: the text "x"
        {"prog-ppc", 0x10001FF0, 4, false, 0},   // .got, the loader's (GLOB_DAT)
        {"prog-ppc", 0x10001FF4, 4, true, 0x10001F00}, // .got: _DYNAMIC
        {"prog-ppc", 0x10002034, 4, false, 0},   // .sdata, no GOT
        {"prog-i686", 0x8049FF0, 4, false, 0},   // .got, word 0
        // A position-independent program: .got2 words 0 in the file, set
        // by R_PPC_RELATIVE relocations.
        {"../callargs/passing-ppc-O0", 0x2EC4, 4, true, 0x15F0}, // "[%s]\n"
        {"../callargs/passing-ppc-O0", 0x2E9C, 4, false, 0},     // R_PPC_ADDR32 of an undefined symbol
    };
    for (const Slot &s : slots) {
        auto file = LoadElfFile(FixturePath(s.file));
        uint64_t word = 0;
        EXPECT_EQ(s.fixed, file->FixedGotWord(s.address, s.size, word)) << s.file << " 0x" << std::hex << s.address;
        if (s.fixed)
            EXPECT_EQ(s.word, word) << s.file << " 0x" << std::hex << s.address;
    }
}

// MIPS imports: the global GOT entries of undefined symbols whose word the
// file does not fix are "__imp__" slots (readelf -A); an import called
// through its stub keeps the stub's word and gets none. Counts the file
// gives wrong make no slot outside the GOT.
TEST(ElfFile, MipsGlobalGotEntriesOfUndefinedSymbolsAreImportSlots)
{
    for (const char *name : {"../mips/data-be", "../mips/data-el"}) {
        auto file = LoadElfFile(FixturePath(name));
        std::vector<std::pair<std::string, uint64_t>> slots;
        for (Variable *v : AllVariables(*file))
            slots.emplace_back(v->NameText(), v->GetAddress().Value());
        const std::vector<std::pair<std::string, uint64_t>> expected = {
            {"_got_lazy_resolver", 0x108E0},                {"_got_module_pointer", 0x108E4},
            {"__imp___ITM_registerTMCloneTable", 0x10910}, {"__imp__stdout", 0x10914},
            {"__imp____gmon_start__", 0x1091C},             {"__imp__optind", 0x10920},
            {"__imp__stderr", 0x10924},                     {"__imp___ITM_deregisterTMCloneTable", 0x10928},
            {"__imp____cxa_finalize", 0x10930}};
        EXPECT_EQ(expected, slots) << name;
        uint64_t word = 0;
        EXPECT_TRUE(file->FixedGotWord(0x1090C, 4, word)) << name; // fputs: its stub
        EXPECT_EQ(0x850u, word) << name;
    }
    // DT_MIPS_SYMTABNO (entry 22 of .dynamic at 0x1FC, big-endian) made
    // 0x7FFFFFFF: the entries stop where the dynamic symbol table ends.
    auto wide = LoadFixtureWith("../mips/data-be", {{0x2B0, 0x7F}, {0x2B1, 0xFF}, {0x2B2, 0xFF}, {0x2B3, 0xFF}});
    EXPECT_EQ(9u, AllVariables(*wide).size());
    // DT_MIPS_GOTSYM (entry 24) made 0xFF000007: no global entry at all,
    // only the reserved ones.
    auto none = LoadFixtureWith("../mips/data-be", {{0x2C0, 0xFF}});
    EXPECT_EQ(2u, AllVariables(*none).size());
}

// MIPS: the two reserved GOT entries (readelf -A) are named for what the
// loader puts there; the second only with the top bit of its word set (a
// GNU extension), and neither past DT_MIPS_LOCAL_GOTNO.
TEST(ElfFile, MipsReservedGotEntriesAreNamed)
{
    auto names = [](ELFFile &file) {
        std::vector<std::string> found;
        for (Variable *v : AllVariables(file))
            if (v->GetAddress().Value() < 0x108E8)
                found.emplace_back(v->NameText());
        return found;
    };
    using Names = std::vector<std::string>;
    // The module pointer's word (0x80000000 at file offset 0x8E4) made 0.
    auto plain = LoadFixtureWith("../mips/data-be", {{0x8E4, 0x00}});
    EXPECT_EQ(Names{"_got_lazy_resolver"}, names(*plain));
    // DT_MIPS_LOCAL_GOTNO (entry 21 of .dynamic) made 1: entry 1 is the
    // first global one, fputs's.
    auto one = LoadFixtureWith("../mips/data-be", {{0x2A8, 0}, {0x2A9, 0}, {0x2AA, 0}, {0x2AB, 1}});
    EXPECT_EQ((Names{"_got_lazy_resolver", "__imp__fputs"}), names(*one));
}

TEST(ElfFile, FixedGotWordsWithCountsTheFileGivesWrong)
{
    // DT_MIPS_LOCAL_GOTNO (entry 21 of .dynamic at 0x1D8, big-endian) made
    // 0xFFFFFFFF: every slot of the GOT is local, nothing past its section.
    auto local = LoadFixtureWith("prog-mips", {{0x284, 0xFF}, {0x285, 0xFF}, {0x286, 0xFF}, {0x287, 0xFF}});
    uint64_t word = 0;
    EXPECT_TRUE(local->FixedGotWord(0x19E0, 4, word));
    EXPECT_EQ(0u, word);
    EXPECT_FALSE(local->FixedGotWord(0x19B0 + 4 * 100000, 4, word));
    // DT_MIPS_GOTSYM (entry 24) made 0xFF000000: above DT_MIPS_SYMTABNO, no
    // global entry is read.
    auto global = LoadFixtureWith("prog-mips", {{0x29C, 0xFF}});
    EXPECT_FALSE(global->FixedGotWord(0x19F4, 4, word));
    EXPECT_TRUE(global->FixedGotWord(0x19B8, 4, word));
}

} // namespace
