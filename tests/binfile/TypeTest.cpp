// Tests of the type model: alias resolution, member look-ups by offset and
// by name through base classes, comparison, and cyclic graphs.
#include "binfile/Type.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/binfile/TypeTestSupport.h"

namespace {

TEST(TypeTest, NewTypeAndMemberAreEmpty)
{
    Type t;
    EXPECT_EQ(0u, t.kind);
    EXPECT_TRUE(t.name.IsEmpty());
    EXPECT_EQ(0, t.size);
    EXPECT_EQ(0, t.dimCount);
    EXPECT_EQ(nullptr, t.target);
    EXPECT_EQ(0, t.members.Count());
    EXPECT_EQ(0, t.bases.Count());
    EXPECT_EQ(0u, t.id);
    EXPECT_EQ(0, t.signedness);
    EXPECT_EQ(0, t.analysisClass);
    Member m;
    EXPECT_TRUE(m.name.IsEmpty());
    EXPECT_EQ(0u, m.offset);
    EXPECT_EQ(nullptr, m.type);
    EXPECT_EQ(1, t.AddMember(&m));
    EXPECT_EQ(2, t.AddMember(&m));
}

TEST(TypeTest, ResolveAlias)
{
    TypeGraph g;
    Type *i = g.Make(kTypeInteger, "int", 4);
    Type *a = g.Make(kTypeAlias, "A", 0, i);
    Type *b = g.Make(kTypeAlias, "B", 0, a);
    EXPECT_EQ(i, Type::ResolveAlias(b));
    EXPECT_EQ(i, Type::ResolveAlias(i));
    EXPECT_EQ(nullptr, Type::ResolveAlias(static_cast<Type *>(nullptr)));
    EXPECT_EQ(nullptr, Type::ResolveAlias(g.Make(kTypeAlias, "open")));

    // Cycles of aliases, of length 1, 2 and 7, entered anywhere: none.
    for (int length : {1, 2, 7}) {
        Type *first = g.Make(kTypeAlias, "c");
        Type *last = first;
        for (int k = 1; k < length; ++k)
            last = g.Make(kTypeAlias, "c", 0, last);
        first->target = last;
        EXPECT_EQ(nullptr, Type::ResolveAlias(first)) << length;
        Type *lead = g.Make(kTypeAlias, "lead", 0, g.Make(kTypeAlias, "lead2", 0, last));
        EXPECT_EQ(nullptr, Type::ResolveAlias(lead)) << length;
    }
}

TEST(TypeTest, FindMemberByOffset)
{
    TypeGraph g;
    Type *i = g.Make(kTypeInteger, "int", 4);
    Type *s = g.Make(kTypeStruct, "S", 12);
    Member *a = g.AddMember(s, "a", 0, i);
    Member *b = g.AddMember(s, "b", 4, i);
    Member *tag = g.AddMember(s, "tag", 8, nullptr);

    EXPECT_EQ(b, s->FindMemberAt(4, false));
    EXPECT_EQ(nullptr, s->FindMemberAt(5, false));
    EXPECT_EQ(b, s->FindMemberCovering(5, false));
    EXPECT_EQ(a, s->FindMemberCovering(3, false));
    EXPECT_EQ(tag, s->FindMemberCovering(8, false));
    EXPECT_EQ(nullptr, s->FindMemberCovering(9, false)); // no type: exact offset only
    EXPECT_EQ(nullptr, Type::FindMemberAt(nullptr, 0, true));

    // The scan stops at the first member beyond the offset, even when a
    // later one (out of order) would match.
    Type *unordered = g.Make(kTypeStruct, "U", 8);
    g.AddMember(unordered, "x", 4, i);
    g.AddMember(unordered, "y", 0, i);
    EXPECT_EQ(nullptr, unordered->FindMemberAt(0, false));

    // A member of size 0 covers nothing, not even its own offset.
    Type *empty = g.Make(kTypeStruct, "E");
    Type *z = g.Make(kTypeStruct, "Z", 4);
    g.AddMember(z, "e", 0, empty);
    EXPECT_EQ(nullptr, z->FindMemberCovering(0, false));
    EXPECT_NE(nullptr, z->FindMemberAt(0, false));

    // An offset near the top of the range does not wrap the extent.
    Type *high = g.Make(kTypeStruct, "H");
    Member *top = g.AddMember(high, "top", 0xFFFFFFF0u, i);
    EXPECT_EQ(top, high->FindMemberCovering(0xFFFFFFF3u, false));
    EXPECT_EQ(nullptr, high->FindMemberCovering(0xFFFFFFF4u, false));
}

TEST(TypeTest, FindMemberThroughBases)
{
    TypeGraph g;
    Type *i = g.Make(kTypeInteger, "int", 4);
    Type *base = g.Make(kTypeStruct, "Base", 8);
    Member *x = g.AddMember(base, "x", 0, i);
    Member *y = g.AddMember(base, "y", 4, i);
    Type *alias = g.Make(kTypeAlias, "BaseT", 0, base);
    Type *derived = g.Make(kTypeClass, "D", 24);
    g.AddMember(derived, "own", 0, i);
    g.AddBase(derived, 4, nullptr); // a base without a type is skipped
    g.AddBase(derived, 8, alias);   // followed through the alias

    EXPECT_EQ(nullptr, derived->FindMemberAt(12, false));
    EXPECT_EQ(y, derived->FindMemberAt(12, true)); // 12 - 8 = 4 in the base
    EXPECT_EQ(x, derived->FindMemberCovering(10, true));
    EXPECT_EQ(nullptr, derived->FindMemberAt(2, true)); // before the base

    // By name: the base's own type, aliases not followed.
    EXPECT_EQ(nullptr, derived->FindMemberByName("y", true));
    Type *direct = g.Make(kTypeClass, "D2", 16);
    g.AddBase(direct, 0, nullptr);
    g.AddBase(direct, 8, base);
    EXPECT_EQ(y, direct->FindMemberByName("y", true));
    EXPECT_EQ(nullptr, direct->FindMemberByName("y", false));
    EXPECT_EQ(nullptr, direct->FindMemberByName("nothing", true));
    // An empty base slot ends the search by name.
    Type *slot = g.Make(kTypeClass, "D3", 16);
    slot->bases.Append(nullptr);
    g.AddBase(slot, 8, base);
    EXPECT_EQ(nullptr, slot->FindMemberByName("x", true));
}

TEST(TypeTest, CyclicBasesEndPromptly)
{
    TypeGraph g;
    Type *i = g.Make(kTypeInteger, "int", 4);
    // A class that is its own base, and two classes based on each other.
    Type *self = g.Make(kTypeClass, "Self", 8);
    g.AddBase(self, 0, self);
    Type *p = g.Make(kTypeClass, "P", 8);
    Type *q = g.Make(kTypeClass, "Q", 8);
    g.AddBase(p, 0, q);
    g.AddBase(q, 0, p);
    g.AddMember(q, "deep", 4, i);
    // A base reached through a cyclic alias chain.
    Type *loop = g.Make(kTypeAlias, "Loop");
    loop->target = loop;
    g.AddBase(p, 0, loop);

    EXPECT_EQ(nullptr, self->FindMemberAt(4, true));
    EXPECT_EQ(nullptr, self->FindMemberCovering(4, true));
    EXPECT_EQ(nullptr, self->FindMemberByName("x", true));
    EXPECT_NE(nullptr, p->FindMemberAt(4, true));
    EXPECT_EQ(nullptr, p->FindMemberAt(6, true));
    EXPECT_EQ(nullptr, p->FindMemberByName("x", true));

    // Every level has the next twice as base: 2^40 paths to walk without a
    // bound on the visits.
    Type *level = g.Make(kTypeClass, "L", 8);
    for (int k = 0; k < 40; ++k) {
        Type *up = g.Make(kTypeClass, "L", 8);
        g.AddBase(up, 0, level);
        g.AddBase(up, 0, level);
        level = up;
    }
    EXPECT_EQ(nullptr, level->FindMemberAt(4, true));
    EXPECT_EQ(nullptr, level->FindMemberByName("x", true));
}

// Random graphs as a hostile debug-information reader could make them
// (targets, members and bases pointing anywhere, cycles included): every
// walk ends and printing stays bounded.
TEST(TypeTest, RandomGraphsEnd)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 20; ++round) {
        TypeGraph g;
        std::vector<Type *> types;
        for (int k = 0; k < 40; ++k)
            types.push_back(g.Make(random() % 16, k % 3 ? "t@" : "", static_cast<uint16_t>(random() % 16)));
        auto any = [&]() { return random() % 5 ? types[random() % types.size()] : nullptr; };
        for (Type *t : types) {
            t->target = any();
            t->dimCount = static_cast<uint16_t>(random() % 20);
            for (int m = static_cast<int>(random() % 4); m > 0; --m)
                g.AddMember(t, "m", random() % 16, any());
            for (int b = static_cast<int>(random() % 3); b > 0; --b)
                g.AddBase(t, random() % 8, any());
        }
        for (Type *t : types) {
            Type::ResolveAlias(t);
            for (uint32_t offset = 0; offset < 20; offset += 3) {
                t->FindMemberAt(offset, true);
                t->FindMemberCovering(offset, true);
            }
            t->FindMemberByName("none", true);
            for (int form = 0; form < 4; ++form) {
                String out;
                Type::Print(t, out, form & 1, form & 2);
                EXPECT_LT(out.Length(), 1 << 20);
            }
        }
    }
}

TEST(TypeTest, SameAs)
{
    TypeGraph g;
    Type *s1 = g.Make(kTypeStruct, "S", 4);
    Type *s2 = g.Make(kTypeStruct, "S", 8);
    Type *i = g.Make(kTypeInteger, "int", 4);
    Type *odd = g.Make(5, "five");
    EXPECT_TRUE(Type::SameAs(s1, s2));
    EXPECT_FALSE(Type::SameAs(s1, i));
    EXPECT_FALSE(Type::SameAs(odd, i));
    EXPECT_FALSE(Type::SameAs(i, odd));
    EXPECT_FALSE(Type::SameAs(odd, odd));
    EXPECT_TRUE(Type::SameAs(nullptr, nullptr)); // both "_Null"
    EXPECT_TRUE(Type::SameAs(g.Make(kTypePointer, "", 4, i), g.Make(kTypePointer, "p", 4, i)));
}

} // namespace
