// Procedure blocks made from the walker's block graph, their release and
// look-ups, the block dumps, the procedure link and the block-range index.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "binfile/Function.h"
#include "binfile/SymbolTable.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcBlockIndex.h"
#include "decompiler/ProcList.h"
#include "decompiler/discovery/WalkRecords.h"
#include "foundation/String.h"

namespace {

// Walker blocks linked by hand: index 0 is the entry.
struct Graph {
    // Each walker block is held by its own unique_ptr, so the pointer returned here stays valid
    // when the vector grows and lives as long as the Graph.
    WalkBlock *Add(uint64_t start, int32_t size)
    {
        blocks.emplace_back(new WalkBlock(Address(start)));
        blocks.back()->size = size;
        return blocks.back().get();
    }
    // Both lists are appended so successors and predecessors agree; the order of calls fixes the
    // order of the successor list.
    static void Link(WalkBlock *from, WalkBlock *to)
    {
        from->successors.Append(to);
        to->predecessors.Append(from);
    }
    std::vector<std::unique_ptr<WalkBlock>> blocks;
};

TEST(ProcBlocks, EntryFirstOthersByAddressExitLastWithEdges)
{
    Graph g;
    // The sizes 4, 8, 2 and 1 are summed in codeSize below; the exit lies far above the others and
    // is still expected last.
    WalkBlock *entry = g.Add(0x1040, 4), *low = g.Add(0x1000, 8), *high = g.Add(0x1080, 2), *exit = g.Add(0xFFFFFFF, 1);
    // A returning branch ending the high block makes the build give that block an edge to the exit
    // block.
    WalkBranch ret(Address(0x1081), Address(0x1082), kWalkReturn);
    WalkBranch jump(Address(0x1006), Address(0x1008), kWalkJump | kWalkTargetKnown);
    high->end = &ret;
    low->end = &jump;
    // The procedure's blocks keep this successor order: high at index 0, low at index 1.
    Graph::Link(entry, high); // branch target first
    Graph::Link(entry, low);  // then fall-through
    Graph::Link(low, entry);
    Proc proc(Address(0x1040));
    proc.entryWalkerBlock = entry;
    proc.exitWalkerBlock = exit;
    proc.BuildBlocks();

    // Expected order: entry (0x1040) first, then the rest by ascending address (0x1000, 0x1080),
    // then the exit, numbered 0 to 3.
    ASSERT_EQ(proc.Analysis().blocks.Count(), 4);
    std::vector<uint64_t> starts;
    for (BasicBlock *b : proc.Analysis().blocks)
        starts.push_back(b->walkerBlock->start.Value());
    EXPECT_EQ(starts, (std::vector<uint64_t>{0x1040, 0x1000, 0x1080, 0xFFFFFFF}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(proc.Analysis().blocks.At(i)->number, i);
    BasicBlock *bEntry = proc.Analysis().blocks.At(0), *bLow = proc.Analysis().blocks.At(1),
               *bHigh = proc.Analysis().blocks.At(2);
    EXPECT_EQ(proc.Analysis().entryBlock, bEntry);
    EXPECT_EQ(proc.Analysis().exitBlock, proc.Analysis().blocks.At(3));
    ASSERT_EQ(bEntry->successors.Count(), 2);
    EXPECT_EQ(bEntry->successors.At(0), bHigh);
    EXPECT_EQ(bEntry->successors.At(1), bLow);
    ASSERT_EQ(bHigh->successors.Count(), 1) << "the returning block leads to the exit";
    EXPECT_EQ(bHigh->successors.At(0), proc.Analysis().exitBlock);
    // The low block ends in a known jump, and its one successor comes from the link back to the
    // entry.
    EXPECT_EQ(bLow->successors.Count(), 1) << "a jump leads not to the exit";
    // The exit's single byte counts too: 4 + 8 + 2 + 1 = 15.
    EXPECT_EQ(proc.codeSize, 4u + 8 + 2 + 1);
    // 0x1007 is the last byte of low's range 0x1000 to 0x1007.
    EXPECT_EQ(proc.FindBlockContaining(Address(0x1007)), bLow);
    EXPECT_EQ(proc.FindBlockByAddress(Address(0x1080)), bHigh);
    EXPECT_EQ(proc.FindBlock(2), bHigh);

    proc.FreeAnalysis();
    // A second release on an emptied analysis must leave the same state as the first.
    proc.FreeAnalysis(); // harmless twice
    EXPECT_TRUE(proc.Analysis().blocks.IsEmpty());
    EXPECT_TRUE(proc.Analysis().allBlocks.IsEmpty());
    EXPECT_EQ(proc.Analysis().entryBlock, nullptr);
    EXPECT_EQ(proc.Analysis().exitBlock, nullptr);
    // blockCount and the covered ranges outlive the blocks, so HoldsAddress still answers while
    // FindBlockContaining returns null.
    EXPECT_EQ(proc.blockCount, 4);
    EXPECT_EQ(proc.FindBlockContaining(Address(0x1007)), nullptr);
    EXPECT_TRUE(proc.HoldsAddress(Address(0x1007)));
    EXPECT_TRUE(proc.HoldsAddress(Address(0x1043)));
    // The entry covers 0x1040 to 0x1043 (4 bytes), so 0x1044 lies just past it.
    EXPECT_FALSE(proc.HoldsAddress(Address(0x1044)));
    EXPECT_FALSE(proc.HoldsAddress(Address(0xFFFFFFF))) << "the exit block holds no code";
}

TEST(ProcBlocks, MissingEntryWalkerBlockGivesNoBlocks)
{
    // With no entry walker block set, BuildBlocks must make no blocks and set no entry or exit.
    Proc proc(Address(0x10));
    proc.BuildBlocks();
    EXPECT_TRUE(proc.Analysis().blocks.IsEmpty());
    EXPECT_EQ(proc.Analysis().entryBlock, nullptr);
    EXPECT_EQ(proc.Analysis().exitBlock, nullptr);
    EXPECT_EQ(proc.blockCount, 0);
    // The block made for the entry is released with the procedure.
}

TEST(BasicBlockDump, DeadBlockAndEdges)
{
    WalkBlock walk(Address(0x401000));
    // a and b have no walker block; they only supply numbers for the successor list.
    BasicBlock dead(&walk), a(nullptr), b(nullptr);
    dead.number = 3;
    String text;
    dead.Dump(text);
    // With no predecessors, successors or statements the dump is the title plus the one dead-block
    // line; the address prints as eight hex digits.
    EXPECT_STREQ(text.Text(), "///////// Block 3 ///////////  DFO:   0 Addr: 0x00401000\n"
                              "// Dead block (no preds, no succs, no stmts)\n");
    a.number = 1;
    b.number = 12;
    dead.successors.Append(&a);
    dead.successors.Append(&b);
    // A nonzero output stack offset appears on the stack line next to the input offset of 0.
    dead.stackOut = -8;
    String edges;
    dead.Dump(edges);
    EXPECT_STREQ(edges.Text(), "///////// Block 3 ///////////  DFO:   0 Addr: 0x00401000\n"
                               "// Preds: \n"
                               "// Succs: L1   L12  \n"
                               "// Input Stack Offset:0         Output Stack Offset: -8   \n");
}

TEST(BasicBlockDump, LongListsContinueUnderTheTitle)
{
    std::vector<std::unique_ptr<BasicBlock>> owned;
    GrowableArray<BasicBlock *> list;
    // 50 blocks numbered 0 to 49, each printed as "L<n>" padded to 5 characters.
    for (int i = 0; i < 50; ++i) {
        owned.emplace_back(new BasicBlock(nullptr));
        owned.back()->number = static_cast<uint16_t>(i);
        list.Append(owned.back().get());
    }
    String text;
    BasicBlock::PrintList(text, "// Succs: ", list);
    std::string out = text.Text();
    // 48 items of 5 characters reach 240 on the first line; the title's
    // width counts on the next.
    const size_t firstEnd = out.find('\n');
    // The first line holds the 10-character title and 48 items: 10 + 240 = 250 characters before
    // the newline.
    EXPECT_EQ(firstEnd, std::string("// Succs: ").size() + 48 * 5);
    // The continuation is indented to the title's width: "//" plus 8 spaces, then the last two
    // items.
    EXPECT_EQ(out.substr(firstEnd + 1), "//        L48  L49  \n");
}

TEST(ProcLink, NamesAddressesAndAtSigns)
{
    struct Case {
        const char *name;
        const char *functionName;
        const char *link;
    } cases[] = {
        {"main", nullptr, "@zav main@main@"},
        {"_WinMain@16", nullptr, "@zav 0x00401000@_WinMain@@16@"},
        {nullptr, "described", "@zav 0x00401000@described@"},
        {nullptr, nullptr, "@zav 0x00401000@L00401000@"},
    };
    // Each case gets a fresh SymbolTable, Proc and Function so no name carries over from the case
    // before.
    for (const Case &c : cases) {
        SymbolTable names;
        Proc proc(Address(0x401000));
        Function function;
        if (c.name)
            proc.name = names.AddName(c.name, &proc);
        if (c.functionName) {
            function.name = names.AddName(c.functionName, &function);
            proc.function = &function;
        }
        String text;
        proc.PrintLink(text);
        EXPECT_STREQ(text.Text(), c.link);
    }
}

// Random procedures over shared walker blocks: the index answers as the
// list's look-up does at every address.
TEST(ProcBlockIndex, AnswersAsFindByName)
{
    // A fixed seed makes the random graph and procedures the same on each run.
    std::mt19937 random(7);
    Graph g;
    for (int i = 0; i < 60; ++i)
        g.Add(0x1000 + 0x10 * i, 1 + static_cast<int32_t>(random() % 0x18));
    // The list is released through ProcList::Destroy instead of delete.
    std::unique_ptr<ProcList, void (*)(ProcList *)> procs(new ProcList, &ProcList::Destroy);
    for (int p = 0; p < 12; ++p) {
        WalkBlock *entry = g.blocks[random() % g.blocks.size()].get();
        Proc *proc = procs->AddProc(entry->start);
        proc->entryWalkerBlock = entry;
        for (int k = 0; k < 4; ++k)
            Graph::Link(entry, g.blocks[random() % g.blocks.size()].get());
    }
    // Building and freeing leaves each procedure only its block count and covered ranges, which is
    // what the index is built from.
    for (Proc *proc : procs->items) {
        proc->BuildBlocks();
        proc->FreeAnalysis();
    }
    ProcBlockIndex index(*procs);
    std::vector<uint64_t> addresses;
    // The range starts 0x10 below the first block and ends past the reach of the last one (0x13B0
    // + 0x17), so it covers gaps, overlaps and both edges.
    for (uint64_t a = 0xFF0; a < 0x1000 + 0x10 * 61; ++a) {
        ASSERT_EQ(index.Find(Address(a)), procs->FindByName(Address(a))) << std::hex << a;
        addresses.push_back(a);
    }
    // Searches that go back and jump ahead answer the same.
    std::shuffle(addresses.begin(), addresses.end(), random);
    for (uint64_t a : addresses)
        ASSERT_EQ(index.Find(Address(a)), procs->FindByName(Address(a))) << std::hex << a;
}

// The call tree maps the blocks of the procedures the calling-convention
// step builds again: what it leaves must be what building and freeing them
// leaves (random graphs with loops, shared, overlapping and empty blocks, an
// exit block with and without bytes).
TEST(ProcBlocks, MapLeavesWhatBuildAndFreeLeave)
{
    std::mt19937 random(11);
    Graph g;
    for (int i = 0; i < 80; ++i)
        g.Add(0x2000 + 0x8 * i, static_cast<int32_t>(random() % 0x14) - 2);
    for (int e = 0; e < 160; ++e)
        Graph::Link(g.blocks[random() % g.blocks.size()].get(), g.blocks[random() % g.blocks.size()].get());
    // Added after the 80 random blocks, so the % 80 picks never choose it as an entry.
    WalkBlock *exitWithBytes = g.Add(0x9000, 3);
    for (int p = 0; p < 30; ++p) {
        Proc built(Address(0x2000));
        Proc mapped(Address(0x2000));
        for (Proc *proc : {&built, &mapped}) {
            // Round 0 has no entry walker block; every third round uses the exit block with bytes.
            proc->entryWalkerBlock = p == 0 ? nullptr : g.blocks[random() % 80].get();
            proc->exitWalkerBlock = p % 3 == 0 ? exitWithBytes : nullptr;
            // A leftover size, so both paths are checked to treat a former value the same way.
            proc->codeSize = 77; // a former build's
        }
        // The loop drew separate random values for each procedure; copying makes both start from
        // the same walker blocks.
        mapped.entryWalkerBlock = built.entryWalkerBlock;
        mapped.exitWalkerBlock = built.exitWalkerBlock;
        built.BuildBlocks();
        built.FreeAnalysis();
        // MapBlocks stands in for BuildBlocks followed by FreeAnalysis and must leave no blocks
        // behind.
        mapped.MapBlocks();
        EXPECT_TRUE(mapped.Analysis().blocks.IsEmpty());
        EXPECT_EQ(mapped.Analysis().entryBlock, nullptr);
        EXPECT_EQ(mapped.blockCount, built.blockCount) << p;
        EXPECT_EQ(mapped.codeSize, built.codeSize) << p;
        // The covered ranges must match too, since the block index reads them.
        EXPECT_EQ(mapped.CoveredRanges(), built.CoveredRanges()) << p;
    }
}

} // namespace
