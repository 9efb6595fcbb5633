// The file map: placing regions with cut and trim, merging, look-ups by
// offset and address; the section code map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "binfile/Section.h"
#include "binfile/SectionMap.h"

namespace {

// Plain copy of one region's fields, so a whole map can be compared with EXPECT_EQ and a failing
// case prints every field in full.
struct R {
    uint32_t offset, size;
    uint64_t start;
    std::string name;
    uint32_t flags;
    bool operator==(const R &o) const
    {
        return offset == o.offset && size == o.size && start == o.start && name == o.name && flags == o.flags;
    }
};

// Prints in hex so a failure reads like the tables below, for example [100+80 @9000 N 1].
std::ostream &operator<<(std::ostream &os, const R &r)
{
    return os << std::hex << "[" << r.offset << "+" << r.size << " @" << r.start << " " << r.name << " "
              << r.flags << "]";
}

// Heap-allocates a Section from a row; AddSection takes it when it is placed, and the tests delete
// it themselves only when the size is 0 and it is not placed.
Section *Make(const R &r)
{
    Section *s = new Section(nullptr, r.offset, r.size);
    s->start = Address(r.start);
    s->name = r.name.c_str();
    s->flags = r.flags;
    return s;
}

// Snapshots the map in its own array order, which is start-address order after AddSection and file
// order after SortByOffset.
std::vector<R> Regions(const SectionMap &map)
{
    std::vector<R> out;
    for (Section *s : map.Regions())
        out.push_back({s->fileOffset, s->size, s->start.Value(), s->name.Text(), s->flags});
    return out;
}

// The placing rule step by step: scan, cut, rescan from the start after a
// change, then insert by start address.
void ReferenceInsertSorted(std::vector<R> &v, const R &n)
{
    // Stops at the first region whose start is greater, so a new region goes after every region
    // with an equal start. Example: starts 0x1000, 0x3000 and a new 0x1000 give i = 1.
    size_t i = 0;
    while (i < v.size() && !(v[i].start > n.start))
        ++i;
    v.insert(v.begin() + static_cast<long>(i), n);
}

// Cuts every region that overlaps [O, E) in one of three ways, then inserts the new region by
// start address; AddSectionMatchesTheStepwiseRule compares the real map against this.
void ReferenceAdd(std::vector<R> &v, R n)
{
    // A region of size 0 is never placed, and the map is left as it was.
    if (n.size == 0)
        return;
    const uint32_t O = n.offset, S = n.size, E = O + S;
    bool changed = false;
    size_t i = 0;
    // Ends only after a full pass with no change; any erase, trim or inserted tail restarts the
    // scan at 0, because indexes have shifted and a tail may land before i.
    for (;;) {
        if (i == v.size()) {
            if (!changed)
                break;
            changed = false;
            i = 0;
            continue;
        }
        R &r = v[i];
        const uint32_t rend = r.offset + r.size;
        // Same offset: a shorter new region trims the old one's front and moves a non-zero start
        // by S, so 0x100+0x300 @0x4000 cut by 0x80 bytes becomes 0x180+0x280 @0x4080; an equal or
        // longer one removes it.
        if (r.offset == O) {
            if (S < r.size) {
                r.offset = E;
                r.size -= S;
                if (r.start)
                    r.start += S;
            } else {
                v.erase(v.begin() + static_cast<long>(i));
            }
            changed = true;
        } else if (r.offset < O && O < rend) {
            if (E < rend) {
                R t{E, rend - E, n.start ? n.start + S : 0, r.name, r.flags};
                r.size = O - r.offset;
                // The tail goes in by start like any region, which is why a tail with start 0 ends
                // up first in the second case.
                ReferenceInsertSorted(v, t);
            } else {
                r.size = O - r.offset;
            }
            changed = true;
        } else if (O < r.offset && r.offset < E) {
            if (E < rend) {
                r.size -= E - r.offset;
                r.offset = E;
                if (r.start)
                    r.start = n.start + S;
            } else {
                v.erase(v.begin() + static_cast<long>(i));
            }
            changed = true;
        } else {
            ++i;
        }
    }
    ReferenceInsertSorted(v, n);
}

TEST(SectionMap, AddSectionCases)
{
    struct Case {
        const char *what;
        std::vector<R> before;
        R added;
        std::vector<R> after;
    } cases[] = {
        {"splits a region it lies inside",
         {{0x000, 0x400, 0x1000, "R", 5}},
         {0x100, 0x100, 0x5000, "N", 1},
         {{0x000, 0x100, 0x1000, "R", 5}, {0x100, 0x100, 0x5000, "N", 1}, {0x200, 0x200, 0x5100, "R", 5}}},
        {"tail without a start when the new region has none",
         {{0x000, 0x400, 0x1000, "R", 5}},
         {0x100, 0x100, 0, "N", 0x10},
         {{0x200, 0x200, 0, "R", 5}, {0x100, 0x100, 0, "N", 0x10}, {0x000, 0x100, 0x1000, "R", 5}}},
        {"same offset trims the front and moves the start",
         {{0x100, 0x300, 0x4000, "R", 1}},
         {0x100, 0x80, 0x9000, "N", 1},
         {{0x180, 0x280, 0x4080, "R", 1}, {0x100, 0x80, 0x9000, "N", 1}}},
        {"same offset, unmapped region keeps start 0",
         {{0x100, 0x300, 0, "R", 0x10}},
         {0x100, 0x80, 0, "N", 0x10},
         {{0x180, 0x280, 0, "R", 0x10}, {0x100, 0x80, 0, "N", 0x10}}},
        {"same offset and longer deletes",
         {{0x100, 0x80, 0x4000, "R", 1}},
         {0x100, 0x100, 0x9000, "N", 1},
         {{0x100, 0x100, 0x9000, "N", 1}}},
        {"covering several deletes them all",
         {{0x100, 0x10, 0x1100, "A", 1}, {0x110, 0x10, 0x1110, "B", 1}, {0x120, 0x10, 0x1120, "C", 1}},
         {0x0F0, 0x100, 0x2000, "N", 1},
         {{0x0F0, 0x100, 0x2000, "N", 1}}},
        {"region beginning inside continues the new mapping",
         {{0x180, 0x100, 0x1180, "R", 1}},
         {0x100, 0x100, 0x2000, "N", 1},
         {{0x100, 0x100, 0x2000, "N", 1}, {0x200, 0x80, 0x2100, "R", 1}}},
        {"region beginning before keeps its head",
         {{0x80, 0x100, 0x1080, "R", 1}},
         {0x100, 0x100, 0x2000, "N", 1},
         {{0x80, 0x80, 0x1080, "R", 1}, {0x100, 0x100, 0x2000, "N", 1}}},
        {"size 0 is not placed",
         {{0x80, 0x100, 0x1080, "R", 1}},
         {0x100, 0, 0x2000, "N", 1},
         {{0x80, 0x100, 0x1080, "R", 1}}},
        {"disjoint regions are left alone, equal starts keep arrival order",
         {{0x0, 0x10, 0x1000, "A", 1}, {0x20, 0x10, 0x3000, "B", 1}},
         {0x40, 0x10, 0x1000, "N", 1},
         {{0x0, 0x10, 0x1000, "A", 1}, {0x40, 0x10, 0x1000, "N", 1}, {0x20, 0x10, 0x3000, "B", 1}}},
    };
    // Each case starts from a fresh map, and only the added region goes through AddSection.
    for (const Case &c : cases) {
        SectionMap map;
        for (const R &r : c.before)
            map.InsertSorted(Make(r));
        Section *n = Make(c.added);
        map.AddSection(n);
        if (c.added.size == 0)
            delete n; // not placed: still the caller's
        EXPECT_EQ(Regions(map), c.after) << c.what;
    }
}

// Random sequences of placements agree with the step-by-step rule.
TEST(SectionMap, AddSectionMatchesTheStepwiseRule)
{
    // A fixed seed makes every run draw the same 200 sequences.
    srand(11);
    for (int round = 0; round < 200; ++round) {
        SectionMap map;
        std::vector<R> reference;
        int n = 1 + rand() % 12;
        for (int i = 0; i < n; ++i) {
            // About one draw in three gets start 0 (rand() % 3 == 0), sizes may be 0, and each
            // region is named by its index, so every branch of the rule is reached and each region
            // can be told apart.
            R r{static_cast<uint32_t>(rand() % 0x400), static_cast<uint32_t>(rand() % 0x200),
                rand() % 3 ? 0x10000u + rand() % 0x1000 : 0u, std::string(1, static_cast<char>('A' + i)),
                static_cast<uint32_t>(rand() % 0x40)};
            Section *s = Make(r);
            map.AddSection(s);
            if (r.size == 0)
                delete s;
            ReferenceAdd(reference, r);
        }
        ASSERT_EQ(Regions(map), reference) << "round " << round;
    }
}

// B's end, 0xFFFFFF00 + 0xFFFFFFFF, lies past 32 bits; A at 0x10..0x30 must stay whole, so that
// end must not be taken as a small number.
TEST(SectionMap, HugeRegionsDoNotWrap)
{
    SectionMap map;
    map.AddSection(Make({0x10, 0x20, 0x1000, "A", 1}));
    map.AddSection(Make({0xFFFFFF00u, 0xFFFFFFFFu, 0x2000, "B", 1}));
    auto regions = Regions(map);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0], (R{0x10, 0x20, 0x1000, "A", 1}));
    map.AddSection(Make({0x0, 0xFFFFFFFFu, 0x3000, "C", 1})); // covers A, trims B's front
    regions = Regions(map);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].name, "C");
    EXPECT_EQ(regions[1].name, "B");
    // B's end is 0x1FFFFFEFF, and C ends at 0xFFFFFFFF, so B keeps 0x1FFFFFEFF - 0xFFFFFFFF =
    // 0xFFFFFF00 bytes from offset 0xFFFFFFFF.
    EXPECT_EQ(regions[1].offset, 0xFFFFFFFFu);
    EXPECT_EQ(regions[1].size, 0xFFFFFF00u);
}

TEST(SectionMap, MergeAdjacentAndSortByOffset)
{
    SectionMap map;
    // An empty map has nothing to merge and reports false.
    EXPECT_FALSE(map.MergeAdjacent());
    map.InsertSorted(Make({0x20, 0x10, 0x3000, "C", 1}));
    map.InsertSorted(Make({0x00, 0x10, 0x1000, "A", 1}));
    map.InsertSorted(Make({0x10, 0x10, 0x2000, "B", 2}));
    map.InsertSorted(Make({0x40, 0x10, 0x4000, "D", 1}));
    // The rows went in out of file order, so they are sorted by offset first; adjacency is judged
    // by file position.
    map.SortByOffset();
    EXPECT_TRUE(map.MergeAdjacent());
    // A, B and C touch end to end (0x00..0x30) and become one region that keeps A's start, name
    // and flags though B's flags differ; D leaves a gap at 0x30..0x40 and stays apart.
    EXPECT_EQ(Regions(map), (std::vector<R>{{0x00, 0x30, 0x1000, "A", 1}, {0x40, 0x10, 0x4000, "D", 1}}));
    EXPECT_FALSE(map.MergeAdjacent());
}

TEST(SectionMap, FindByAddressSkipsUnmappedRegions)
{
    SectionMap map;
    map.AddSection(Make({0x000, 0x100, 0x1000, "info", kSectInfo}));
    map.AddSection(Make({0x100, 0x100, 0x1000, "data", kSectData}));
    map.AddSection(Make({0x200, 0x100, 0x1080, "text", kSectExecute}));
    map.AddSection(Make({0x300, 0x100, 0x3000, "bss", kSectZeroFill}));
    // The info and data regions both hold 0x1010 by address, yet neither is found; only the text
    // and bss regions here count for address look-ups.
    EXPECT_EQ(map.FindByAddress(Address(0x1010)), nullptr);
    EXPECT_EQ(map.FindByAddress(Address(0x1090))->name, "text");
    EXPECT_EQ(map.FindByAddress(Address(0x3010))->name, "bss");
    EXPECT_EQ(map.FindByAddress(Address(0x2000)), nullptr);
    // Offset look-ups do not skip regions the address look-up passes over.
    EXPECT_EQ(map.FindByOffset(0x10)->name, "info");
    Address a;
    // Offset 0x210 is 0x10 into text at 0x200, so it maps to 0x1080 + 0x10 = 0x1090; 0x400 is the
    // end of bss and lies in no region.
    EXPECT_TRUE(map.OffsetToAddress(0x210, a));
    EXPECT_EQ(a, Address(0x1090));
    EXPECT_FALSE(map.OffsetToAddress(0x400, a));
    EXPECT_EQ(map.AddressToOffset(Address(0x1090)), 0x210u);
    // With no region to answer, 0xFFFFFFFF comes back instead of an offset.
    EXPECT_EQ(map.AddressToOffset(Address(0x1010)), 0xFFFFFFFFu);

    // A region changed after it was placed.
    map.At(2)->flags = kSectInfo;
    // Changed is called after editing a placed region's flags; text then no longer counts as
    // mapped.
    map.Changed();
    EXPECT_EQ(map.FindByAddress(Address(0x1090)), nullptr);

    // Changed behind the map's back just after it answered: not answered
    // from the stale index.
    map.At(2)->flags = kSectExecute;
    map.Changed();
    EXPECT_EQ(map.FindByAddress(Address(0x1090))->name, "text");
    map.At(2)->flags = kSectInfo;
    EXPECT_EQ(map.FindByAddress(Address(0x1094)), nullptr);
    map.At(2)->flags = kSectExecute;
    EXPECT_EQ(map.FindByAddress(Address(0x1094))->name, "text");
    // Text now spans 0x1080..0x1090 by address, so 0x1098 is outside and 0x1088 still inside.
    map.At(2)->size = 0x10;
    EXPECT_EQ(map.FindByAddress(Address(0x1098)), nullptr);
    EXPECT_EQ(map.FindByAddress(Address(0x1088))->name, "text");
}

// A map in file order need not be in address order: a PE image's .bss has
// no file bytes and is placed behind the sections that have some, above
// .idata by offset but below it by address.
TEST(SectionMap, FindByAddressInAMapInFileOrder)
{
    SectionMap map;
    map.AddSection(Make({0x400, 0x200, 0x140001000, ".text", kSectExecute | kSectRead}));
    map.AddSection(Make({0x600, 0x200, 0x140004000, ".idata", kSectRead | kSectWrite}));
    // A region with start 0 has no address and must not stop the look-up.
    map.AddSection(Make({0xa00, 0x100, 0, "COFF Symbol Table", kSectInfo}));
    map.AddSection(Make({0xb00, 0x180, 0x140003000, ".bss", kSectRead | kSectWrite}));
    // In offset order, .bss at 0x140003000 sits after .idata at 0x140004000, so the look-up cannot
    // assume ascending addresses.
    map.SortByOffset();
    EXPECT_EQ(map.FindByAddress(Address(0x140003080))->name, ".bss");
    EXPECT_EQ(map.FindByAddress(Address(0x14000317f))->name, ".bss");
    // .bss ends at 0x140003000 + 0x180; its end is not inside it.
    EXPECT_EQ(map.FindByAddress(Address(0x140003180)), nullptr);
    EXPECT_EQ(map.FindByAddress(Address(0x140004010))->name, ".idata");
    EXPECT_EQ(map.FindByAddress(Address(0x140001010))->name, ".text");
    // This address falls between .text's end, 0x140001200, and .bss.
    EXPECT_EQ(map.FindByAddress(Address(0x140002000)), nullptr);
}

// The look-up agrees with the walk in array order (mapped regions only,
// the first that holds the address), also after the map was re-sorted by
// offset.
TEST(SectionMap, FindByAddressMatchesTheWalk)
{
    srand(5);
    for (int round = 0; round < 100; ++round) {
        SectionMap map;
        // Regions overlap freely and carry random flags, so some are mapped and some not, and
        // earlier regions shadow later ones.
        int n = 1 + rand() % 15;
        for (int i = 0; i < n; ++i)
            map.InsertSorted(Make({static_cast<uint32_t>(rand() % 0x1000), static_cast<uint32_t>(rand() % 0x100),
                                   0x1000u + rand() % 0x800, "", static_cast<uint32_t>(rand() % 0x40)}));
        // Every fourth round the map is re-sorted by offset, so look-ups are also checked outside
        // start-address order.
        if (round % 4 == 0)
            map.SortByOffset();
        // Ascending runs, then jumps back and forth.
        std::vector<uint64_t> probes;
        for (uint64_t a = 0xF00; a < 0x2000; a += 3)
            probes.push_back(a);
        for (int i = 0; i < 600; ++i)
            probes.push_back(0xF00 + static_cast<uint64_t>(rand() % 0x1100));
        for (uint64_t a : probes) {
            // The expected answer is the first mapped region in array order that holds the
            // address.
            Section *expected = nullptr;
            for (Section *r : map.Regions()) {
                if (!(r->flags & kSectMappedMask))
                    continue;
                if (r->ContainsAddress(Address(a))) {
                    expected = r;
                    break;
                }
            }
            ASSERT_EQ(map.FindByAddress(Address(a)), expected) << round << " " << a;
        }
    }
}

TEST(Section, OffsetsAndAddresses)
{
    // Offsets run half-open from 0x400 to 0x600, and start 0x401000 lines up with offset 0x400, so
    // address 0x401010 is offset 0x410 and back again.
    Section s(nullptr, 0x400, 0x200);
    s.start = Address(0x401000);
    EXPECT_TRUE(s.ContainsOffset(0x400));
    EXPECT_TRUE(s.ContainsOffset(0x5FF));
    EXPECT_FALSE(s.ContainsOffset(0x600));
    EXPECT_FALSE(s.ContainsOffset(0x3FF));
    EXPECT_TRUE(s.ContainsAddress(Address(0x4011FF)));
    EXPECT_FALSE(s.ContainsAddress(Address(0x401200)));
    EXPECT_EQ(s.FileOffsetOf(Address(0x401010)), 0x410u);
    EXPECT_EQ(s.AddressOf(0x410), Address(0x401010));

    Section top(nullptr, 0xFFFFFFF0u, 0x100); // claims bytes past 4 GiB
    EXPECT_TRUE(top.ContainsOffset(0xFFFFFFFFu));
    // Its end, 0xFFFFFFF0 + 0x100, lies past 32 bits, and it still does not hold a small offset
    // such as 0x10.
    EXPECT_FALSE(top.ContainsOffset(0x10));
}

TEST(Section, CodeMap)
{
    Section s(nullptr, 0x100, 0x10);
    // Before any write, each byte reads 0, nothing is covered and there is no map.
    EXPECT_EQ(s.CodeMapByte(0x100), 0);
    EXPECT_EQ(s.CoveredBytes(), 0u);
    EXPECT_FALSE(s.HasCodeMap());
    s.SetCodeMapByte(0x100, 0x85);
    s.SetCodeMapByte(0x101, 0x00);
    s.SetCodeMapByte(0x102, 0x03);
    s.SetCodeMapByte(0x110, 0x04); // outside: ignored
    EXPECT_TRUE(s.HasCodeMap());
    // CoveredBytes depends on the values written, not on how many bytes: three writes give 8.
    EXPECT_EQ(s.CoveredBytes(), 8u);
    EXPECT_EQ(s.CodeMapByte(0x100), 0x85);
    EXPECT_EQ(s.CodeMapByte(0x110), 0);
    s.SetCodeMapByte(0x100, 0x02); // rewriting counts the new length only
    EXPECT_EQ(s.CoveredBytes(), 5u);
    s.start = Address(0x2000);
    // Address 0x2005 lies 5 past the start 0x2000, so it is the same byte as offset 0x105.
    s.SetCodeMapByteAt(Address(0x2005), 0x21);
    EXPECT_EQ(s.CodeMapByteAt(Address(0x2005)), 0x21);
    EXPECT_EQ(s.CodeMapByte(0x105), 0x21);
    EXPECT_EQ(s.CoveredBytes(), 6u);
}

// A tiny file may claim a 4 GiB section: writing a few code-map bytes far
// apart must not make a map of the claimed size.
TEST(Section, CodeMapOfAHugeSectionIsMadeOnDemand)
{
    // The section claims 0xFFFFFFFF bytes from offset 0, while the writes touch only three bytes
    // far apart.
    Section s(nullptr, 0, 0xFFFFFFFFu);
    s.SetCodeMapByte(0, 1);
    s.SetCodeMapByte(0xFFFFFFF0u, 5);
    s.SetCodeMapByte(0x80000000u, 0x83);
    EXPECT_EQ(s.CodeMapByte(0xFFFFFFF0u), 5);
    EXPECT_EQ(s.CodeMapByte(0x80000000u), 0x83);
    EXPECT_EQ(s.CodeMapByte(0x7FFFFFFFu), 0);
    EXPECT_EQ(s.CoveredBytes(), 9u);
}

} // namespace
