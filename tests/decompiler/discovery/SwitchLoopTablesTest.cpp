// The tables of tests/fixtures/switchloop (interp.c built for every
// processor and format): the analysis finds the table of the interpreter's
// switch inside its loop and of the same kind of switch outside a loop,
// bounded by the range check, with a distinct target per case, each in the
// procedure's own code. Procedure bounds come from the builds' objdump
// listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "binfile/IndirectJumpTable.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "tests/decompiler/WalkTestSupport.h"

namespace {

using namespace walktest;

struct Range {
    uint64_t start = 0, end = 0;
};

// The bytes of the function `name` in an objdump listing: from its symbol
// line ("ADDRESS <name>:", Mach-O names with an underscore) to the next
// symbol line.
Range FunctionRange(const std::string &listing, const char *name)
{
    Range range;
    FILE *f = std::fopen(listing.c_str(), "r");
    if (!f)
        return range;
    char line[512];
    const std::string plain = std::string("<") + name + ">:";
    const std::string under = std::string("<_") + name + ">:";
    bool inside = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long address = 0;
        // Local labels (".L13") that some listings show are no symbols.
        if (std::sscanf(line, "%llx <", &address) != 1 || !std::strstr(line, ">:") || std::strstr(line, "<.L"))
            continue;
        if (inside) {
            range.end = address;
            break;
        }
        if (std::strstr(line, plain.c_str()) || std::strstr(line, under.c_str())) {
            range.start = address;
            inside = true;
        }
    }
    std::fclose(f);
    return range;
}

// The one table whose jump lies in the range; none when there is none or
// more than one.
const IndirectJump *TableIn(BinaryFile &file, const Range &range)
{
    const IndirectJump *found = nullptr;
    int count = 0;
    for (AddrLocation *at = file.symbols.indirectJumps.First(); at; at = file.symbols.indirectJumps.Next(at)) {
        const IndirectJump *jump = static_cast<const IndirectJump *>(at->data);
        if (jump && jump->jump.Value() >= range.start && jump->jump.Value() < range.end) {
            found = jump;
            ++count;
        }
    }
    return count == 1 ? found : nullptr;
}

TEST(SwitchLoopBuilds, TheInterpretersTableAndTheLoopFreeSwitchsTableAreFoundInEveryBuild)
{
    const char *builds[] = {
        "i686-O0",        "i686-O2",        "i686-pie-O0",      "i686-pie-O2",      "x86_64-O0",
        "x86_64-O2",      "x86_64-pie-O0",  "x86_64-pie-O2",    "arm-O0",           "arm-O2",
        "mips-O0",        "mips-O2",        "mipsel-O0",        "mipsel-O2",        "ppc-O0",
        "ppc-O2",         "m68k-O0",        "m68k-O2",          "sparc-O0",         "sparc-O2",
        "sparcv8plus-O0", "sparcv8plus-O2", "pe-i386-O0.exe",   "pe-i386-O2.exe",   "pe-x86_64-O0.exe",
        "pe-x86_64-O2.exe", "macho-x86_64-O0", "macho-x86_64-O2", "djgpp-O0.exe",   "djgpp-O2.exe",
    };
    const struct {
        const char *function;
        int cases;
    } switches[] = {{"run", 15}, {"alu", 8}};
    for (const char *build : builds) {
        SCOPED_TRACE(build);
        const std::string name = std::string("switchloop/") + build;
        std::unique_ptr<BinaryFile> file = LoadFixture(name.c_str());
        ASSERT_TRUE(file);
        ScopedMainFile project(file.get());
        FileAnalyzer analyzer;
        analyzer.Analyze(&project);
        for (const auto &sw : switches) {
            SCOPED_TRACE(sw.function);
            Range range = FunctionRange(FixturePath((name + ".objdump").c_str()), sw.function);
            ASSERT_LT(range.start, range.end);
            // The file may be loaded elsewhere than objdump shows it (m68k
            // programs are placed at 0x80000000): the symbol tells where.
            GrowableArray<Symbol *> symbols;
            if (file->symbols.FindSymbols(sw.function, symbols) ||
                file->symbols.FindSymbols((std::string("_") + sw.function).c_str(), symbols)) {
                const uint64_t loaded = symbols.At(0)->GetAddress().Value();
                range.end = range.end - range.start + loaded;
                range.start = loaded;
            }
            const IndirectJump *jump = TableIn(*file, range);
            ASSERT_NE(jump, nullptr);
            EXPECT_EQ(jump->rangeCount, sw.cases);
            ASSERT_EQ(jump->targets.Count(), sw.cases);
            std::set<uint64_t> distinct;
            for (Address target : jump->targets) {
                EXPECT_GE(target.Value(), range.start);
                EXPECT_LT(target.Value(), range.end);
                distinct.insert(target.Value());
            }
            EXPECT_EQ(distinct.size(), static_cast<size_t>(sw.cases));
            const WalkBranch *branch = analyzer.walker.FindBranch(jump->jump);
            ASSERT_NE(branch, nullptr);
            EXPECT_EQ(branch->targets.Count(), sw.cases);
        }
        analyzer.walker.SetFile(nullptr);
    }
}

} // namespace
