// The indexed look-ups by address and offset give what the plain walks
// give: random tables compared with the walks, and tables changed after a
// look-up (scopes, storage places, sections and type names changed later).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/RangeIndex.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "tests/support/TestVariable.h"

namespace {

// --- The plain walks, as the look-ups are defined ---

Function *WalkProcStartingAt(const SymbolTable &t, Address a)
{
    for (Function *f : t.functions)
        for (int i = 0; f && i < f->ScopeCount(); ++i)
            if (f->ScopeAt(i) && f->ScopeAt(i)->start == a)
                return f;
    return nullptr;
}

Function *WalkFunctionHolding(const SymbolTable &t, Address a)
{
    for (Function *f : t.functions)
        for (int i = 0; f && i < f->ScopeCount(); ++i)
            if (f->ScopeAt(i) && f->ScopeAt(i)->Contains(a))
                return f;
    return nullptr;
}

Variable *WalkVariableAt(const SymbolTable &t, Address a)
{
    Location wanted(kLocAbsolute, a);
    for (AddrLocation *e = t.variablesByAddress.First(); e; e = t.variablesByAddress.Next(e))
        for (AddrLocation *c = e; c; c = c->chain) {
            Variable *v = static_cast<Variable *>(c->data);
            for (VarLocation *vl : v->locations)
                if (vl && vl->location && vl->location->Equals(&wanted))
                    return v;
        }
    return nullptr;
}

Section *WalkSectionByOffset(const BinaryFile &f, uint32_t offset)
{
    for (Section *r : f.fileMap.Regions())
        if (r->ContainsOffset(offset))
            return r;
    for (int i = f.SectionCount() - 1; i >= 0; --i)
        if (f.SectionAt(i)->ContainsOffset(offset))
            return f.SectionAt(i);
    return nullptr;
}

// Addresses drawn from a small space so that starts, ranges and places
// overlap and repeat; now and then one near the top of the 64-bit space.
uint64_t RandomAddress(std::mt19937_64 &rng)
{
    uint64_t a = rng() % 0x400;
    return rng() % 16 == 0 ? UINT64_MAX - a : a;
}

TEST(LookupIndex, RangeIndexMatchesAWalkInOrderAdded)
{
    std::mt19937_64 rng(11);
    for (int round = 0; round < 40; ++round) {
        struct R { uint64_t lo, len; int id; };
        std::vector<R> ranges;
        RangeIndex index;
        const int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) {
            uint64_t lo = RandomAddress(rng);
            uint64_t len = rng() % 5 == 0 ? 0 : rng() % 0x80;
            if (rng() % 20 == 0)
                len = UINT64_MAX; // to the top of the space
            ranges.push_back({lo, len, i + 1});
            index.Add(lo, len, reinterpret_cast<void *>(static_cast<intptr_t>(i + 1)));
        }
        index.Build();
        for (int k = 0; k < 400; ++k) {
            uint64_t v = k < 8 ? UINT64_MAX - k : RandomAddress(rng);
            intptr_t want = 0;
            for (const R &r : ranges)
                if (v >= r.lo && v - r.lo < r.len) {
                    want = r.id;
                    break;
                }
            ASSERT_EQ(reinterpret_cast<intptr_t>(index.Find(v)), want) << "value " << v;
        }
    }
}

// Random functions with several scopes each (zero lengths, overlaps,
// shared starts, empty slots) and variables with several places, some
// absolute and some not, several at one table address.
TEST(LookupIndex, SymbolTableMatchesTheWalks)
{
    std::mt19937_64 rng(7);
    for (int round = 0; round < 20; ++round) {
        SymbolTable table;
        const int functions = 1 + static_cast<int>(rng() % 80);
        for (int i = 0; i < functions; ++i) {
            Function *f = new Function(Address(RandomAddress(rng)));
            const int scopes = static_cast<int>(rng() % 4);
            for (int s = 0; s < scopes; ++s) {
                if (rng() % 10 == 0) {
                    f->AddScope(nullptr);
                    continue;
                }
                Scope *scope = new Scope;
                scope->start = Address(RandomAddress(rng));
                scope->length = rng() % 6 == 0 ? -static_cast<int32_t>(rng() % 4) : static_cast<int32_t>(rng() % 0x60);
                table.Adopt(scope);
                f->AddScope(scope);
            }
            table.AddProc(f);
        }
        const int variables = static_cast<int>(rng() % 80);
        for (int i = 0; i < variables; ++i) {
            Variable *v = new TestVariable(Address(rng() % 0x40)); // many share a table address
            const int places = static_cast<int>(rng() % 3);
            for (int p = 0; p < places; ++p) {
                Location *loc = new Location(kLocAbsolute, Address(RandomAddress(rng)));
                if (rng() % 4 == 0) {
                    loc->kind = kLocConstant;
                    loc->value = static_cast<int64_t>(loc->address.Value());
                }
                v->AddLocation(rng() % 10 == 0 ? nullptr : loc);
                table.Adopt(loc);
            }
            table.AddVariable(v);
        }
        for (int k = 0; k < 600; ++k) {
            Address a(k < 4 ? UINT64_MAX - k : RandomAddress(rng));
            ASSERT_EQ(table.FindProcByAddress(a), WalkProcStartingAt(table, a));
            ASSERT_EQ(table.FindFunctionContaining(a), WalkFunctionHolding(table, a));
            ASSERT_EQ(table.FindVariableByLocation(a), WalkVariableAt(table, a));
        }
    }
}

// Readers add block scopes and storage places to symbols already in the
// table, and the declaration parser adds functions to the list directly.
TEST(LookupIndex, SymbolTableSeesLaterChanges)
{
    SymbolTable table;
    Function *first = new Function(Address(0x1000));
    table.AddProc(first);
    Function *second = new Function(Address(0x2000));
    Scope *body = new Scope;
    body->start = Address(0x2000);
    body->length = 0x100;
    table.Adopt(body);
    second->AddScope(body);
    table.AddProc(second);
    EXPECT_EQ(table.FindProcByAddress(Address(0x2000)), second);
    EXPECT_EQ(table.FindFunctionContaining(Address(0x2010)), second);

    // A scope given to the earlier function after the look-ups: it wins.
    Scope *later = new Scope;
    later->start = Address(0x2000);
    later->length = 0x20;
    table.Adopt(later);
    first->AddScope(later);
    EXPECT_EQ(table.FindProcByAddress(Address(0x2000)), first);
    EXPECT_EQ(table.FindFunctionContaining(Address(0x2010)), first);
    EXPECT_EQ(table.FindFunctionContaining(Address(0x2020)), second);

    // A scope moved and announced; one moved unannounced is still caught
    // when the indexed answer no longer holds.
    later->start = Address(0x3000);
    table.SymbolsChanged();
    EXPECT_EQ(table.FindProcByAddress(Address(0x3000)), first);
    EXPECT_EQ(table.FindProcByAddress(Address(0x2000)), second);
    body->start = Address(0x5000);
    EXPECT_EQ(table.FindProcByAddress(Address(0x2000)), nullptr);
    EXPECT_EQ(table.FindFunctionContaining(Address(0x2010)), nullptr);
    EXPECT_EQ(table.FindProcByAddress(Address(0x5000)), second);

    // A function appended to the list without AddProc.
    Function *third = new Function(Address(0x9000));
    Scope *thirdBody = new Scope;
    thirdBody->start = Address(0x9000);
    thirdBody->length = 4;
    table.Adopt(thirdBody);
    third->list.Append(thirdBody);
    table.functions.Append(third);
    EXPECT_EQ(table.FindProcByAddress(Address(0x9000)), third);
    EXPECT_EQ(table.FindFunctionContaining(Address(0x9003)), third);

    // Variables: a place added after the look-up, and a place moved.
    Variable *v = new TestVariable(Address(0x7000));
    Location *place = new Location(kLocAbsolute, Address(0x7000));
    table.Adopt(place);
    v->AddLocation(place);
    table.AddVariable(v);
    EXPECT_EQ(table.FindVariableByLocation(Address(0x7100)), nullptr);
    Location *second_place = new Location(kLocAbsolute, Address(0x7100));
    table.Adopt(second_place);
    v->AddLocation(second_place);
    EXPECT_EQ(table.FindVariableByLocation(Address(0x7100)), v);
    place->address = Address(0x7200);
    EXPECT_EQ(table.FindVariableByLocation(Address(0x7000)), nullptr);
    table.SymbolsChanged();
    EXPECT_EQ(table.FindVariableByLocation(Address(0x7200)), v);
}

// A type renamed after the name index took it in is found under its new
// name, and no longer under the old one; the newest still wins.
TEST(LookupIndex, RenamedTypesAreFoundUnderTheirNewNames)
{
    SymbolTable table;
    Type *older = new Type;
    older->name = "T";
    table.AddType(older);
    Type *newer = new Type;
    newer->name = "U";
    table.AddType(newer);
    EXPECT_EQ(table.FindType("T"), older);
    EXPECT_EQ(table.FindType("U"), newer);

    newer->name = "T"; // renamed: now the newest "T"
    EXPECT_EQ(table.FindType("T"), newer);
    EXPECT_EQ(table.FindType("U"), nullptr);
    newer->name << "*"; // appended to: "T*"
    EXPECT_EQ(table.FindType("T*"), newer);
    EXPECT_EQ(table.FindType("T"), older);
    newer->name.Clear();
    EXPECT_EQ(table.FindType(""), newer);
    EXPECT_EQ(table.FindType("T*"), nullptr);

    // Renaming a type another table indexed is seen by this one too.
    SymbolTable other;
    Type *shared = new Type;
    shared->name = "V";
    other.AddType(shared);
    EXPECT_EQ(other.FindType("V"), shared);
    Type *mine = new Type;
    mine->name = "W";
    table.AddType(mine);
    EXPECT_EQ(table.FindType("W"), mine);
    shared->name = "X";
    mine->name = "V";
    EXPECT_EQ(table.FindType("V"), mine);
    EXPECT_EQ(other.FindType("X"), shared);
}

TEST(LookupIndex, SectionsByOffsetMatchTheWalk)
{
    std::mt19937_64 rng(5);
    for (int round = 0; round < 20; ++round) {
        BinaryFile file("");
        const int regions = static_cast<int>(rng() % 12);
        for (int i = 0; i < regions; ++i) {
            Section *r = new Section(&file, static_cast<uint32_t>(rng() % 0x2000), static_cast<uint32_t>(rng() % 0x200));
            r->flags = kSectInfo;
            if (r->size == 0)
                delete r;
            else
                file.fileMap.InsertSorted(r); // may overlap
        }
        const int sections = static_cast<int>(rng() % 60);
        for (int i = 0; i < sections; ++i) {
            uint32_t offset = rng() % 8 == 0 ? UINT32_MAX - static_cast<uint32_t>(rng() % 0x100)
                                             : static_cast<uint32_t>(rng() % 0x2000);
            file.AddSection(new Section(&file, offset, static_cast<uint32_t>(rng() % 0x400)));
        }
        for (int k = 0; k < 500; ++k) {
            uint32_t offset = k < 4 ? UINT32_MAX - k : static_cast<uint32_t>(rng() % 0x2400);
            ASSERT_EQ(file.FindSectionByOffset(offset), WalkSectionByOffset(file, offset)) << offset;
        }
        if (file.SectionCount() > 0) {
            // Moved behind the file's back: a stale answer is caught.
            Section *s = file.SectionAt(file.SectionCount() - 1);
            uint32_t old = s->fileOffset;
            s->fileOffset = 0x3000;
            EXPECT_EQ(file.FindSectionByOffset(old), WalkSectionByOffset(file, old));
            file.SectionsChanged();
            EXPECT_EQ(file.FindSectionByOffset(0x3000), WalkSectionByOffset(file, 0x3000));
        }
    }
}

} // namespace
