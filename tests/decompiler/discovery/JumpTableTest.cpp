// Reading jump tables: where a table ends, tables sharing an address, entry
// sizes, and re-walks that reach a fixed point whatever records the file's
// indirect-jump table holds.
#include <gtest/gtest.h>

#include "binfile/IndirectJumpTable.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "tests/decompiler/WalkTestSupport.h"

namespace {

using namespace walktest;

// The targets of a record as a vector, for comparisons.
std::vector<uint64_t> Targets(const IndirectJump *jump)
{
    std::vector<uint64_t> out;
    for (Address a : jump->targets)
        out.push_back(a.Value());
    return out;
}

// Resolves the tables and walks again while that finds new targets, as the
// whole-file analysis does; answers the number of resolutions that found
// something (a fixed point is reached when this is small).
int ResolveUntilFixed(FileAnalyzer &analyzer, Address start)
{
    int rounds = 0;
    while (analyzer.ResolveIndirectJumps() && rounds < 10) {
        ++rounds;
        analyzer.walker.Reset();
        analyzer.walker.Walk(start);
    }
    return rounds;
}

TEST(ReadJumpTable, EndsAtTheFirstEntryOutsideCodeAndAtTheLimit)
{
    CodeDataProgram p;
    const uint64_t table = kData + 0x10;
    // Code addresses, then a data address: three entries.
    const uint64_t entries[] = {kBase + 0x10, kBase + 0x20, kBase + 0x10, kData, kBase + 0x30};
    for (int i = 0; i < 5; ++i)
        p.DataWord(table + 4 * i, entries[i]);
    BinaryFile &file = p.Open();
    FileAnalyzer analyzer;
    analyzer.walker.SetFile(&file);

    struct Case {
        int32_t limit;
        std::vector<uint64_t> targets;
    } cases[] = {
        {0, {kBase + 0x10, kBase + 0x20}}, // the repeated entry is taken once
        {1, {kBase + 0x10}},
        {2, {kBase + 0x10, kBase + 0x20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        IndirectJump jump{Address(kBase), Address(table)};
        bool changed = false;
        EXPECT_TRUE(analyzer.ReadJumpTable(&jump, &file, nullptr, c.limit, changed));
        EXPECT_TRUE(changed);
        EXPECT_EQ(Targets(&jump), c.targets);
        changed = false;
        analyzer.ReadJumpTable(&jump, &file, nullptr, c.limit, changed);
        EXPECT_FALSE(changed) << "a second reading adds nothing";
    }
}

TEST(ReadJumpTable, EndsWhereTheFileHoldsNoBytes)
{
    // A table that runs to the end of its section's file bytes, and one in
    // a zero-fill section (which holds no file bytes at all).
    CodeDataProgram p;
    for (int i = 0; i < 0x40; ++i)
        p.DataWord(kData + 4 * i, kBase + 4 * i);
    BinaryFile &file = p.Open();
    p.image.AddSection(0x100, 0x1000, kData + 0x1000, kSectRead | kSectWrite | kSectZeroFill);
    FileAnalyzer analyzer;
    analyzer.walker.SetFile(&file);

    IndirectJump tail{Address(kBase), Address(kData + 0xF8)};
    bool changed = false;
    analyzer.ReadJumpTable(&tail, &file, nullptr, 0, changed);
    EXPECT_EQ(Targets(&tail), (std::vector<uint64_t>{kBase + 0xF8, kBase + 0xFC}));

    IndirectJump zero{Address(kBase), Address(kData + 0x1000)};
    changed = false;
    analyzer.ReadJumpTable(&zero, &file, nullptr, 0, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(zero.targets.Count(), 0);
}

TEST(ReadJumpTable, SixtyFourBitFilesReadEightByteEntries)
{
    CodeDataProgram p(GetX86_64Processor());
    p.DataWord(kData, kBase + 0x10, 8);
    p.DataWord(kData + 8, kBase + 0x20, 8);
    BinaryFile &file = p.Open();
    FileAnalyzer analyzer;
    analyzer.walker.SetFile(&file);
    IndirectJump jump{Address(kBase), Address(kData)};
    jump.mode = 0; // "a4" named by the user: the pointer size still rules
    bool changed = false;
    analyzer.ReadJumpTable(&jump, &file, nullptr, 0, changed);
    EXPECT_EQ(Targets(&jump), (std::vector<uint64_t>{kBase + 0x10, kBase + 0x20}));
}

TEST(ReadJumpTable, EntriesAreReadInTheirFormat)
{
    // Signed offsets from the table of 2, 4 and 8 bytes, 8-byte addresses
    // on a 32-bit file, and the range check's count, which a given count
    // overrides.
    struct Case {
        const char *what;
        int32_t mode;
        int size;
        bool relative;
        int32_t rangeCount;
        int32_t limit;
        size_t targets;
    } cases[] = {
        {"o2", 2, 2, true, 0, 0, 3},
        {"o4", 3, 4, true, 0, 0, 3},
        {"o8", 4, 8, true, 0, 0, 3},
        {"a8", 1, 8, false, 0, 0, 3},
        {"range check", 3, 4, true, 2, 0, 2},
        {"a count given wins", 3, 4, true, 2, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CodeDataProgram p;
        // A table of 2-byte offsets lies in the code it jumps into (as m68k
        // compilers place it), with targets before and after it.
        const bool inCode = c.size == 2;
        const uint64_t table = inCode ? kBase + 0x20 : kData + 0x40;
        const uint64_t targets[] = {kBase + 0x10, kBase + 0x80, kBase + 0x30};
        auto put = [&](uint64_t at, uint64_t value) {
            if (inCode)
                p.image.PutWord(static_cast<size_t>(at - kBase), value, c.size);
            else
                p.DataWord(at, value, c.size);
        };
        for (int i = 0; i < 3; ++i)
            put(table + c.size * i, c.relative ? targets[i] - table : targets[i]);
        put(table + c.size * 3, 0x7000); // leads outside code: the end
        BinaryFile &file = p.Open();
        FileAnalyzer analyzer;
        analyzer.walker.SetFile(&file);
        IndirectJump jump{Address(kBase), Address(table)};
        jump.mode = c.mode;
        jump.rangeCount = c.rangeCount;
        bool changed = false;
        analyzer.ReadJumpTable(&jump, &file, nullptr, c.limit, changed);
        std::vector<uint64_t> expected(targets, targets + c.targets);
        EXPECT_EQ(Targets(&jump), expected);
    }
}

TEST(ResolveIndirectJumps, TablesStopAtTheNextTable)
{
    // Three records: two share a table address, the third starts two
    // entries further on.
    CodeDataProgram p;
    for (int i = 0; i < 6; ++i)
        p.DataWord(kData + 4 * i, kBase + 0x10 * (i + 1));
    BinaryFile &file = p.Open();
    ScopedMainFile project(&file);
    IndirectJump *first = file.symbols.indirectJumps.AddJump(Address(kBase + 0x80), Address(kData));
    IndirectJump *second = file.symbols.indirectJumps.AddJump(Address(kBase + 0x90), Address(kData));
    IndirectJump *third = file.symbols.indirectJumps.AddJump(Address(kBase + 0x40), Address(kData + 8));
    FileAnalyzer analyzer;
    analyzer.walker.SetFile(&file);

    EXPECT_TRUE(analyzer.ResolveIndirectJumps());
    EXPECT_EQ(Targets(first), (std::vector<uint64_t>{kBase + 0x10}));
    EXPECT_EQ(Targets(second), (std::vector<uint64_t>{kBase + 0x10, kBase + 0x20}));
    EXPECT_EQ(Targets(third), (std::vector<uint64_t>{kBase + 0x30, kBase + 0x40, kBase + 0x50, kBase + 0x60}));
    EXPECT_FALSE(analyzer.ResolveIndirectJumps());
}

TEST(ReadJumpTable, AGivenCountBoundsEveryReadAndOtherwiseTheCountTakenIsKept)
{
    // Six code addresses in a row, then a 0. Three tables: at the first
    // entry (given a count of 2, though the next table starts at the
    // fourth), at the fourth and at the fifth.
    CodeDataProgram p;
    for (int i = 0; i < 6; ++i)
        p.DataWord(kData + 4 * i, kBase + 0x10 * (i + 1));
    BinaryFile &file = p.Open();
    ScopedMainFile project(&file);
    IndirectJump *given = file.symbols.indirectJumps.AddJump(Address(kBase + 0x40), Address(kData));
    given->entryCount = 2;
    given->countGiven = true;
    IndirectJump *found = file.symbols.indirectJumps.AddJump(Address(kBase + 0x80), Address(kData + 12));
    IndirectJump *last = file.symbols.indirectJumps.AddJump(Address(kBase + 0x90), Address(kData + 16));
    FileAnalyzer analyzer;
    analyzer.walker.SetFile(&file);

    // The whole-file resolution passes no limit: the given count still
    // bounds the first table; the others run to the next table or the end
    // of the code addresses, and keep how many entries they took.
    EXPECT_TRUE(analyzer.ResolveIndirectJumps());
    EXPECT_EQ(Targets(given), (std::vector<uint64_t>{kBase + 0x10, kBase + 0x20}));
    EXPECT_EQ(given->entryCount, 2);
    EXPECT_EQ(Targets(found), (std::vector<uint64_t>{kBase + 0x40}));
    EXPECT_EQ(found->entryCount, 1);
    EXPECT_FALSE(found->countGiven);
    EXPECT_EQ(Targets(last), (std::vector<uint64_t>{kBase + 0x50, kBase + 0x60}));
    EXPECT_EQ(last->entryCount, 2);

    // Read alone, with neither a next table nor a limit (as a replayed
    // table is, before the tables behind it are known), the table would
    // take the next table's entries; with the count it kept, it takes the
    // same entries again.
    bool changed = false;
    IndirectJump unbounded{Address(kBase + 0x80), Address(kData + 12)};
    analyzer.ReadJumpTable(&unbounded, &file, nullptr, 0, changed);
    EXPECT_EQ(unbounded.targets.Count(), 3);
    IndirectJump replayed{Address(kBase + 0x80), Address(kData + 12)};
    replayed.entryCount = found->entryCount;
    replayed.countGiven = true;
    analyzer.ReadJumpTable(&replayed, &file, nullptr, 0, changed);
    EXPECT_EQ(Targets(&replayed), Targets(found));
}

TEST(ReadJumpTable, ATableOfAnotherFileLeavesTheWalkersBranchesAlone)
{
    // The walker is bound to one file; a table read for another file whose
    // jump has the same address as one of the walker's indirect branches.
    CodeDataProgram main;
    main.Code(kBase + 0x40, Join({0xFF, 0x24, 0x85}, Le32(kData)));
    main.DataWord(kData, kBase + 0x60);
    main.Code(kBase + 0x60, {0xC3});
    BinaryFile &mainFile = main.Open();
    CodeDataProgram other;
    other.DataWord(kData + 0x10, kBase + 0x70);
    BinaryFile &otherFile = other.Open();
    FileAnalyzer analyzer;
    analyzer.walker.SetFile(&mainFile);
    analyzer.walker.Walk(Address(kBase + 0x40));
    const WalkBranch *branch = analyzer.walker.FindBranch(Address(kBase + 0x40));
    ASSERT_NE(branch, nullptr);
    const int before = branch->targets.Count();

    IndirectJump jump{Address(kBase + 0x40), Address(kData + 0x10)};
    bool changed = false;
    analyzer.ReadJumpTable(&jump, &otherFile, nullptr, 0, changed);
    EXPECT_EQ(Targets(&jump), (std::vector<uint64_t>{kBase + 0x70}));
    EXPECT_EQ(branch->targets.Count(), before);
}

TEST(ResolveIndirectJumps, RecordsAtDirectJumpsAndSharedAddressesReachAFixedPoint)
{
    // jmp 0x10040 at kBase; at kBase+0x40 jmp dword [eax*4+kData], whose
    // table the walk records. The user adds a record at the direct jump and
    // a second record at the indirect one.
    CodeDataProgram p;
    p.Code(kBase, Join({0xE9}, Le32(0x3B)));
    p.Code(kBase + 0x40, Join({0xFF, 0x24, 0x85}, Le32(kData)));
    p.Code(kBase + 0x60, {0xC3});
    p.Code(kBase + 0x70, {0xC3});
    p.Code(kBase + 0x80, {0xC3});
    p.DataWord(kData, kBase + 0x60);
    p.DataWord(kData + 4, kBase + 0x70);
    p.DataWord(kData + 0x20, kBase + 0x80);
    BinaryFile &file = p.Open();
    ScopedMainFile project(&file);
    FileAnalyzer analyzer;
    analyzer.walker.SetFile(&file);
    analyzer.walker.Walk(Address(kBase));
    IndirectJump *walked = file.symbols.indirectJumps.FindJump(Address(kBase + 0x40));
    ASSERT_NE(walked, nullptr);
    IndirectJump *atDirect = file.symbols.indirectJumps.AddJump(Address(kBase), Address(kData));
    IndirectJump *second = file.symbols.indirectJumps.AddJump(Address(kBase + 0x40), Address(kData + 0x20));

    EXPECT_EQ(ResolveUntilFixed(analyzer, Address(kBase)), 1);
    // Both records at kData share the table: the one met first in
    // jump-address order (at the direct jump) reads one entry.
    EXPECT_EQ(Targets(atDirect), (std::vector<uint64_t>{kBase + 0x60}));
    EXPECT_EQ(Targets(walked), (std::vector<uint64_t>{kBase + 0x60, kBase + 0x70}));
    EXPECT_EQ(Targets(second), (std::vector<uint64_t>{kBase + 0x80}));
    const WalkBranch *direct = analyzer.walker.FindBranch(Address(kBase));
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->targets.Count(), 0) << "a direct jump takes no table targets";
    EXPECT_EQ(direct->target, Address(kBase + 0x40));
    const WalkBranch *indirect = analyzer.walker.FindBranch(Address(kBase + 0x40));
    ASSERT_NE(indirect, nullptr);
    ASSERT_EQ(indirect->targets.Count(), 3) << "the targets of both records at the jump";
    for (uint64_t target : {kBase + 0x60, kBase + 0x70, kBase + 0x80})
        EXPECT_NE(analyzer.walker.FindBranch(Address(target)), nullptr) << std::hex << target;
}

} // namespace
