// What the builders make of the debug information of real compilers: the
// modules, types, globals, functions, parameters and locals of prog.c and
// util.c in the DWARF-2 fixtures of four processors. Expected values were
// read off `readelf --debug-dump=info,loc` of each fixture.
#include <gtest/gtest.h>

#include "DwarfSymbolsTestSupport.h"

using namespace dwarftest;

namespace {

// Each row's name plus ".elf" is appended to this directory in SetUp, so every fixture sits
// directly under the dwarf/ folder of ZAV_FIXTURES_DIR.
const std::string kDir = std::string(ZAV_FIXTURES_DIR) + "/dwarf/";

// One fixture per row: sp is the stack pointer register number handed to StandInCpu, pointerSize
// sets pointer sizes and the offset of point's "next" (8 + pointerSize), and pointSize and
// pairSize are struct sizes in bytes, pair's second member sitting at half of pairSize.
struct FixtureRow {
    const char *name;
    int sp, pointerSize;
    uint64_t table, origin, sink, calls;      // DW_OP_addr of the globals
    // Entry and end addresses of walk, _start and pair_sum; each function's scope length is high
    // minus low, e.g. x86_64 walk is 0x400110 - 0x4000e8 = 0x28 bytes.
    uint64_t walkLow, walkHigh, startLow, startHigh, pairLow, pairHigh;
    uint16_t pointSize, pairSize;
    // Texts use LocText's "kind reg value address" form, e.g. x86_64's "1 4 0 0x0" is kind 1,
    // register 4, value 0, address 0.
    const char *cParam;      // VarLocation of walk's c
    const char *pairParam;   // VarLocation of pair_sum's p
};

// Location texts: kind, register, value, address. Location lists (i686 and
// ARM parameters, every "total") give kind 0; i686's pair_sum has its frame
// base in a list starting with DW_OP_breg4 4 (the stack pointer at entry
// plus 4), so its DW_OP_fbreg 0 parameter lands at 4, the first argument
// slot, as objdump's "mov 0x8(%ebp),%edx" after "push %ebp" shows. The
// stand-in processor names registers by their DWARF numbers, so its stack
// pointer is i686's DWARF register 4.
const FixtureRow kRows[] = {
    {"x86_64-d2", 35, 8, 0x401180, 0x401140, 0x401160, 0x4011a8, 0x4000e8, 0x400110, 0x400110,
     0x40012f, 0x40012f, 0x400138, 24, 16, "1 4 0 0x0", "1 5 0 0x0"},
    {"i686-d2", 4, 4, 0x8049160, 0x8049124, 0x8049140, 0x8049188, 0x8048094, 0x80480ce, 0x80480ce,
     0x80480ff, 0x8048103, 0x8048111, 16, 8, "0 0 0 0x0", "6 4 4 0x0"},
    {"mips-d2", 29, 4, 0x4011c4, 0x4011a0, 0x4011c0, 0x4011b0, 0x400110, 0x40014c, 0x40014c,
     0x40017c, 0x400180, 0x400190, 16, 8, "1 5 0 0x0", "1 4 0 0x0"},
    {"arm-d2", 13, 4, 0x11138, 0x11124, 0x11160, 0x11134, 0x10094, 0x100dc, 0x100dc, 0x1010c,
     0x1010c, 0x1011c, 16, 8, "0 0 0 0x0", "0 0 0 0x0"},
};

// Each test gets a freshly loaded fixture; loaded is declared after cpu so it is destroyed first,
// since LoadWith stores the raw cpu pointer in the ELFFile.
class SymbolsFixture : public ::testing::TestWithParam<FixtureRow> {
protected:
    void SetUp() override
    {
        const FixtureRow &row = GetParam();
        cpu.reset(new StandInCpu(row.sp, row.pointerSize));
        loaded = LoadWith(kDir + row.name + ".elf", cpu.get());
        // A fatal failure here makes googletest skip the test body, so no test inspects a table
        // that DwarfMain abandoned by throwing.
        ASSERT_FALSE(loaded->run.threw);
    }
    std::unique_ptr<StandInCpu> cpu;
    std::unique_ptr<Loaded> loaded;
};

// Two modules in unit order, prog.c before util.c; only prog.c's file list is checked, and it must
// hold just prog.c.
TEST_P(SymbolsFixture, ModulesOneForEachUnit)
{
    SymbolTable &t = loaded->Symbols();
    ASSERT_EQ(t.modules.Count(), 2);
    EXPECT_STREQ(t.modules[0]->name.Text(), "prog.c");
    EXPECT_STREQ(t.modules[1]->name.Text(), "util.c");
    ASSERT_EQ(t.modules[0]->files.Count(), 1);
    EXPECT_STREQ(t.modules[0]->files[0]->path.Text(), "prog.c");
}

TEST_P(SymbolsFixture, StructuresUnionsAndEnumerations)
{
    const FixtureRow &row = GetParam();
    SymbolTable &t = loaded->Symbols();

    // With pointerSize 8 the members sit at 0, 4, 8 and 16, giving pointSize 24; with 4 they sit
    // at 0, 4, 8 and 12, giving 16.
    Type *point = t.FindType("point");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->kind, kTypeStruct);
    EXPECT_EQ(point->size, row.pointSize);
    EXPECT_EQ(point->analysisClass, kTypeClassDeclared);
    ASSERT_EQ(point->members.Count(), 4);
    const unsigned p = row.pointerSize;
    const struct { const char *name; uint32_t offset; const char *type; } members[] = {
        {"x", 0, "int"}, {"y", 4, "int"}, {"label", 8, "const char*"}, {"next", 8 + p, nullptr}};
    for (int i = 0; i < 4; i++) {
        Member *m = point->members[i];
        EXPECT_STREQ(m->name.Text(), members[i].name);
        EXPECT_EQ(m->offset, members[i].offset) << members[i].name;
        ASSERT_NE(m->type, nullptr);
        if (members[i].type) {
            EXPECT_EQ(TypeText(m->type), members[i].type);
        }
    }
    // The pointer's target must be the very Type object of point, not an equal copy.
    Type *next = point->members[3]->type;
    EXPECT_EQ(next->kind, kTypePointer);
    EXPECT_EQ(next->size, p);
    EXPECT_EQ(next->target, point);
    // const char: an alias named after its target.
    Type *constChar = point->members[2]->type->target;
    ASSERT_NE(constChar, nullptr);
    EXPECT_EQ(constChar->kind, kTypeAlias);
    EXPECT_STREQ(constChar->name.Text(), "const char");
    EXPECT_EQ(constChar->target->kind, kTypeInteger);
    EXPECT_EQ(constChar->target->size, 1);

    // The union's three members all start at offset 0, and its size is 4 on every fixture.
    Type *word = t.FindType("word");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->kind, kTypeUnion);
    EXPECT_EQ(word->size, 4);
    ASSERT_EQ(word->members.Count(), 3);
    Type *uintType = word->members[0]->type;
    EXPECT_EQ(uintType->kind, kTypeAlias);
    EXPECT_STREQ(uintType->name.Text(), "uint");
    EXPECT_STREQ(uintType->target->name.Text(), "unsigned int");
    EXPECT_EQ(word->members[1]->type->kind, kTypeFloat);
    EXPECT_EQ(word->members[1]->type->size, 4);
    Type *bytes = word->members[2]->type;
    EXPECT_EQ(bytes->kind, kTypeArray);
    ASSERT_EQ(bytes->dimCount, 1);
    EXPECT_EQ(bytes->dims[0], 4);
    EXPECT_EQ(bytes->size, 4);   // from the dimensions, by the type resolution
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(word->members[i]->offset, 0u);

    // Enumerator values are kept in Member::offset; GREEN = 2 and BLUE = 3 show they are the
    // declared values, not positions.
    Type *colour = t.FindType("colour");
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->kind, kTypeEnum);
    ASSERT_EQ(colour->members.Count(), 3);
    const struct { const char *name; uint32_t value; } constants[] = {{"RED", 0}, {"GREEN", 2}, {"BLUE", 3}};
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(colour->members[i]->name.Text(), constants[i].name);
        EXPECT_EQ(colour->members[i]->offset, constants[i].value);
    }

    Type *pair = t.FindType("pair");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->size, row.pairSize);
    ASSERT_EQ(pair->members.Count(), 2);
    // Unsigned halving: pairSize 16 puts the second member at 8 on x86_64, and 8 puts it at 4
    // elsewhere.
    EXPECT_EQ(pair->members[1]->offset, row.pairSize / 2u);
    EXPECT_STREQ(pair->members[0]->type->name.Text(), "short int");
}

// For each global, the absolute address, the agreement of the first VarLocation with the
// variable's own location, and the by-address map pointing back at the same Variable.
TEST_P(SymbolsFixture, GlobalAndStaticVariables)
{
    const FixtureRow &row = GetParam();
    SymbolTable &t = loaded->Symbols();
    const struct { const char *name; uint64_t address; } globals[] = {
        {"table", row.table}, {"origin", row.origin}, {"sink", row.sink}, {"calls", row.calls}};
    for (const auto &g : globals) {
        Variable *v = t.FindVariableByName(g.name);
        ASSERT_NE(v, nullptr) << g.name;
        EXPECT_EQ(v->location.kind, kLocAbsolute);
        EXPECT_EQ(v->location.address.Value(), g.address) << g.name;
        EXPECT_EQ(FirstLocText(v), LocText(&v->location));
        AddrLocation *at = t.variablesByAddress.Find(Address(g.address));
        ASSERT_NE(at, nullptr) << g.name;
        EXPECT_EQ(at->data, v);
    }
    Type *table = t.FindVariableByName("table")->type;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->kind, kTypeArray);
    EXPECT_EQ(table->dims[0], 10);
    // Ten elements in 40 bytes, so each element of table takes 4 bytes.
    EXPECT_EQ(table->size, 40);
    EXPECT_EQ(t.FindVariableByName("origin")->type, t.FindType("point"));
    EXPECT_STREQ(t.FindVariableByName("calls")->type->name.Text(), "int");
}

TEST_P(SymbolsFixture, FunctionsWithRangesParametersAndLocals)
{
    const FixtureRow &row = GetParam();
    SymbolTable &t = loaded->Symbols();
    // Exactly three functions are built; the inlined "add" is left out of this list (see the next
    // test).
    ASSERT_EQ(t.functions.Count(), 3);

    const struct { const char *name; uint64_t low, high; int params; const char *returns; } functions[] = {
        {"_start", row.startLow, row.startHigh, 0, nullptr},
        {"walk", row.walkLow, row.walkHigh, 2, "int"},
        {"pair_sum", row.pairLow, row.pairHigh, 1, "long int"},
    };
    for (const auto &e : functions) {
        Function *f = FindFunction(t, e.name);
        ASSERT_NE(f, nullptr) << e.name;
        EXPECT_EQ(f->location.kind, kLocAbsolute);
        EXPECT_EQ(f->GetAddress().Value(), e.low);
        ASSERT_EQ(f->ScopeCount(), 1);
        EXPECT_EQ(f->ScopeAt(0)->start.Value(), e.low);
        // Each function has a single scope covering its whole range, e.g. x86_64 pair_sum has
        // 0x400138 - 0x40012f = 9 bytes.
        EXPECT_EQ((uint64_t)f->ScopeAt(0)->length, e.high - e.low);
        EXPECT_EQ(f->parameters.Count(), e.params) << e.name;
        if (e.returns) {
            EXPECT_STREQ(f->returnType ? f->returnType->name.Text() : "", e.returns);
        } else {
            EXPECT_EQ(f->returnType, nullptr);
        }
        // A null linkageName yields "" and so fails the comparison, which means every built
        // function here must carry one.
        EXPECT_STREQ(f->linkageName ? f->NameText() : "", e.name);
        // A label at the entry, and the function found by address.
        EXPECT_EQ(t.FindProcByAddress(Address(e.low)), f);
        // Among all symbols of that name there must be a kSymLabel whose address is the function's
        // entry.
        GrowableArray<Symbol *> named;
        t.FindSymbols(e.name, named);
        bool label = false;
        for (Symbol *s : named)
            label |= s->kind == kSymLabel && s->GetAddress().Value() == e.low;
        EXPECT_TRUE(label) << e.name;
    }

    Function *walk = FindFunction(t, "walk");
    Variable *p = Parameter(walk, "p");
    Variable *c = Parameter(walk, "c");
    ASSERT_TRUE(p && c);
    EXPECT_EQ(walk->parameters[0], p);
    EXPECT_EQ(TypeText(p->type), "struct point*");
    EXPECT_EQ(c->type, t.FindType("colour"));
    // On i686 and ARM this is "0 0 0 0x0", the kind 0 that the table comment gives for location
    // lists.
    EXPECT_EQ(FirstLocText(c), row.cParam);
    EXPECT_EQ(p->location.kind, kLocNowhere);   // a parameter's own location stays empty

    // "total" is in a location list; "w" has no location and is not built;
    // "calls" (static) went to the globals.
    Variable *total = Local(walk, "total");
    ASSERT_NE(total, nullptr);
    // The first VarLocation of total comes from its list (kind 0), while its own location is built
    // from the stack pointer, e.g. x86_64's sp 35 gives "6 35 0 0x0".
    EXPECT_EQ(FirstLocText(total), "0 0 0 0x0");
    char own[64];
    snprintf(own, sizeof own, "6 %d 0 0x0", row.sp);
    EXPECT_EQ(LocText(&total->location), own);
    EXPECT_EQ(total->scope, walk->ScopeAt(0));
    EXPECT_EQ(Local(walk, "w"), nullptr);
    EXPECT_EQ(Local(walk, "calls"), nullptr);
    // Only total lands in walk's scope, since w and the static calls are not built there.
    EXPECT_EQ(walk->ScopeAt(0)->items.Count(), 1);

    Function *pairSum = FindFunction(t, "pair_sum");
    Variable *pp = Parameter(pairSum, "p");
    ASSERT_NE(pp, nullptr);
    EXPECT_EQ(TypeText(pp->type), "const struct pair*");
    EXPECT_EQ(FirstLocText(pp), row.pairParam);
}

// "add" is absent from the functions list, so it is looked up through FindNamed over every symbol
// of that name.
TEST_P(SymbolsFixture, InlinedFunctionIsDeclarationOnly)
{
    SymbolTable &t = loaded->Symbols();
    EXPECT_EQ(FindFunction(t, "add"), nullptr);
    Function *add = static_cast<Function *>(FindNamed(t, "add", kSymFunction));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->location.kind, kLocNowhere);
    ASSERT_EQ(add->parameters.Count(), 2);
    EXPECT_STREQ(add->parameters[0]->NameText(), "a");
    EXPECT_STREQ(add->parameters[1]->NameText(), "b");
    // "none" rather than "no VarLocation": the parameter has a VarLocation entry, but its location
    // pointer is null.
    EXPECT_EQ(FirstLocText(add->parameters[0]), "none");
    // No label for it, and its local "sum" (no location) is not built.
    GrowableArray<Symbol *> named;
    t.FindSymbols("add", named);
    for (Symbol *s : named)
        EXPECT_NE(s->kind, kSymLabel);
    EXPECT_EQ(FindNamed(t, "sum", kSymVariable), nullptr);
}

// googletest test names allow only letters, digits and underscores, so "x86_64-d2" is reported as
// x86_64_d2.
INSTANTIATE_TEST_SUITE_P(Compilers, SymbolsFixture, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FixtureRow> &info) {
                             std::string n = info.param.name;
                             for (char &ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

} // namespace
