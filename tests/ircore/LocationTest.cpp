// Printing, equality and ordering of storage locations, and bit-set operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "foundation/String.h"
#include "ircore/BitSet.h"
#include "ircore/Location.h"

namespace {

Location Make(uint32_t kind, int64_t value = 0, uint16_t reg = 0, uint8_t size = 0, uint8_t flags = 0) {
    Location l;
    l.kind = kind;
    l.value = value;
    l.reg = reg;
    l.size = size;
    l.flags = flags;
    return l;
}

std::string Printed(const Location &l) {
    String s;
    l.Print(s);
    return s.Text();
}

TEST(Location, PrintsEveryKind) {
    struct Case { Location loc; const char *text; } cases[] = {
        {Make(kLocNowhere), "<nowhere>"},
        {Make(kLocRegister, 0, 3), "r3"},
        {Location(kLocAbsolute, Address(0x401000)), "0x00401000"},
        {Location(kLocAbsolute, Address(0x123456789ull)), "0x0000000123456789"},
        {Make(kLocRegOffset, -8, 4), "r4+-8"},
        {Make(kLocConstant, 5, 0, 8), "5L"},
        {Make(kLocConstant, 5, 0, 4), "5"},
        {Make(kLocConstant, -1, 0, 2), "-1"},
        {Make(kLocName), "<expr>"},
        {Make(kLocFrame, 0x10), "_cfa_10"},
        {Make(kLocGotSlot, 0x24), "_got[0x24]"},
        {Make(kLocTemp, 7), "_t7"},
        {Make(9), "<unknown-location>"},
        {Make(kLocRegister, 0, 3, 4, kLocMemory), "_m[ r3 ]"},
        // The ends of each number's range.
        {Make(kLocRegister, 0, 65535), "r65535"},
        {Make(kLocRegOffset, INT64_MIN, 0), "r0+-9223372036854775808"},
        {Make(kLocRegOffset, 0, 2, 4, kLocMemory), "_m[ r2+0 ]"},
        {Make(kLocConstant, INT64_MAX, 0, 8), "9223372036854775807L"},
        {Make(kLocConstant, 0), "0"},
        {Make(kLocFrame, 0x1FFFFFFFFll), "_cfa_ffffffff"},
        {Make(kLocFrame, 0), "_cfa_0"},
        {Make(kLocGotSlot, 0xABCDEF0), "_got[0xabcdef0]"},
        {Make(kLocTemp, 0x80000000ll), "_t-2147483648"},
        {Make(kLocName, 0, 0, 4, kLocMemory), "_m[ <expr> ]"},
    };
    for (const auto &c : cases) EXPECT_EQ(Printed(c.loc), c.text);
    Location named = Make(kLocName);
    named.name = "argc";
    EXPECT_EQ(Printed(named), "argc");
}

TEST(Location, EqualityByKind) {
    struct Case { Location a, b; bool equal; } cases[] = {
        {Make(kLocNowhere), Make(kLocNowhere), false},
        {Make(kLocGotSlot, 4), Make(kLocGotSlot, 4), false},
        {Make(kLocTemp, 2, 0, 4), Make(kLocTemp, 2, 0, 8), true},
        {Make(kLocRegOffset, 8, 5), Make(kLocRegOffset, 8, 5, 1, kLocMemory), true},
        {Make(kLocRegOffset, 8, 5), Make(kLocRegOffset, 4, 5), false},
        {Make(kLocRegister, 0, 1), Make(kLocConstant, 0, 1), false},
        {Location(kLocAbsolute, Address(16)), Location(kLocAbsolute, Address(16)), true},
    };
    for (const auto &c : cases) EXPECT_EQ(c.a.Equals(&c.b), c.equal) << Printed(c.a);
    Location nowhere = Make(kLocNowhere);
    EXPECT_FALSE(nowhere.Equals(&nowhere));
    EXPECT_FALSE(Make(kLocRegister, 0, 1).Equals(nullptr));
    Location a = Make(kLocName), b = Make(kLocName);
    EXPECT_FALSE(a.Equals(&b)); // no name text on this side
    a.name = "";
    EXPECT_TRUE(a.Equals(&b));  // "" equals an absent name
    b.name = "x";
    EXPECT_FALSE(a.Equals(&b));
}

TEST(Location, CopyKeepsOrClearsName) {
    Location a = Make(kLocName);
    a.name = "frame";
    Location b = a;
    EXPECT_EQ(Printed(b), "frame");
    Location plain = Make(kLocTemp, 1);
    plain.CopyTo(&b);
    EXPECT_FALSE(b.name.HasBuffer());
    EXPECT_EQ(Printed(b), "_t1");
}

// The name holds its own copy: copies stay apart, and a text taken from
// the name's own buffer survives being assigned back to it.
TEST(Location, PlaceNameOwnsItsText) {
    PlaceName name;
    EXPECT_FALSE(name.HasBuffer());
    EXPECT_STREQ(name.Text(), "");
    EXPECT_TRUE(name == nullptr);
    name = "rbp_save";
    PlaceName copy(name);
    name = "other";
    EXPECT_STREQ(copy.Text(), "rbp_save");
    EXPECT_EQ(copy.Length(), 8);
    copy = copy.Text();
    EXPECT_TRUE(copy == "rbp_save");
    const PlaceName &same = copy;
    copy = same;
    EXPECT_STREQ(copy.Text(), "rbp_save");
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.HasBuffer());
    EXPECT_TRUE(copy.IsEmpty());
    copy = PlaceName();
    EXPECT_FALSE(copy.HasBuffer());
}

TEST(Location, SortsByValue) {
    Location l1 = Make(kLocFrame, 8), l2 = Make(kLocFrame, -4), l3 = Make(kLocFrame, 0);
    Location *v[] = {&l1, &l2, &l3};
    std::qsort(v, 3, sizeof v[0], Location::CompareByValue);
    EXPECT_EQ(v[0], &l2);
    EXPECT_EQ(v[1], &l3);
    EXPECT_EQ(v[2], &l1);
}

std::string Printed(const BitSet *s, const char *label) {
    String out;
    BitSet::Print(s, label, out);
    return out.Text();
}

TEST(BitSet, MembersOutsideTheSizeAreIgnored) {
    BitSet s(32);
    s.Set(40);
    EXPECT_FALSE(s.Test(40));
    EXPECT_TRUE(s.IsEmpty());
    s.Set(1);
    s.Set(5);
    EXPECT_EQ(Printed(&s, "uses: "), "uses: 1, 5; ");
    BitSet empty(10);
    EXPECT_EQ(Printed(&empty, "defs: "), "defs: ; ");
    EXPECT_EQ(Printed(nullptr, "defs: "), "");
}

TEST(BitSet, SmallerOperandActsMemberByMember) {
    BitSet big(70), small(3);
    big.Set(1);
    big.Set(2);
    big.Set(64);
    small.Set(0);
    big.CopyFrom(small); // sets or clears the first three members only
    EXPECT_TRUE(big.Test(0));
    EXPECT_FALSE(big.Test(1));
    EXPECT_FALSE(big.Test(2));
    EXPECT_TRUE(big.Test(64));
    BitSet other(70);
    other.Set(64);
    big.Subtract(other);
    EXPECT_FALSE(big.Test(64));
    small.UnionWith(other); // members of the larger set beyond 3 are ignored
    EXPECT_TRUE(small.Test(0));
}

TEST(BitSet, SetAllIntersectAndLiveness) {
    BitSet a(40), b(40), c(40), r(40);
    a.SetAll();
    EXPECT_TRUE(a.Test(39));
    EXPECT_EQ(a.words[1], 0xFFu); // nothing beyond member 39
    b.Set(3);
    c.Set(39);
    c.Set(3);
    a.IntersectWith(c);
    EXPECT_TRUE(a.Equals(c));
    BitSet::Liveness(r, a, b, c);
    EXPECT_TRUE(r.Test(3));
    EXPECT_TRUE(r.Test(39));
    BitSet odd(41);
    EXPECT_THROW(BitSet::Liveness(r, a, odd, c), BitSetMismatch);
    try {
        BitSet::Liveness(r, odd, b, c);
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "mismatched bit sets");
    }
}

TEST(BitSet, ForEachMemberVisitsMembersInOrder) {
    auto members = [](const BitSet &s) {
        std::string text;
        s.ForEachMember([&](uint32_t i) { text += std::to_string(i) + " "; });
        return text;
    };
    BitSet s(70);
    EXPECT_EQ(members(s), "");
    for (uint32_t i : {69u, 0u, 31u, 32u, 63u, 64u})
        s.Set(i);
    EXPECT_EQ(members(s), "0 31 32 63 64 69 ");
    // A union with a larger set ORs whole words: bits past the size in the
    // last word are not members.
    BitSet small(40), large(64);
    large.Set(50);
    large.Set(39);
    small.UnionWith(large);
    EXPECT_EQ(members(small), "39 ");
}

TEST(BitSet, PoolWordsAreClearedAndNotFreed) {
    uint32_t words[2] = {~0u, ~0u};
    {
        BitSet s;
        s.InitWords(40, words);
        EXPECT_TRUE(s.IsEmpty());
        s.Set(33);
    }
    EXPECT_EQ(words[1], 2u);
}

} // namespace

namespace {

std::vector<uint32_t> Members(const BitSet &s)
{
    std::vector<uint32_t> list;
    s.ForEachMember([&](uint32_t i) { list.push_back(i); });
    return list;
}

} // namespace

// Random runs of every operation on word sets and on their sparse twins,
// operands of both forms mixed, the result sets aliasing their operands
// as the liveness steps do: each step leaves both forms the same members.
// Sets with many members outgrow the sparse list and take words; in odd
// runs the lists start in lent room that they outgrow (the sanitizers see
// lent room never freed and heap lists never leaked). Odd runs use a set
// of more than 65536 members, whose list holds 32-bit members, with
// members on both sides of 65536.
TEST(BitSet, SparseSetsMatchWordSets)
{
    std::mt19937 random(7);
    const int kSlots = 3;
    for (int run = 0; run < 80; ++run) {
        const bool wide = (run / 2) % 2;
        // 32 words: at most 32 members stay a list; wide, 2094 words.
        const uint32_t size = wide ? 67000 : 1000;
        const uint32_t base = wide ? 65000 : 0;
        uint32_t room[kSlots][2];
        BitSet dense[kSlots];
        BitSet sparse[kSlots];
        for (int k = 0; k < kSlots; ++k) {
            dense[k].InitHeap(size);
            if (run % 2)
                sparse[k].InitSparse(size, room[k], 2);
            else
                sparse[k].InitSparse(size);
            ASSERT_EQ(sparse[k].wide, wide ? 1 : 0);
        }
        // Members near each other, or anywhere when the run asks for many.
        const uint32_t spread = run % 8 == 0 ? 1000 : 64;
        for (int step = 0; step < 300; ++step) {
            const int x = static_cast<int>(random() % kSlots);
            const int y = static_cast<int>(random() % kSlots);
            const int z = static_cast<int>(random() % kSlots);
            // Operands of the word form for the sparse side: it runs first,
            // before the word side changes them.
            const bool mixed = random() % 2;
            const BitSet &sy = mixed ? dense[y] : sparse[y];
            const BitSet &sz = mixed ? dense[z] : sparse[z];
            const uint32_t member = base + random() % spread + (run % 3) * 300;
            const int w = static_cast<int>(random() % kSlots);
            const int op = static_cast<int>(random() % 13);
            SCOPED_TRACE("run " + std::to_string(run) + " step " + std::to_string(step) + " op " +
                         std::to_string(op));
            switch (op) {
            case 0:
            case 1:
            case 2:
                sparse[x].Set(member);
                dense[x].Set(member);
                break;
            case 3:
                sparse[x].Reset(member);
                dense[x].Reset(member);
                break;
            case 4:
                sparse[x].UnionWith(sy);
                dense[x].UnionWith(dense[y]);
                break;
            case 5:
                sparse[x].Subtract(x == y ? sparse[x] : sy);
                dense[x].Subtract(dense[y]);
                break;
            case 6:
                sparse[x].CopyFrom(sy);
                dense[x].CopyFrom(dense[y]);
                break;
            case 7:
                sparse[x].IntersectWith(sy);
                dense[x].IntersectWith(dense[y]);
                break;
            case 8:
                // live := (live - defs) | uses, in place.
                BitSet::Liveness(sparse[x], sparse[x], sy, sz);
                BitSet::Liveness(dense[x], dense[x], dense[y], dense[z]);
                break;
            case 9:
                BitSet::Liveness(sparse[x], sy, sz, sparse[x]);
                BitSet::Liveness(dense[x], dense[y], dense[z], dense[x]);
                break;
            case 11:
                // Into a set that may be none of the operands (the merge
                // then goes straight into its list when it has room).
                BitSet::Liveness(sparse[x], sy, sz, mixed ? dense[w] : sparse[w]);
                BitSet::Liveness(dense[x], dense[y], dense[z], dense[w]);
                break;
            case 10:
                EXPECT_EQ(dense[x].Equals(dense[y]), sparse[x].Equals(sy));
                EXPECT_EQ(dense[x].IsEmpty(), sparse[x].IsEmpty());
                EXPECT_EQ(dense[x].Test(member), sparse[x].Test(member));
                break;
            default:
                if (random() % 8 == 0) {
                    sparse[x].SetAll();
                    dense[x].SetAll();
                } else {
                    sparse[x].ClearAll();
                    dense[x].ClearAll();
                }
                break;
            }
            for (int k = 0; k < kSlots; ++k)
                ASSERT_EQ(Members(dense[k]), Members(sparse[k])) << "slot " << k;
        }
    }
}

TEST(BitSet, SparseSetsTakeWordsWhenFullAndFreeTheirStorage)
{
    BitSet s;
    s.InitSparse(100); // 4 words: a list of at most 4 members
    for (uint32_t i : {90u, 7u, 40u, 7u, 99u, 100u})
        s.Set(i);
    EXPECT_TRUE(s.sparse);
    EXPECT_EQ(Members(s), (std::vector<uint32_t>{7, 40, 90, 99}));
    s.Set(0);
    EXPECT_FALSE(s.sparse);
    EXPECT_EQ(Members(s), (std::vector<uint32_t>{0, 7, 40, 90, 99}));
    BitSet other(101);
    EXPECT_THROW(BitSet::Liveness(s, s, other, s), BitSetMismatch);
    s.Release(); // the leak check sees both forms freed
    EXPECT_EQ(s.nbits, 0u);
    s.InitSparse(BitSet::kMaxBits + 2);
    EXPECT_EQ(s.nbits, uint32_t{BitSet::kMaxBits});
    s.Set(BitSet::kMaxBits - 1);
    EXPECT_EQ(Members(s), (std::vector<uint32_t>{BitSet::kMaxBits - 1}));
}
