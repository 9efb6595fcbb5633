// Printing, equality and ordering of storage locations, and bit-set operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
