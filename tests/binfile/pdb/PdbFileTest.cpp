// Program database reader: the generated fixture (tests/fixtures/pdb) loaded
// through the PE program's NB10 debug record, the path look-up, and damaged
// databases that must be left out whole without a crash, hang or huge
// allocation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "binfile/FormatDetection.h"
#include "binfile/Module.h"
#include "binfile/PDBFile.h"
#include "binfile/PECoffFile.h"
#include "binfile/Symbol.h"
#include "foundation/NameTable.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Fixture(const char *name) { return std::string(ZAV_FIXTURES_DIR) + "/pdb/" + name; }

Bytes ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory under the test's temporary directory.
std::string TempDir(const char *name)
{
    std::string dir = testing::TempDir() + "pdbtest-" + name + "/";
    mkdir(dir.c_str(), 0700);
    unlink((dir + "pdbtest.pdb").c_str());
    return dir;
}

uint16_t Get16(const Bytes &b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t Get32(const Bytes &b, size_t at) { return Get16(b, at) | uint32_t(Get16(b, at + 2)) << 16; }
void Put16(Bytes &b, size_t at, uint16_t v)
{
    if (at + 2 <= b.size())
        memcpy(&b[at], &v, 2);
}
void Put32(Bytes &b, size_t at, uint32_t v)
{
    if (at + 4 <= b.size())
        memcpy(&b[at], &v, 4);
}

// The PE program the way the "open" road loads it: sections, libraries,
// file map (whose debug directory loads the program database).
std::unique_ptr<PECoffFile> LoadExe(const std::string &path)
{
    std::unique_ptr<BinaryFile> file(OpenBinaryFile(path.c_str(), nullptr));
    auto *pe = dynamic_cast<PECoffFile *>(file.get());
    if (!pe)
        return nullptr;
    file.release();
    pe->CreateSections();
    pe->SortSections();
    pe->LoadLibraryNames();
    pe->BuildFileMap();
    return std::unique_ptr<PECoffFile>(pe);
}

// The PE program opened with its sections, but without its file map.
std::unique_ptr<PECoffFile> OpenExe(const std::string &path)
{
    auto pe = std::make_unique<PECoffFile>(path.c_str());
    pe->Open();
    pe->CreateSections();
    pe->SortSections();
    return pe;
}

// The symbols of that kind filed under the name.
std::vector<Symbol *> Named(PECoffFile &pe, const char *name, uint32_t kind)
{
    GrowableArray<Symbol *> found;
    pe.symbols.LookupName(name, found);
    std::vector<Symbol *> out;
    for (Symbol *s : found)
        if (s->kind == kind)
            out.push_back(s);
    return out;
}

Function *FunctionNamed(PECoffFile &pe, const char *name)
{
    std::vector<Symbol *> found = Named(pe, name, kSymFunction);
    return found.size() == 1 ? static_cast<Function *>(found[0]) : nullptr;
}

// "name:offset" of each variable, joined by ",".
std::string FrameText(const GrowableArray<Variable *> &variables)
{
    std::string text;
    for (Variable *v : variables) {
        const Location *where = v->locations.Count() == 1 ? v->locations.At(0)->location : nullptr;
        if (!text.empty())
            text += ",";
        text += v->NameText();
        if (where && where->kind == kLocRegOffset && where->reg == PDBFile::kFrameRegister)
            text += ":" + std::to_string(where->value);
        else
            text += ":?";
    }
    return text;
}

std::string ScopeText(const Scope *scope)
{
    GrowableArray<Variable *> items;
    for (Symbol *s : scope->items) {
        items.Append(static_cast<Variable *>(s));
        EXPECT_EQ(static_cast<Variable *>(s)->scope, scope) << s->NameText();
    }
    return FrameText(items);
}

// Symbols of the fixture database in a table: modules, functions, labels.
bool HasPdbSymbols(PECoffFile &pe)
{
    return pe.symbols.modules.Count() > 0 || pe.symbols.functions.Count() > 0 || !Named(pe, "again", kSymLabel).empty();
}

constexpr uint64_t kCodeBase = 0x401000; // image base + base of code of pdbtest.exe

} // namespace

TEST(PdbFile, FixtureSymbolsLandInTheTable)
{
    auto pe = LoadExe(Fixture("pdbtest.exe"));
    ASSERT_TRUE(pe);
    EXPECT_STREQ(pe->pdbPath.Text(), "C:\\build\\pdbtest.pdb");

    ASSERT_EQ(pe->symbols.modules.Count(), 2);
    EXPECT_STREQ(pe->symbols.modules.At(0)->name.Text(), "obj\\main.obj");
    EXPECT_STREQ(pe->symbols.modules.At(1)->name.Text(), "obj\\util.obj");
    EXPECT_EQ(pe->symbols.modules.At(0)->owner, pe.get());

    struct {
        const char *name;
        uint64_t address;
        int32_t length;
        const char *parameters;
        const char *locals;
    } const functions[] = {
        {"main", kCodeBase + 0x10, 0x20, "argc:8,argv:12", "count:-4,total:-8"},
        {"helper", kCodeBase + 0x30, 8, "value:0", "buffer:-16"},
        {"util_work", kCodeBase + 0x40, 0x40, "", "scratch:-12"},
    };
    ASSERT_EQ(pe->symbols.functions.Count(), 3);
    for (const auto &row : functions) {
        SCOPED_TRACE(row.name);
        Function *f = FunctionNamed(*pe, row.name);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->linkageName, f->name);
        EXPECT_EQ(f->location.kind, uint32_t(kLocAbsolute));
        EXPECT_EQ(f->GetAddress().Value(), row.address);
        ASSERT_EQ(f->ScopeCount(), 1);
        EXPECT_EQ(f->ScopeAt(0)->start.Value(), row.address);
        EXPECT_EQ(f->ScopeAt(0)->length, row.length);
        EXPECT_EQ(FrameText(f->parameters), row.parameters);
        EXPECT_EQ(ScopeText(f->ScopeAt(0)), row.locals);
        EXPECT_EQ(pe->symbols.FindFunctionContaining(Address(row.address + 1)), f);
        // Entered by its address once.
        int atAddress = 0;
        for (AddrLocation *r = pe->symbols.FindSymbolAt(Address(row.address)); r; r = r->chain)
            atAddress += r->data == f;
        EXPECT_EQ(atAddress, 1);
    }

    // Labels, one with a negative offset below the base of code.
    for (auto [name, address] : {std::pair<const char *, uint64_t>{"again", kCodeBase + 0x18}, {"before_code", kCodeBase - 16}}) {
        std::vector<Symbol *> labels = Named(*pe, name, kSymLabel);
        ASSERT_EQ(labels.size(), 1u) << name;
        EXPECT_EQ(labels[0]->GetAddress().Value(), address) << name;
    }
    // Register variables, static data, unknown records and a stream that
    // is not a symbol stream add nothing; a local before the stream's
    // first procedure belongs to none.
    for (const char *name : {"in_register", "static_data", "bogus", "orphan"}) {
        GrowableArray<Symbol *> found;
        EXPECT_FALSE(pe->symbols.LookupName(name, found)) << name;
    }
}

TEST(PdbFile, RecordedPathThenBesideTheExecutable)
{
    std::string exe = Fixture("pdbtest.exe");
    struct {
        const char *recorded;
        bool loaded;
    } const cases[] = {
        {"C:\\build\\pdbtest.pdb", true},          // bare name beside the executable
        {"C:\\BUILD\\PDBTEST.PDB", true},          // without regard to case
        {"/nowhere/pdbtest.pdb", true},            // recorded directory missing
        {"pdbtest.json", false},                   // found, but not a database
        {"C:\\build\\missing.pdb", false},
        {"C:\\build\\", false},
        {"", false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.recorded);
        auto pe = OpenExe(exe);
        EXPECT_EQ(LoadPdb(pe.get(), row.recorded), row.loaded);
        EXPECT_EQ(HasPdbSymbols(*pe), row.loaded);
    }
    // As recorded, when that is a regular file.
    auto pe = OpenExe(exe);
    EXPECT_TRUE(LoadPdb(pe.get(), Fixture("pdbtest.pdb").c_str()));
    EXPECT_EQ(pe->symbols.functions.Count(), 3);
}

TEST(PdbFile, OnlyRegularFilesAreOpened)
{
    std::string dir = TempDir("special");
    WriteBytes(dir + "pdbtest.exe", ReadBytes(Fixture("pdbtest.exe")));
    // A FIFO beside the program would block a reader that opened it.
    ASSERT_EQ(mkfifo((dir + "pdbtest.pdb").c_str(), 0600), 0);
    auto pe = LoadExe(dir + "pdbtest.exe");
    ASSERT_TRUE(pe);
    EXPECT_FALSE(HasPdbSymbols(*pe));
    EXPECT_FALSE(LoadPdb(pe.get(), (dir + "pdbtest.pdb").c_str()));
    unlink((dir + "pdbtest.pdb").c_str());
    // A directory of that name.
    ASSERT_EQ(mkdir((dir + "pdbtest.pdb").c_str(), 0700), 0);
    EXPECT_FALSE(LoadPdb(pe.get(), (dir + "pdbtest.pdb").c_str()));
    EXPECT_FALSE(LoadPdb(pe.get(), "/dev/zero"));
    rmdir((dir + "pdbtest.pdb").c_str());
    EXPECT_FALSE(HasPdbSymbols(*pe));
}

namespace {

// Offsets within the fixture database, read from its header.
struct Layout {
    uint32_t pageSize;
    uint32_t directory;  // file offset of the stream directory
    uint32_t count;      // streams
    uint32_t pageLists;  // file offset of the directory's page numbers
};

Layout LayoutOf(const Bytes &pdb)
{
    Layout l;
    l.pageSize = Get32(pdb, 44);
    l.directory = Get16(pdb, 60) * l.pageSize;
    l.count = Get16(pdb, l.directory);
    l.pageLists = l.directory + 4 + 8 * l.count;
    return l;
}

// The fixture program beside a database variant, loaded.
std::unique_ptr<PECoffFile> LoadBeside(const Bytes &pdb)
{
    std::string dir = TempDir("variant");
    WriteBytes(dir + "pdbtest.exe", ReadBytes(Fixture("pdbtest.exe")));
    WriteBytes(dir + "pdbtest.pdb", pdb);
    return LoadExe(dir + "pdbtest.exe");
}

// File offset of byte `offset` of stream `index` (of the fixture's layout).
uint32_t StreamByte(const Bytes &pdb, uint32_t index, uint32_t offset)
{
    Layout l = LayoutOf(pdb);
    uint32_t list = l.pageLists;
    for (uint32_t i = 0; i < index; ++i) {
        uint32_t size = Get32(pdb, l.directory + 4 + 8 * i);
        if (size != 0xFFFFFFFF)
            list += 2 * ((size + l.pageSize - 1) / l.pageSize);
    }
    return Get16(pdb, list + 2 * (offset / l.pageSize)) * l.pageSize + offset % l.pageSize;
}

// A database of `pages` pages of `pageSize` whose stream directory (put
// on the pages behind them) is `directory`.
Bytes MakePdb(uint32_t pageSize, uint32_t pages, const Bytes &directory)
{
    uint32_t rootPages = static_cast<uint32_t>((directory.size() + pageSize - 1) / pageSize);
    Bytes pdb((pages + rootPages) * size_t(pageSize), 0);
    memcpy(pdb.data(), PDBFile::kSignature, PDBFile::kSignatureLength);
    pdb[39] = 0x1A;
    Put32(pdb, 44, pageSize);
    Put16(pdb, 48, 1);
    Put16(pdb, 50, static_cast<uint16_t>(pages + rootPages));
    Put32(pdb, 52, static_cast<uint32_t>(directory.size()));
    for (uint32_t i = 0; i < rootPages; ++i)
        Put16(pdb, 60 + 2 * i, static_cast<uint16_t>(pages + i));
    memcpy(pdb.data() + size_t(pages) * pageSize, directory.data(), directory.size());
    return pdb;
}

// A directory of `count` streams of `size` bytes whose pages are all `page`.
Bytes SharedPageDirectory(uint32_t count, uint32_t size, uint32_t pageSize, uint16_t page)
{
    Bytes directory(4 + 8 * size_t(count), 0);
    Put16(directory, 0, static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i)
        Put32(directory, 4 + 8 * i, size);
    uint32_t pages = (size + pageSize - 1) / pageSize;
    for (uint32_t i = 0; i < count * pages; ++i) {
        directory.push_back(static_cast<uint8_t>(page));
        directory.push_back(static_cast<uint8_t>(page >> 8));
    }
    return directory;
}

// Puts a symbol stream holding one module record on page 1 (of 4096 bytes).
Bytes WithModulePage(Bytes pdb)
{
    const uint8_t stream[] = {2, 0, 0, 0, 8, 0, 0x09, 0x00, 0, 0, 0, 0, 1, 'm'};
    if (pdb.size() >= 2 * 4096)
        memcpy(pdb.data() + 4096, stream, sizeof stream);
    return pdb;
}

} // namespace

// Damaged headers and directories: the database is left out whole, the
// program loads without it.
TEST(PdbFile, DamagedDatabasesAreLeftOut)
{
    const Bytes valid = ReadBytes(Fixture("pdbtest.pdb"));
    ASSERT_GT(valid.size(), 512u);
    const Layout l = LayoutOf(valid);
    const uint32_t size = static_cast<uint32_t>(valid.size());
    ASSERT_EQ(l.count, 6u);

    struct Variant {
        const char *name;
        std::function<void(Bytes &)> damage;
    };
    const Variant variants[] = {
        {"other version", [](Bytes &b) { b[33] = '7'; }},
        {"truncated signature", [](Bytes &b) { b.resize(20); }},
        {"header only", [](Bytes &b) { b.resize(60); }},
        {"page size 0", [](Bytes &b) { Put32(b, 44, 0); }},
        {"page size not a power of two", [](Bytes &b) { Put32(b, 44, 96); }},
        {"page size past the file", [](Bytes &b) { Put32(b, 44, 0x80000000u); }},
        {"root size 0", [](Bytes &b) { Put32(b, 52, 0); }},
        {"root size past the file", [&](Bytes &b) { Put32(b, 52, size + 1); }},
        {"root size that wraps", [](Bytes &b) { Put32(b, 52, 0xFFFFFFFFu); }},
        {"root page past the end", [](Bytes &b) { Put16(b, 60, 0xFFFF); }},
        {"root page list past the end", [&](Bytes &b) { Put32(b, 44, 1); Put32(b, 52, size); }},
        {"file cut in the directory", [&](Bytes &b) { b.resize(l.directory + 8); }},
        {"stream count past the directory", [&](Bytes &b) { Put16(b, l.directory, 0xFFFF); }},
        {"stream count one too many", [&](Bytes &b) { Put16(b, l.directory, 7); }},
        {"stream size that wraps", [&](Bytes &b) { Put32(b, l.directory + 4 + 8 * 3, 0xFFFFFFF9u); }},
        {"stream size past the file", [&](Bytes &b) { Put32(b, l.directory + 4 + 8 * 3, 0x7FFFFFFFu); }},
        {"stream page past the end", [&](Bytes &b) { Put16(b, l.pageLists, 0xFFFF); }},
        {"last stream page past the end", [&](Bytes &b) { Put16(b, l.directory + Get32(b, 52) - 2, 0x4000); }},
        {"streams sharing pages beyond the file",
         [](Bytes &b) { b = WithModulePage(MakePdb(4096, 2, SharedPageDirectory(1000, 4096, 4096, 1))); }},
        {"huge directory of shared pages",
         [](Bytes &b) { b = WithModulePage(MakePdb(4096, 2, SharedPageDirectory(0xFFFF, 4096, 4096, 1))); }},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        Bytes bytes = valid;
        v.damage(bytes);
        auto pe = LoadBeside(bytes);
        ASSERT_TRUE(pe);
        EXPECT_GT(pe->SectionCount(), 0);
        EXPECT_FALSE(HasPdbSymbols(*pe));
        EXPECT_FALSE(LoadPdb(pe.get(), (testing::TempDir() + "pdbtest-variant/pdbtest.pdb").c_str()));
        EXPECT_FALSE(HasPdbSymbols(*pe));
    }
}

// Damaged symbol records: the walk stays inside its stream and stops at a
// length below 2; the records before the damage are kept.
TEST(PdbFile, DamagedRecordsStayInTheirStream)
{
    const Bytes valid = ReadBytes(Fixture("pdbtest.pdb"));
    // Stream 3: signature, S_COMPILE (8 bytes), S_OBJNAME "obj\main.obj",
    // then the first procedure; stream 4: the "orphan" local first.
    const uint32_t objName = StreamByte(valid, 3, 12);
    const uint32_t firstProc = StreamByte(valid, 3, 12 + 24);
    struct Variant {
        const char *name;
        std::function<void(Bytes &)> damage;
        int modules;
        int functions;
    };
    const Variant variants[] = {
        {"intact", [](Bytes &) {}, 2, 3},
        {"record length 0", [&](Bytes &b) { Put16(b, objName, 0); }, 1, 1},
        {"record length 1", [&](Bytes &b) { Put16(b, objName, 1); }, 1, 1},
        {"record length past the stream", [&](Bytes &b) { Put16(b, objName, 0xFFFF); }, 2, 1},
        {"name longer than its record", [&](Bytes &b) { b[objName + 8] = 0xFF; }, 2, 3},
        {"procedure length past the stream", [&](Bytes &b) { Put16(b, firstProc, 0xFFF0); }, 2, 2},
        {"stream signature not 2", [&](Bytes &b) { Put32(b, StreamByte(b, 3, 0), 1); }, 1, 1},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        Bytes bytes = valid;
        v.damage(bytes);
        auto pe = LoadBeside(bytes);
        ASSERT_TRUE(pe);
        EXPECT_EQ(pe->symbols.modules.Count(), v.modules);
        EXPECT_EQ(pe->symbols.functions.Count(), v.functions);
    }
}

// A long run of nested procedure records, each with frame variables, and a
// stream on the directory's own page: no recursion, no harm.
TEST(PdbFile, ManyProceduresAndSelfReferencingStreams)
{
    Bytes symbols = {2, 0, 0, 0};
    auto add = [&](uint16_t type, const Bytes &fields) {
        Bytes record = {0, 0, static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8)};
        record.insert(record.end(), fields.begin(), fields.end());
        Put16(record, 0, static_cast<uint16_t>(record.size() - 2));
        symbols.insert(symbols.end(), record.begin(), record.end());
    };
    const int kProcs = 3000;
    for (int i = 0; i < kProcs; ++i) {
        Bytes proc(7 * 4 + 4 + 2 + 1 + 2, 0);
        Put32(proc, 12, 4);      // length
        Put32(proc, 28, 4 * i);  // offset
        proc[35] = 1;
        proc[36] = 'p';
        add(PDBFile::kRecProc32, proc);
        add(PDBFile::kRecBpRel32, {0xFC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 'l'});
        add(PDBFile::kRecBpRel32, {8, 0, 0, 0, 0, 0, 0, 0, 1, 'a'});
    }
    const uint32_t pageSize = 4096;
    const uint32_t dataPages = static_cast<uint32_t>((symbols.size() + pageSize - 1) / pageSize);
    // Stream 0: the symbols on pages 1...; stream 1: the directory's own page.
    Bytes directory(4 + 16, 0);
    Put16(directory, 0, 2);
    Put32(directory, 4, static_cast<uint32_t>(symbols.size()));
    Put32(directory, 12, 4 + 16 + 2 * (dataPages + 1));
    for (uint32_t i = 0; i < dataPages; ++i)
        directory.insert(directory.end(), {static_cast<uint8_t>(1 + i), 0});
    const uint16_t rootPage = static_cast<uint16_t>(1 + dataPages);
    directory.insert(directory.end(), {static_cast<uint8_t>(rootPage), static_cast<uint8_t>(rootPage >> 8)});
    Bytes pdb = MakePdb(pageSize, 1 + dataPages, directory);
    memcpy(pdb.data() + pageSize, symbols.data(), symbols.size());

    auto pe = LoadBeside(pdb);
    ASSERT_TRUE(pe);
    ASSERT_EQ(pe->symbols.functions.Count(), kProcs);
    Function *last = pe->symbols.functions.At(kProcs - 1);
    EXPECT_EQ(last->GetAddress().Value(), kCodeBase + 4 * (kProcs - 1));
    EXPECT_EQ(FrameText(last->parameters), "a:8");
    EXPECT_EQ(ScopeText(last->ScopeAt(0)), "l:-4");
}

// Random byte changes anywhere in the database, from a fixed seed: each
// copy is either walked or left out, within its bounds.
TEST(PdbFile, RandomlyDamagedCopiesLoadSafely)
{
    const Bytes valid = ReadBytes(Fixture("pdbtest.pdb"));
    const std::string path = TempDir("random") + "pdbtest.pdb";
    auto pe = OpenExe(Fixture("pdbtest.exe"));
    std::mt19937 random(13);
    for (int round = 0; round < 400; ++round) {
        Bytes bytes = valid;
        int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (round % 50 == 0)
            bytes.resize(random() % bytes.size());
        WriteBytes(path, bytes);
        LoadPdb(pe.get(), path.c_str());
    }
}
