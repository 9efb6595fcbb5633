// Calling conventions: names, callee cleanup, argument placement and the
// copying of their register sets.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "binfile/Type.h"
#include "ircore/Location.h"
#include "processors/ARMCallingConventions.h"
#include "processors/MIPSCallingConventions.h"
#include "processors/PPCCallingConventions.h"
#include "processors/X86CallingConventions.h"
#include "processors/X86_64CallingConventions.h"
#include "processors/M68kCallingConventions.h"
#include "processors/SparcCallingConventions.h"
#include "tests/processors/TestProcessor.h"

namespace {

// Every convention of every processor, owned for the test program's run:
// x86 0-9, x86_64 10-11, MIPS 12-14, ARM 15-17, PowerPC 18-20 (each
// "_cdecl", "__thiscall", "__gccthiscall"), SPARC 21-22 and m68k 23-24
// ("_cdecl", "__gccthiscall").
class Conventions {
public:
    Conventions()
    {
        CallingConvention *x86[kX86ConventionCount];
        CreateX86CallingConventions(x86);
        all.insert(all.end(), x86, x86 + kX86ConventionCount);
        CallingConvention *two[2];
        CreateX86_64CallingConventions(two);
        all.insert(all.end(), two, two + 2);
        CallingConvention *three[3];
        CreateMIPSCallingConventions(three);
        all.insert(all.end(), three, three + 3);
        CreateARMCallingConventions(three);
        all.insert(all.end(), three, three + 3);
        CreatePPCCallingConventions(three);
        all.insert(all.end(), three, three + 3);
        CreateSparcCallingConventions(two);
        all.insert(all.end(), two, two + 2);
        CreateM68kCallingConventions(two);
        all.insert(all.end(), two, two + 2);
    }
    ~Conventions()
    {
        for (CallingConvention *cc : all)
            delete cc;
    }
    // By list position: x86 0-9, x86_64 10-11, MIPS 12-13, ARM 14-15, PPC 16-17.
    CallingConvention *operator[](size_t i) const { return all.at(i); }
    CallingConvention *X86(const char *name) const
    {
        for (size_t i = 0; i < kX86ConventionCount; ++i)
            if (all[i]->name == name)
                return all[i];
        return nullptr;
    }

    std::vector<CallingConvention *> all;
};

const Conventions &All()
{
    static Conventions conventions;
    return conventions;
}

// Argument types by letter: i int, c char, p pointer, e enum, l long long,
// d double, f float, s 12-byte struct, P 8-byte struct, B 24-byte
// struct, a alias of double without a size,
// t alias of int, y alias in a cycle of aliases.
class Types {
public:
    Types()
    {
        Make('i', kTypeInteger, 4);
        Make('c', kTypeInteger, 1);
        Make('p', kTypePointer, 4);
        Make('e', kTypeEnum, 4);
        Make('l', kTypeInteger, 8);
        Make('d', kTypeFloat, 8);
        Make('f', kTypeFloat, 4);
        Make('s', kTypeStruct, 12);
        Make('P', kTypeStruct, 8);
        Make('B', kTypeStruct, 24);
        Type *alias = Make('a', kTypeAlias, 0);
        alias->target = Get('d');
        Type *dword = Make('t', kTypeAlias, 4);
        dword->target = Get('i');
        // Two aliases naming each other, as a broken type list may have.
        Type *loop1 = Make('y', kTypeAlias, 0);
        Type *loop2 = Make('z', kTypeAlias, 0);
        loop1->target = loop2;
        loop2->target = loop1;
    }
    Type *Get(char letter) const
    {
        for (size_t i = 0; i < letters.size(); ++i)
            if (letters[i] == letter)
                return types[i].get();
        return nullptr;
    }

private:
    Type *Make(char letter, uint32_t kind, uint16_t size)
    {
        types.emplace_back(new Type);
        types.back()->kind = kind;
        types.back()->size = size;
        letters.push_back(letter);
        return types.back().get();
    }
    std::vector<std::unique_ptr<Type>> types;
    std::vector<char> letters;
};

// Places the arguments after a restart; each place as "r<n>", "s<offset>"
// or "-" when not placed. Also checks that only kind and number or offset
// are written.
std::string Place(CallingConvention *cc, const char *args)
{
    static Types types;
    ParamState state;
    EXPECT_TRUE(cc->NextArgLocation(state, nullptr, nullptr)) << cc->name.Text();
    std::string out;
    for (const char *a = args; *a; ++a) {
        Location loc;
        loc.size = 77;
        loc.address = Address(0x1234);
        if (!out.empty())
            out += " ";
        if (!cc->NextArgLocation(state, types.Get(*a), &loc)) {
            out += "-";
            continue;
        }
        EXPECT_EQ(loc.size, 77);
        EXPECT_EQ(loc.address, Address(0x1234));
        if (loc.kind == kLocRegister)
            out += "r" + std::to_string(loc.reg);
        else if (loc.kind == kLocFrame)
            out += "s" + std::to_string(loc.value);
        else
            out += "?";
    }
    return out;
}

// The same, each argument offered first as a register pair ("r<n>:r<m>",
// the register of the lower address first).
std::string PlacePairs(CallingConvention *cc, const char *args)
{
    static Types types;
    ParamState state;
    EXPECT_TRUE(cc->NextArgLocation(state, nullptr, nullptr)) << cc->name.Text();
    std::string out;
    for (const char *a = args; *a; ++a) {
        if (!out.empty())
            out += " ";
        Location first;
        Location second;
        if (cc->NextRegisterPair(state, types.Get(*a), &first, &second)) {
            out += "r" + std::to_string(first.reg) + ":r" + std::to_string(second.reg);
            continue;
        }
        Location loc;
        if (!cc->NextArgLocation(state, types.Get(*a), &loc))
            out += "-";
        else if (loc.kind == kLocRegister)
            out += "r" + std::to_string(loc.reg);
        else
            out += "s" + std::to_string(loc.value);
    }
    return out;
}

TEST(CallingConventionTest, NamesAndCalleeCleanup)
{
    struct Case {
        size_t index;
        const char *name;
        bool cleans;
    } cases[] = {
        {0, "_cdecl", false},       {1, "__syscall", false},        {2, "__optlink", false},
        {3, "__pascal", false},     {4, "__stdcall", true},         {5, "__fastcall", true},
        {6, "__BorlandFastcall", true}, {7, "__WatcomFastcall", false}, {8, "__gccthiscall", false},
        {9, "__thiscall", true},    {10, "__linux", false},         {11, "__ms", false},
        {12, "_cdecl", false},      {13, "__thiscall", false},      {14, "__gccthiscall", false},
        {15, "_cdecl", false},      {16, "__thiscall", false},      {17, "__gccthiscall", false},
        {18, "_cdecl", false},      {19, "__thiscall", false},      {20, "__gccthiscall", false},
        {21, "_cdecl", false},      {22, "__gccthiscall", false},   {23, "_cdecl", false},
        {24, "__gccthiscall", false},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(All()[c.index]->name.Text(), c.name) << c.index;
        EXPECT_EQ(All()[c.index]->CalleeCleansStack(), c.cleans) << c.name;
    }
    EXPECT_NE(dynamic_cast<X86StdCallCallingConvention *>(All().X86("__stdcall")), nullptr);
    EXPECT_NE(dynamic_cast<X86OptLinkCallingConvention *>(All().X86("__BorlandFastcall")), nullptr);
    EXPECT_NE(dynamic_cast<X86CdeclCallingConvention *>(All().X86("__thiscall")), nullptr);
    EXPECT_EQ(dynamic_cast<X86BaseCallingConvention *>(All().X86("__stdcall")), nullptr);
}

TEST(CallingConventionTest, X86_64CalleeCleansClearsTheField)
{
    for (size_t i : {10, 11}) {
        All()[i]->calleeCleans = 1;
        EXPECT_FALSE(All()[i]->CalleeCleansStack());
        EXPECT_EQ(All()[i]->calleeCleans, 0);
    }
}

TEST(CallingConventionTest, Placement)
{
    struct Case {
        size_t index;
        const char *args;
        const char *places;
    } cases[] = {
        // Stack conventions: a slot of 4 for every argument up to 4 bytes;
        // wider ones take their size rounded up to whole slots.
        {4, "idi", "s4 s8 s16"},         // __stdcall
        {0, "idi", "s4 s8 s16"},         // _cdecl
        {0, "cilps", "s4 s8 s12 s20 s24"},
        {0, "aai", "s4 s12 s20"},        // an alias takes the size of what it names
        {1, "ii", "s4 s8"},              // __syscall
        {3, "pf", "s4 s8"},              // __pascal
        {7, "ii", "s4 s8"},              // __WatcomFastcall
        {8, "pi", "s4 s8"},              // __gccthiscall
        // __fastcall: ecx, edx, then the stack.
        {5, "idii", "r2 s4 r3 s12"},
        {5, "eppi", "r2 r3 s4 s8"},
        // __thiscall: the first integer-like argument in ecx.
        {9, "pi", "r2 s4"},
        {9, "dpi", "s4 r2 s12"},
        // __optlink and __BorlandFastcall: eax, edx, ecx; fp0-fp3.
        {2, "iiii", "r0 r3 r2 s4"},
        {2, "ddddd", "r46 r47 r48 r49 s4"},
        {2, "idsi", "r0 r46 s4 r3"},
        {6, "iiii", "r0 r3 r2 s4"},
        // __ms: by position, rcx or xmm0, rdx or xmm1, r8 or xmm2, r9 or
        // xmm3; then the stack from 40 in 8-byte slots.
        {11, "iiiii", "r30 r31 r36 r37 s40"},
        {11, "ddddd", "r55 r56 r57 r58 s40"},
        {11, "idiiiii", "r30 r56 r36 r37 s40 s48 s56"},
        {11, "didfi", "r55 r31 r57 r58 s40"},
        {11, "iiidd", "r30 r31 r36 r58 s40"},
        // __linux: rdi, rsi, rdx, rcx, r8, r9; xmm0-xmm7; then the stack from 8.
        {10, "iiiiiii", "r32 r33 r31 r30 r36 r37 s8"},
        {10, "ddddddddd", "r55 r56 r57 r58 r59 r60 r61 r62 s8"},
        {10, "iiiiiisi", "r32 r33 r31 r30 r36 r37 s8 s24"},
        // Aliases (typedefs) are placed as the type they name.
        {5, "tai", "r2 s4 r3"},
        {11, "ta", "r30 r56"},
        {12, "ta", "r4 -"},
        {0, "yi", "s4 s8"},              // an alias cycle ends; unknown size takes a slot
        {5, "yi", "s4 r2"},
        // MIPS _cdecl: $a0-$a3, then the stack past their four home slots (16);
        // leading floating arguments in $f12 (47) and $f14 (49), each taking
        // the integer registers' slots (a double two, from an even one); one
        // that would lie in integer registers is not placed.
        {12, "iiiii", "r4 r5 r6 r7 s16"},
        {12, "id", "r4 -"},
        {12, "iiiili", "r4 r5 r6 r7 s16 s24"},
        {12, "ddd", "r47 r49 s16"},
        {12, "fi", "r47 r5"},
        {12, "di", "r47 r6"},
        {12, "ffd", "r47 r49 -"},
        {12, "iiiiid", "r4 r5 r6 r7 s16 s24"},
        {14, "pi", "r4 r5"},             // __gccthiscall
        // ARM: r0-r3, then the stack from 0.
        {15, "iiiii", "r0 r1 r2 r3 s0"},
        {15, "pd", "r0 -"},
        {17, "pi", "r0 r1"},
        // PowerPC: r3-r10, then the stack from 8; doubles and floats in
        // f1-f8 (registers 38-45), counted apart; a long long in a pair
        // from an odd register (no one place), past the pairs on the
        // stack at 8-byte alignment.
        {18, "iiiiiiiii", "r3 r4 r5 r6 r7 r8 r9 r10 s8"},
        {20, "pi", "r3 r4"},
        {18, "idfi", "r3 r38 r39 r4"},
        {18, "ddddddddd", "r38 r39 r40 r41 r42 r43 r44 r45 s8"},
        {18, "dddddddddif", "r38 r39 r40 r41 r42 r43 r44 r45 s8 r3 s16"},
        {18, "ili", "r3 - r7"},
        {18, "iiiiiiili", "r3 r4 r5 r6 r7 r8 r9 s8 s16"},
        {18, "piiiiiiiil", "r3 r4 r5 r6 r7 r8 r9 r10 s8 s16"},
        // SPARC: %o0-%o5, then the stack from 92.
        {21, "iiiiiii", "r8 r9 r10 r11 r12 r13 s92"},
        {22, "pi", "r8 r9"},
        // m68k: the stack from 4.
        {23, "iil", "s4 s8 s12"},
        {24, "pi", "s4 s8"},
        // Conventions that place nothing.
        {13, "ii", "- -"},
        {16, "i", "-"},
        {19, "i", "-"},
    };
    for (const Case &c : cases) {
        CallingConvention *cc = All()[c.index];
        if (c.index == 13 || c.index == 16 || c.index == 19) {
            // These answer false for the restart too.
            ParamState state;
            EXPECT_FALSE(cc->NextArgLocation(state, nullptr, nullptr)) << c.index;
            Location loc;
            Types t;
            EXPECT_FALSE(cc->NextArgLocation(state, t.Get('i'), &loc));
            EXPECT_EQ(loc.kind, uint32_t(kLocNowhere));
            continue;
        }
        EXPECT_EQ(Place(cc, c.args), c.places) << cc->name.Text() << " (" << c.args << ")";
    }
}

TEST(CallingConventionTest, MissingTypeIsNotPlaced)
{
    for (size_t i = 0; i < All().all.size(); ++i) {
        if (i == 13 || i == 16 || i == 19)
            continue;
        CallingConvention *cc = All()[i];
        ParamState state;
        ASSERT_TRUE(cc->NextArgLocation(state, nullptr, nullptr)) << cc->name.Text();
        ParamState before = state;
        Location loc;
        EXPECT_FALSE(cc->NextArgLocation(state, nullptr, &loc)) << cc->name.Text();
        EXPECT_EQ(loc.kind, uint32_t(kLocNowhere));
        EXPECT_EQ(state.stackOffset, before.stackOffset);
        EXPECT_EQ(state.nextIntReg, before.nextIntReg);
    }
    CallingConvention base("plain");
    ParamState state;
    EXPECT_FALSE(base.NextArgLocation(state, nullptr, nullptr));
}

TEST(CallingConventionTest, RestartBeginsAnewAndStackOffsetNeverWraps)
{
    Types types;
    CallingConvention *fastcall = All().X86("__fastcall");
    ParamState state;
    Location loc;
    fastcall->NextArgLocation(state, nullptr, nullptr);
    fastcall->NextArgLocation(state, types.Get('i'), &loc);
    fastcall->NextArgLocation(state, types.Get('i'), &loc);
    fastcall->NextArgLocation(state, nullptr, nullptr);
    ASSERT_TRUE(fastcall->NextArgLocation(state, types.Get('i'), &loc));
    EXPECT_EQ(loc.kind, uint32_t(kLocRegister));
    EXPECT_EQ(loc.reg, 2);

    // A huge argument list ends with false instead of a wrapped offset.
    CallingConvention *cdecl = All().X86("_cdecl");
    cdecl->NextArgLocation(state, nullptr, nullptr);
    state.stackOffset = INT_MAX - 2;
    EXPECT_FALSE(cdecl->NextArgLocation(state, types.Get('i'), &loc));
    EXPECT_EQ(state.stackOffset, INT_MAX - 2);
}

std::vector<int> Members(const BitSet &set)
{
    std::vector<int> out;
    for (uint32_t i = 0; i < set.nbits; ++i)
        if (set.Test(i))
            out.push_back(int(i));
    return out;
}

TEST(CallingConventionTest, X86RegisterSets)
{
    const std::vector<int> changed = {0, 2, 3, 9, 10, 12, 13, 18, 19, 22, 23, 24, 25, 27};
    for (size_t i = 0; i < kX86ConventionCount; ++i) {
        CallingConvention *cc = All()[i];
        // A 37-bit set (the 32-bit x86 register count) with every bit set.
        BitSet set(37);
        set.SetAll();
        cc->GetChangedRegisters(set);
        EXPECT_EQ(Members(set), changed) << cc->name.Text();
        // The words beyond the set's size stay clear, so whole-word
        // comparisons see only members.
        BitSet expected(37);
        for (int r : changed)
            expected.Set(uint32_t(r));
        EXPECT_TRUE(set.Equals(expected)) << cc->name.Text();

        BitSet wide(72);
        cc->GetChangedRegisters(wide);
        EXPECT_EQ(Members(wide), changed);
        cc->GetOutputRegisters(wide);
        EXPECT_EQ(Members(wide), std::vector<int>{0});
        cc->GetFloatOutputRegisters(wide);
        EXPECT_EQ(Members(wide), std::vector<int>{46});
        set.SetAll();
        cc->GetInputRegisters(set);
        EXPECT_TRUE(Members(set).empty());
        // fp0 (46) lies beyond a 37-bit set and is dropped.
        set.SetAll();
        cc->GetFloatOutputRegisters(set);
        EXPECT_TRUE(Members(set).empty());
    }
}

TEST(CallingConventionTest, ConventionsWithoutSetsLeaveTheCallerSetAlone)
{
    CallingConvention plain("plain");
    BitSet set(72);
    set.Set(5);
    set.Set(40);
    plain.GetChangedRegisters(set);
    plain.GetInputRegisters(set);
    plain.GetOutputRegisters(set);
    plain.GetFloatOutputRegisters(set);
    EXPECT_EQ(Members(set), (std::vector<int>{5, 40}));
}

// The registers a call may change and where its result is, for the
// conventions that carry sets besides x86's; none take an input set (a
// call reads the registers its arguments are placed in).
TEST(CallingConventionTest, AbiRegisterSets)
{
    struct Case {
        size_t index;
        int size;
        std::vector<int> changed;
        std::vector<int> output;
    } cases[] = {
        {10, 72, {9, 28, 30, 31, 32, 33, 36, 37, 38, 39, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58,
                  59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70}, {28}},
        {11, 72, {9, 28, 30, 31, 36, 37, 38, 39, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60},
         {28}},
        {12, 67, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 24, 25, 31, 33, 34,
                  35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54}, {2}},
        {15, 17, {0, 1, 2, 3, 12, 14, 16}, {0}},
        {18, 36, {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 33, 34, 35}, {3}},
        {21, 34, {1, 8, 9, 10, 11, 12, 13, 15, 33}, {8}},
        {23, 18, {0, 1, 8, 9, 17}, {0}},
    };
    for (const Case &c : cases) {
        CallingConvention *cc = All()[c.index];
        BitSet set(static_cast<uint32_t>(c.size));
        set.SetAll();
        cc->GetChangedRegisters(set);
        EXPECT_EQ(Members(set), c.changed) << cc->name.Text();
        cc->GetOutputRegisters(set);
        EXPECT_EQ(Members(set), c.output) << cc->name.Text();
        set.SetAll();
        cc->GetInputRegisters(set);
        EXPECT_TRUE(Members(set).empty()) << cc->name.Text();
        // The other conventions of the processor share the sets.
        if (c.index >= 12 && c.index <= 18) {
            for (size_t other = c.index + 1; other <= c.index + 2; ++other) {
                BitSet changed(static_cast<uint32_t>(c.size));
                All()[other]->GetChangedRegisters(changed);
                EXPECT_EQ(Members(changed), c.changed) << All()[other]->name.Text();
            }
        }
    }
    // MIPS returns a float or double in f0.
    BitSet mips(67);
    All()[12]->GetFloatOutputRegisters(mips);
    EXPECT_EQ(Members(mips), std::vector<int>{35});
}

TEST(CallingConventionTest, SmallerSetsChangeOnlyTheirOwnMembers)
{
    // ARM: 17-bit sets copied into a 37-bit set keep its bits above 16.
    BitSet arm(37);
    arm.Set(4);
    arm.Set(20);
    All()[15]->GetChangedRegisters(arm);
    EXPECT_EQ(Members(arm), (std::vector<int>{0, 1, 2, 3, 12, 14, 16, 20}));
    All()[16]->GetInputRegisters(arm);
    EXPECT_EQ(Members(arm), (std::vector<int>{20}));
    All()[15]->GetOutputRegisters(arm);
    EXPECT_EQ(Members(arm), (std::vector<int>{0, 20}));
    All()[15]->GetFloatOutputRegisters(arm);
    EXPECT_EQ(Members(arm), (std::vector<int>{20}));
}

TEST(CallingConventionTest, SetsDropNumbersBeyondTheirSize)
{
    const int changed[] = {1, 16, 17, 500, -7, -1};
    const int none[] = {-1};
    std::unique_ptr<CallingConvention> cc(CallingConvention::Create("plain", changed, none, nullptr, none, 17));
    EXPECT_FALSE(cc->CalleeCleansStack());
    ASSERT_NE(cc->changedRegs, nullptr);
    EXPECT_EQ(Members(*cc->changedRegs), (std::vector<int>{1, 16}));
    EXPECT_TRUE(Members(*cc->outputRegs).empty());
}

TEST(CallingConventionTest, FindCallingConventionOnProcessorLists)
{
    // An x86 list: "__stdcall" is found.
    TestProcessor x86("x86");
    x86.listsConventions = true;
    CallingConvention *made[kX86ConventionCount];
    CreateX86CallingConventions(made);
    for (CallingConvention *cc : made)
        x86.conventions.Append(cc);
    CallingConvention *stdcall = x86.FindCallingConvention("__stdcall");
    ASSERT_NE(stdcall, nullptr);
    EXPECT_NE(dynamic_cast<X86StdCallCallingConvention *>(stdcall), nullptr);
    EXPECT_EQ(x86.FindCallingConvention("__thiscall"), made[9]);

    // An x86_64 list has only "__linux" and "__ms".
    TestProcessor x64("x86_64");
    x64.listsConventions = true;
    CallingConvention *two[2];
    CreateX86_64CallingConventions(two);
    x64.conventions.Append(two[0]);
    x64.conventions.Append(two[1]);
    EXPECT_EQ(x64.FindCallingConvention("__stdcall"), nullptr);
    EXPECT_EQ(x64.FindCallingConvention("__ms"), two[1]);

    // A processor that lists no convention finds none.
    TestProcessor none("none");
    none.listsConventions = true;
    for (const char *name : {"_cdecl", "__thiscall", "__stdcall"})
        EXPECT_EQ(none.FindCallingConvention(name), nullptr);
}

} // namespace

TEST(CallingConventionTest, EightByteArgumentsInRegisterPairs)
{
    struct Case {
        size_t index;
        const char *args;
        const char *places;
    } cases[] = {
        // ARM: a double or long long in r0:r1 or r2:r3 (an odd register
        // skipped), past them on the stack from an 8-byte boundary, and no
        // register after one on the stack.
        {15, "pd", "r0 r2:r3"},
        {15, "dd", "r0:r1 r2:r3"},
        {15, "pl", "r0 r2:r3"},
        {15, "iid", "r0 r1 r2:r3"},
        {15, "iddi", "r0 r2:r3 s0 s8"},
        {15, "iiidi", "r0 r1 r2 s0 s8"},
        {15, "iiiiid", "r0 r1 r2 r3 s0 s8"},
        // A float goes where an int goes (soft-float).
        {15, "pf", "r0 r1"},
        {15, "fdf", "r0 r2:r3 s0"},
        // o32: a leading double goes in $f12 still; after another
        // argument one takes $a0:$a1 or $a2:$a3, past them the stack.
        {12, "pd", "r4 r6:r7"},
        {12, "iid", "r4 r5 r6:r7"},
        {12, "il", "r4 r6:r7"},
        {12, "di", "r47 r6"},
        {12, "iiid", "r4 r5 r6 s16"},
        // PowerPC: a long long in r3:r4, r5:r6, r7:r8 or r9:r10 (an even
        // register skipped), past them the stack from an 8-byte boundary;
        // a double goes in f1 whatever precedes it.
        {18, "pli", "r3 r5:r6 r7"},
        {18, "lpl", "r3:r4 r5 r7:r8"},
        {18, "ppppppl", "r3 r4 r5 r6 r7 r8 r9:r10"},
        {18, "pppppppli", "r3 r4 r5 r6 r7 r8 r9 s8 s16"},
        {18, "pdl", "r3 r38 r5:r6"},
        // A convention without pairs places as before.
        {0, "id", "s4 s8"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlacePairs(All()[c.index], c.args), c.places) << All()[c.index]->name.Text() << " (" << c.args << ")";
}

// The same, each argument offered first as a struct in registers
// ("{r<n> ...}" the registers of its words in order).
std::string PlaceAggregates(CallingConvention *cc, const char *args)
{
    static Types types;
    ParamState state;
    EXPECT_TRUE(cc->NextArgLocation(state, nullptr, nullptr)) << cc->name.Text();
    std::string out;
    for (const char *a = args; *a; ++a) {
        if (!out.empty())
            out += " ";
        std::vector<Location> words;
        if (cc->NextAggregateRegisters(state, types.Get(*a), words)) {
            out += "{";
            for (size_t k = 0; k < words.size(); ++k)
                out += (k ? " r" : "r") + std::to_string(words[k].reg);
            out += "}";
            continue;
        }
        Location loc;
        if (!cc->NextArgLocation(state, types.Get(*a), &loc))
            out += "-";
        else if (loc.kind == kLocRegister)
            out += "r" + std::to_string(loc.reg);
        else
            out += "s" + std::to_string(loc.value);
    }
    return out;
}

TEST(CallingConventionTest, StructsByValue)
{
    struct Case {
        size_t index;
        const char *args;
        const char *places;
    } cases[] = {
        // ARM: a struct's words take r0-r3 from the next free one, the
        // rest the stack; what follows goes past them.
        {15, "Pi", "{r0 r1} r2"},
        {15, "iPi", "r0 {r1 r2} r3"},
        {15, "Bi", "{r0 r1 r2 r3} s8"},
        {15, "iiiBi", "r0 r1 r2 {r3} s20"},
        {15, "iiiiP", "r0 r1 r2 r3 s0"},
        // o32: the same over a0-a3, the stack past their home slots.
        {12, "Bi", "{r4 r5 r6 r7} s24"},
        {12, "iPi", "r4 {r5 r6} r7"},
        // x86-64: up to 16 bytes in one or two integer registers while
        // both are free, else (and a larger one always) on the stack.
        {10, "Pi", "{r32} r33"},
        {10, "si", "{r32 r33} r31"},
        {10, "Bi", "s8 r32"},
        {10, "iiiiisi", "r32 r33 r31 r30 r36 s8 r37"},
        // PowerPC and SPARC: by reference, the copy's address.
        {18, "Pi", "r3 r4"},
        {21, "Pi", "r8 r9"},
        // The stack conventions: its words one after another.
        {23, "Bi", "s4 s28"},
        {0, "Pi", "s4 s12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaceAggregates(All()[c.index], c.args), c.places)
            << All()[c.index]->name.Text() << " (" << c.args << ")";
    // Placed one by one, a struct in registers is no one register's place;
    // the arguments after it go where they go with it.
    EXPECT_EQ(Place(All()[15], "Pi"), "- r2");
    EXPECT_EQ(Place(All()[12], "iBi"), "r4 - s28");
}
