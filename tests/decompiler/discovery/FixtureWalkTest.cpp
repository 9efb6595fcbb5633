// The walk on the committed programs: procedures at the function symbols of
// the unstripped ELF programs of every processor (readelf's listings) and at
// the entries and exports of the MinGW programs (objdump's), instruction
// lengths of the stripped x86 programs against objdump's, and the targets of
// the switch tables of the no-PIE programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "binfile/IndirectJumpTable.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "tests/decompiler/WalkTestSupport.h"

namespace {

using namespace walktest;

// Defined FUNC symbols of readelf's symbol tables ("Num: Value Size FUNC
// Bind Vis Ndx Name"), by value.
std::set<uint64_t> ReadelfFunctions(const std::string &path)
{
    std::set<uint64_t> out;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return out;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long value = 0, size = 0;
        char type[32], bind[32], vis[32], ndx[32];
        if (std::sscanf(line, " %*u: %llx %llu %31s %31s %31s %31s", &value, &size, type, bind, vis, ndx) == 6 &&
            std::strcmp(type, "FUNC") == 0 && std::strcmp(ndx, "UND") != 0 && value != 0)
            out.insert(value);
    }
    std::fclose(f);
    return out;
}

bool InCode(BinaryFile &file, uint64_t address)
{
    const Section *section = file.FindSectionByAddress(Address(address));
    return section && (section->flags & kSectExecute);
}

// Procedures expected at every address, none missing.
void ExpectProcs(BinaryFile &file, const std::set<uint64_t> &addresses, const char *what)
{
    ProcList *procs = file.symbols.Procs();
    ASSERT_NE(procs, nullptr) << what;
    for (uint64_t a : addresses)
        EXPECT_NE(procs->FindByAddress(Address(a)), nullptr) << what << ": no procedure at 0x" << std::hex << a;
}

class ElfProcedures : public ::testing::TestWithParam<const char *> {};

TEST_P(ElfProcedures, EveryFunctionSymbolInCodeIsAProcedure)
{
    std::string name = std::string("elf/") + GetParam();
    std::unique_ptr<BinaryFile> file = LoadFixture(name.c_str());
    ASSERT_TRUE(file);
    ASSERT_NE(file->processor, nullptr) << file->GetCpuName();
    std::set<uint64_t> functions;
    for (uint64_t a : ReadelfFunctions(FixturePath((name + ".readelf").c_str())))
        if (InCode(*file, a))
            functions.insert(a);
    ASSERT_GE(functions.size(), 2u);
    {
        CodeWalker walker;
        walker.SetFile(file.get());
        EXPECT_LT(WalkCodeSymbols(walker, *file), 20) << "the walk reaches a fixed point";
        ExpectProcs(*file, functions, GetParam());
        // Every direct call found leads to a procedure.
        for (AddrLocation *at = walker.branches.First(); at; at = walker.branches.Next(at)) {
            const WalkBranch *b = static_cast<const WalkBranch *>(at->data);
            if ((b->flags & kWalkCall) && (b->flags & kWalkTargetKnown) && InCode(*file, b->target.Value()))
                EXPECT_NE(file->symbols.Procs()->FindByAddress(b->target), nullptr)
                    << std::hex << "call at 0x" << b->from.Value() << " to 0x" << b->target.Value();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ElfProcedures,
                         ::testing::Values("prog-i686", "prog-x86_64", "prog-mips", "prog-mipsel", "prog-ppc",
                                           "prog-m68k", "prog-arm", "static-sparc"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string n = info.param;
                             for (char &c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

// objdump's function symbols of a PE file: address -> name.
std::map<uint64_t, std::string> PeFunctions(const std::string &path)
{
    std::map<uint64_t, std::string> out;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return out;
    unsigned long long address;
    char name[256];
    while (std::fscanf(f, "%llx %255s", &address, name) == 2)
        out[address] = name;
    std::fclose(f);
    return out;
}

class PeProcedures : public ::testing::TestWithParam<const char *> {};

TEST_P(PeProcedures, FunctionSymbolsAreWalkedAndMainAndItsCalleesAreProcedures)
{
    std::string name = std::string("pe/") + GetParam();
    std::unique_ptr<BinaryFile> file = LoadFixture(name.c_str());
    ASSERT_TRUE(file);
    ASSERT_NE(file->processor, nullptr) << file->GetCpuName();
    std::map<uint64_t, std::string> functions = PeFunctions(FixturePath((name + ".functions").c_str()));
    ASSERT_FALSE(functions.empty());
    CodeWalker walker;
    walker.SetFile(file.get());
    EXPECT_LT(WalkCodeSymbols(walker, *file), 20);

    std::set<uint64_t> procs;
    for (const auto &f : functions) {
        const Section *section = file->FindSectionByAddress(Address(f.first));
        ASSERT_NE(section, nullptr) << f.second;
        // The reader labels the external symbols: each is walked.
        if (file->symbols.FindSymbolAt(Address(f.first)))
            EXPECT_NE(section->CodeMapByteAt(Address(f.first)), 0) << f.second << " not walked";
        const std::string bare = f.second[0] == '_' ? f.second.substr(1) : f.second;
        if (bare == "main" || bare == "classify" || bare == "sum" || bare == "DllMain")
            procs.insert(f.first);
    }
    ExpectProcs(*file, procs, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PeProcedures,
                         ::testing::Values("hello32.exe", "hello64.exe", "testdll32.dll", "testdll64.dll",
                                           "tables32.exe", "tables64.exe"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string n = info.param;
                             for (char &c : n)
                                 if (c == '.')
                                     c = '_';
                             return n;
                         });

// After the whole-file analysis every function of objdump's list is a
// procedure: the external ones, the static ones (storage class 3 with the
// type "function"), also those that only a pointer reaches (MinGW's
// "__pformat_*" helpers through their callers' tables, "dtoa_lock_cleanup"),
// and the entry point.
TEST_P(PeProcedures, EveryFunctionSymbolIsAProcedureAfterTheAnalysis)
{
    std::string name = std::string("pe/") + GetParam();
    std::unique_ptr<BinaryFile> file = LoadFixture(name.c_str());
    ASSERT_TRUE(file);
    const std::map<uint64_t, std::string> functions = PeFunctions(FixturePath((name + ".functions").c_str()));
    ASSERT_FALSE(functions.empty());
    std::string missing;
    {
        ScopedMainFile project(file.get());
        FileAnalyzer analyzer;
        analyzer.Analyze(&project);
        for (const auto &f : functions)
            if (!file->symbols.FindProcByAddress(Address(f.first)) && !analyzer.FindProc(Address(f.first)))
                missing += " " + f.second;
        analyzer.walker.SetFile(nullptr);
    }
    EXPECT_EQ(missing, "");
}

TEST(PeImports, JumpsThroughImportSlotsNameTheirThunks)
{
    // MinGW's i686 code calls strlen through the thunk "_strlen", a jump
    // through the slot "__imp__strlen": the thunk gets the label "strlen".
    std::unique_ptr<BinaryFile> file = LoadFixture("pe/hello32.exe");
    ASSERT_TRUE(file);
    CodeWalker walker;
    walker.SetFile(file.get());
    WalkCodeSymbols(walker, *file);
    GrowableArray<Symbol *> found;
    ASSERT_TRUE(file->symbols.FindSymbols("strlen", found));
    ASSERT_EQ(found.Count(), 1);
    const Address thunk = found[0]->GetAddress();
    GrowableArray<Symbol *> coff;
    ASSERT_TRUE(file->symbols.FindSymbols("_strlen", coff));
    EXPECT_EQ(coff[0]->GetAddress(), thunk);
    ASSERT_NE(walker.FindBranch(thunk), nullptr);
    EXPECT_EQ(walker.FindBranch(thunk)->flags, uint32_t(kWalkJump | kWalkIndirect));
}

// objdump's instruction lengths: address -> length.
std::map<uint64_t, unsigned> ReadLengths(const std::string &path)
{
    std::map<uint64_t, unsigned> out;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return out;
    unsigned long long address;
    unsigned length;
    while (std::fscanf(f, "%llx %u", &address, &length) == 2)
        out[address] = length;
    std::fclose(f);
    return out;
}

class StrippedX86 : public ::testing::TestWithParam<const char *> {};

TEST_P(StrippedX86, EveryDecodedInstructionHasObjdumpsLength)
{
    std::string name = std::string("x86/") + GetParam();
    std::unique_ptr<BinaryFile> file = LoadFixture(name.c_str());
    ASSERT_TRUE(file);
    std::map<uint64_t, unsigned> lengths = ReadLengths(FixturePath((name + ".lengths").c_str()));
    ASSERT_GT(lengths.size(), 100u);
    CodeWalker walker;
    walker.SetFile(file.get());
    WalkCodeSymbols(walker, *file);

    // Every byte of .text (the range objdump listed) where the walk decoded
    // an instruction.
    const uint64_t first = lengths.begin()->first;
    const uint64_t last = lengths.rbegin()->first;
    size_t decoded = 0;
    for (uint64_t a = first; a <= last; ++a) {
        const Section *section = file->FindSectionByAddress(Address(a));
        ASSERT_NE(section, nullptr);
        uint8_t mapped = section->CodeMapByteAt(Address(a));
        if (!mapped)
            continue;
        ++decoded;
        auto it = lengths.find(a);
        ASSERT_NE(it, lengths.end()) << "decoded inside an instruction at 0x" << std::hex << a;
        EXPECT_EQ(mapped & kCodeMapLengthMask, it->second) << "at 0x" << std::hex << a;
    }
    // The start-up code hands main to the C library as data, so the walk
    // from the entry point covers the start-up code only.
    EXPECT_GE(decoded, 10u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StrippedX86, ::testing::Values("prog-i686", "prog-x86_64"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(std::strchr(info.param, '-') + 1);
                         });

// objdump's table lines: "jump table target", hexadecimal.
std::map<uint64_t, std::vector<uint64_t>> ReadTables(const std::string &path, std::map<uint64_t, uint64_t> &tables)
{
    std::map<uint64_t, std::vector<uint64_t>> out;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return out;
    unsigned long long jump, table, target;
    while (std::fscanf(f, "%llx %llx %llx", &jump, &table, &target) == 3) {
        out[jump].push_back(target);
        tables[jump] = table;
    }
    std::fclose(f);
    return out;
}

class SwitchTables : public ::testing::TestWithParam<const char *> {};

TEST_P(SwitchTables, TableTargetsAreObjdumps)
{
    std::string name = std::string("elf/") + GetParam();
    std::unique_ptr<BinaryFile> file = LoadFixture(name.c_str());
    ASSERT_TRUE(file);
    std::map<uint64_t, uint64_t> tables;
    std::map<uint64_t, std::vector<uint64_t>> expected = ReadTables(FixturePath((name + ".tables").c_str()), tables);
    ASSERT_FALSE(expected.empty());
    ScopedMainFile project(file.get());
    {
        FileAnalyzer analyzer;
        analyzer.walker.SetFile(file.get());
        WalkCodeSymbols(analyzer.walker, *file);
        int rounds = 0;
        while (analyzer.ResolveIndirectJumps() && rounds < 10) {
            ++rounds;
            analyzer.walker.Reset();
            WalkCodeSymbols(analyzer.walker, *file);
        }
        EXPECT_EQ(rounds, 1) << "one table found, read once, walked again";

        for (const auto &entry : expected) {
            IndirectJump *jump = file->symbols.indirectJumps.FindJump(Address(entry.first));
            ASSERT_NE(jump, nullptr) << std::hex << entry.first;
            EXPECT_EQ(jump->table, Address(tables[entry.first]));
            std::vector<uint64_t> targets;
            for (Address a : jump->targets)
                targets.push_back(a.Value());
            // objdump lists entries in table order; repeated targets are kept once.
            std::vector<uint64_t> unique;
            for (uint64_t t : entry.second)
                if (std::find(unique.begin(), unique.end(), t) == unique.end())
                    unique.push_back(t);
            EXPECT_EQ(targets, unique);
            const WalkBranch *branch = analyzer.walker.FindBranch(Address(entry.first));
            ASSERT_NE(branch, nullptr);
            EXPECT_EQ(branch->targets.Count(), static_cast<int>(unique.size()));
            for (uint64_t t : unique)
                EXPECT_NE(analyzer.walker.FindLabel(Address(t)), nullptr) << std::hex << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SwitchTables, ::testing::Values("switch-i686", "switch-x86_64"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(std::strchr(info.param, '-') + 1);
                         });

} // namespace

namespace {

using namespace walktest;

// The dispatch switch of tests/fixtures/switch (15 dense cases in a loop)
// built for every processor and format: the analysis finds its table, reads
// it in the build's own entry format and takes its entry count from the
// range check before the jump.
TEST(SwitchBuilds, EveryBuildHasItsTableBoundedByTheRangeCheck)
{
    struct Case {
        const char *build;
        uint64_t jump, table;
        const char *mode;
        uint64_t firstTarget; // case 0
    } cases[] = {
        {"i686-O0", 0x0804919B, 0x0804A008, "a4", 0x0804919D},
        {"i686-O2", 0x080491B7, 0x0804A008, "a4", 0x080492C0},
        {"i686-pie-O0", 0x11EE, 0x2008, "g4", 0x11F0},
        {"i686-pie-O2", 0x1208, 0x2008, "g4", 0x1310},
        {"x86_64-O0", 0x40116E, 0x402008, "a8", 0x401170},
        {"x86_64-O2", 0x401160, 0x402008, "a8", 0x401280},
        {"x86_64-pie-O0", 0x11A7, 0x2004, "o4", 0x11A9},
        {"x86_64-pie-O2", 0x118F, 0x2004, "o4", 0x12B0},
        {"arm-O0", 0x5CC, 0x5D4, "c4", 0x5D4},
        {"arm-O2", 0x598, 0x5A0, "c4", 0x5A0},
        {"mips-O0", 0x7F8, 0xB80, "g4", 0x800},
        {"mips-O2", 0x7E8, 0x9D0, "g4", 0x924},
        {"ppc-O0", 0x6AC, 0x980, "o4", 0x6B0},
        {"ppc-O2", 0x6B0, 0x920, "o4", 0x810},
        {"sparc-O0", 0x101A8, 0x100D8, "a4", 0x101B0},
        {"sparc-O2", 0x10190, 0x100F4, "a4", 0x102A8},
        {"m68k-O0", 0x80000424, 0x80000428, "o2", 0x80000446},
        {"m68k-O2", 0x80000432, 0x80000436, "o2", 0x800005E8},
        {"pe-i386-O0.exe", 0x401609, 0x404044, "a4", 0x40160B},
        {"pe-i386-O2.exe", 0x4015F7, 0x404044, "a4", 0x401710},
        {"pe-x86_64-O0.exe", 0x1400015AE, 0x140004000, "o4", 0x1400015B0},
        {"pe-x86_64-O2.exe", 0x140001587, 0x140004000, "o4", 0x1400016C0},
        {"macho-x86_64-O0", 0x100000457, 0x1000005B0, "o4", 0x100000459},
        {"macho-x86_64-O2", 0x100000444, 0x100000560, "o4", 0x100000446},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.build);
        std::unique_ptr<BinaryFile> file = LoadFixture((std::string("switch/") + c.build).c_str());
        ASSERT_TRUE(file);
        ScopedMainFile project(file.get());
        FileAnalyzer analyzer;
        analyzer.Analyze(&project);
        const IndirectJump *jump = file->symbols.indirectJumps.FindJump(Address(c.jump));
        ASSERT_NE(jump, nullptr);
        EXPECT_EQ(jump->table, Address(c.table));
        EXPECT_STREQ(JumpTableFormatName(jump), c.mode);
        EXPECT_EQ(jump->rangeCount, 15);
        ASSERT_EQ(jump->targets.Count(), 15);
        EXPECT_EQ(jump->targets.At(0), Address(c.firstTarget));
        const WalkBranch *branch = analyzer.walker.FindBranch(Address(c.jump));
        ASSERT_NE(branch, nullptr);
        EXPECT_EQ(branch->targets.Count(), 15);
        analyzer.walker.SetFile(nullptr);
    }
}

} // namespace

namespace {

using namespace walktest;

// What the walk found, as text: every label (with its procedure-entry
// flag), branch and block with its links.
std::string WalkSnapshot(const CodeWalker &walker)
{
    std::string out;
    char line[160];
    for (AddrLocation *at = walker.labels.First(); at; at = walker.labels.Next(at)) {
        const WalkLabel *label = static_cast<const WalkLabel *>(at->data);
        std::snprintf(line, sizeof line, "L %llx %u\n", static_cast<unsigned long long>(label->address.Value()),
                      label->flags & kWalkLabelEntry);
        out += line;
    }
    for (AddrLocation *at = walker.branches.First(); at; at = walker.branches.Next(at)) {
        const WalkBranch *branch = static_cast<const WalkBranch *>(at->data);
        std::snprintf(line, sizeof line, "B %llx %llx %x %llx:", static_cast<unsigned long long>(branch->from.Value()),
                      static_cast<unsigned long long>(branch->next.Value()), branch->flags,
                      static_cast<unsigned long long>(branch->target.Value()));
        out += line;
        for (Address target : branch->targets)
            out += " " + std::to_string(target.Value());
        out += "\n";
    }
    for (AddrLocation *at = walker.blocks.First(); at; at = walker.blocks.Next(at)) {
        const WalkBlock *block = static_cast<const WalkBlock *>(at->data);
        std::snprintf(line, sizeof line, "K %llx %d %llx:", static_cast<unsigned long long>(block->start.Value()),
                      block->size, block->end ? static_cast<unsigned long long>(block->end->from.Value()) : 0ULL);
        out += line;
        for (const WalkBlock *next : block->successors)
            out += " " + std::to_string(next->start.Value());
        out += " /";
        for (const WalkBlock *previous : block->predecessors)
            out += " " + std::to_string(previous->start.Value());
        out += "\n";
    }
    return out;
}

// The separation of code and data until the jump tables give nothing new,
// each round going on from the new targets (resume) or walking again from
// scratch; then the block graphs.
std::string WalkWithTables(const char *fixture, bool resume, int &rounds)
{
    std::unique_ptr<BinaryFile> file = LoadFixture(fixture);
    if (!file)
        return "no file";
    ScopedMainFile project(file.get());
    FileAnalyzer analyzer;
    analyzer.walker.SetFile(file.get());
    for (rounds = 1;; ++rounds) {
        analyzer.SeparateCodeAndData(false);
        if (!analyzer.ResolveIndirectJumps() || rounds == 10)
            break;
        if (resume) {
            EXPECT_TRUE(analyzer.walker.CanResume());
            analyzer.walker.Resume();
        } else {
            analyzer.walker.Reset();
        }
    }
    analyzer.walker.BuildProcBlocks();
    EXPECT_FALSE(analyzer.walker.CanResume()) << "blocks steer the walk: only a reset goes on";
    std::string snapshot = WalkSnapshot(analyzer.walker);
    analyzer.walker.SetFile(nullptr);
    return snapshot;
}

// Going on from new jump-table targets finds what a walk from scratch
// finds: the same labels, branches with their targets in the same order,
// and the same blocks and links, on programs whose tables take one or more
// rounds (tables found only once the code that leads to them is walked).
TEST(WalkResume, GoingOnFromNewTableTargetsEqualsAWalkFromScratch)
{
    const char *fixtures[] = {"switch/i686-O2", "switch/x86_64-pie-O2", "switch/arm-O2", "switch/mips-O0",
                              "switch/ppc-O2", "switch/sparc-O2", "switch/m68k-O2", "switch/pe-x86_64-O2.exe",
                              "switch/macho-x86_64-O0", "elf/switch-i686", "elf/switch-x86_64"};
    for (const char *fixture : fixtures) {
        SCOPED_TRACE(fixture);
        int scratchRounds = 0, resumedRounds = 0;
        const std::string scratch = WalkWithTables(fixture, false, scratchRounds);
        const std::string resumed = WalkWithTables(fixture, true, resumedRounds);
        EXPECT_GT(scratchRounds, 1) << "a table restarts the walk";
        EXPECT_EQ(scratchRounds, resumedRounds);
        EXPECT_EQ(scratch, resumed);
    }
}

} // namespace

namespace {

// The functions of a Mach-O program's llvm-objdump listing ("VALUE g F
// __TEXT,__text NAME") and its import stubs ("Indirect symbols for
// (__TEXT,__stubs)": "0xADDRESS INDEX NAME"), by address.
std::map<uint64_t, std::string> MachFunctionsAndStubs(const std::string &path)
{
    std::map<uint64_t, std::string> out;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return out;
    char line[512];
    bool stubs = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long value = 0;
        unsigned index = 0;
        char name[256];
        if (std::strncmp(line, "Indirect symbols for ", 21) == 0)
            stubs = std::strstr(line, "__stubs") != nullptr;
        else if (stubs && std::sscanf(line, " 0x%llx %u %255s", &value, &index, name) == 3)
            out[value] = name;
        else if (std::sscanf(line, "%llx g F __TEXT,__text %255s", &value, name) == 2 &&
                 std::strcmp(name, "__mh_execute_header") != 0)
            out[value] = name;
    }
    std::fclose(f);
    return out;
}

} // namespace

// Mach-O x86-64 programs calling imports through __stubs: after the
// analysis every function and every stub is a procedure, every direct call
// leads to one, and no procedure's code covers the start of another (the
// stubs of functions that never return, "___stack_chk_fail", "_abort",
// "_exit", end their callers' paths).
TEST(MachImports, ProceduresEndWhereTheirCodeEnds)
{
    for (const char *name : {"imports/macho-x86_64-O0", "imports/macho-x86_64-O2"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<BinaryFile> file = LoadFixture(name);
        ASSERT_TRUE(file);
        const std::map<uint64_t, std::string> functions =
            MachFunctionsAndStubs(FixturePath((std::string(name) + ".objdump.txt").c_str()));
        ASSERT_EQ(functions.size(), 12u); // five functions, seven stubs
        std::string missing, overlapping, uncalled;
        {
            ScopedMainFile project(file.get());
            FileAnalyzer analyzer;
            analyzer.Analyze(&project);
            for (const auto &f : functions)
                if (!analyzer.FindProc(Address(f.first)))
                    missing += " " + f.second;
            ProcList *procs = file->symbols.Procs();
            ASSERT_NE(procs, nullptr);
            for (int i = 0; i < procs->Count(); ++i) {
                const Proc *proc = procs->At(i);
                for (const auto &range : proc->CoveredRanges())
                    for (const auto &f : functions)
                        if (f.first != proc->Entry().Value() && f.first >= range.first && f.first < range.second)
                            overlapping += " " + f.second;
            }
            for (AddrLocation *at = analyzer.walker.branches.First(); at; at = analyzer.walker.branches.Next(at)) {
                const WalkBranch *b = static_cast<const WalkBranch *>(at->data);
                if ((b->flags & kWalkCall) && (b->flags & kWalkTargetKnown) && !(b->flags & kWalkIndirect) &&
                    !analyzer.FindProc(b->target))
                    uncalled += " " + std::to_string(b->target.Value());
            }
            analyzer.walker.SetFile(nullptr);
        }
        EXPECT_EQ(missing, "");
        EXPECT_EQ(overlapping, "");
        EXPECT_EQ(uncalled, "");
    }
}
