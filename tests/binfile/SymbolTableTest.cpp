// The symbol table: builtin types, look-ups by name and address, type
// resolution, parameter placement; symbols, scopes, modules and prototypes.
#include <gtest/gtest.h>

#include <string>

#include "binfile/Function.h"
#include "binfile/Module.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "foundation/String.h"
#include "processors/CallingConvention.h"
#include "processors/X86CallingConventions.h"
#include "tests/support/TestVariable.h"

namespace {

// Heap-allocates a Type with only kind, name and size set; the tests hand these to the table with
// AddType.
Type *NewType(uint32_t kind, const char *name, uint16_t size)
{
    Type *t = new Type;
    t->kind = kind;
    t->name = name;
    t->size = size;
    return t;
}

TEST(SymbolTable, BuiltinTypes)
{
    SymbolTable table;
    // 19 builtin types are added, and a repeat call leaves the count unchanged.
    table.AddBuiltinTypes();
    const int count = table.types.Count();
    EXPECT_EQ(count, 19);
    table.AddBuiltinTypes(); // a second call adds nothing
    EXPECT_EQ(table.types.Count(), count);

    struct Case { const char *name; uint32_t kind; uint16_t size; uint16_t cls; } cases[] = {
        {"void", kTypeVoid, 0, 15},         {"char", kTypeInteger, 1, 15},
        {"unsigned short", kTypeInteger, 2, 15}, {"long", kTypeInteger, 4, 15},
        {"unsigned long long", kTypeInteger, 8, 15}, {"float", kTypeFloat, 4, 15},
        {"double", kTypeFloat, 8, 15},      {"intOrPtr", kTypeNamed, 4, 8},
    };
    for (const Case &c : cases) {
        Type *t = table.FindType(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->kind, c.kind) << c.name;
        EXPECT_EQ(t->size, c.size) << c.name;
        EXPECT_EQ(t->analysisClass, c.cls) << c.name;
    }
    // FindBuiltinType and BuiltinTypeName are numbered differently: void is 3 to the first and 0
    // to the second.
    EXPECT_EQ(table.FindBuiltinType(4), table.FindType("intOrPtr"));
    EXPECT_EQ(table.FindBuiltinType(3), table.FindType("void"));
    EXPECT_EQ(table.FindBuiltinType(8), table.FindType("long long"));
    EXPECT_STREQ(BuiltinTypeName(2), "short");
    EXPECT_STREQ(BuiltinTypeName(0), "void");
}

TEST(SymbolTable, PointerTypes)
{
    SymbolTable table;
    table.AddBuiltinTypes();
    struct Case { uint32_t size; const char *name; const char *target; } cases[] = {
        {1, "char *", "char"}, {2, "short *", "short"}, {4, "intOrPtr *", "intOrPtr"},
        {8, "long long *", "long long"}, {3, "void *", "void"},
    };
    for (const Case &c : cases) {
        // The same index as FindBuiltinType picks the target; each pointer is 4 bytes, takes its
        // target's analysis class, and a second call returns the same object.
        Type *p = table.PointerType(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name, c.name);
        EXPECT_EQ(p->kind, kTypePointer);
        EXPECT_EQ(p->size, 4); // whatever the file's pointer size
        EXPECT_EQ(p->target, table.FindType(c.target));
        EXPECT_EQ(p->analysisClass, p->target->analysisClass);
        EXPECT_EQ(table.PointerType(c.size), p) << "made once";
    }
}

TEST(SymbolTable, FindTypeNewestFirst)
{
    SymbolTable table;
    Type *a = NewType(kTypeStruct, "S", 4);
    Type *b = NewType(kTypeStruct, "S", 8);
    a->id = 7;
    b->id = 7;
    table.AddType(a);
    // A second type under the same name and id is kept, and AddType returns 2 for it; both
    // look-ups then give the newer one.
    EXPECT_EQ(table.AddType(b), 2);
    EXPECT_EQ(table.FindType("S"), b);
    EXPECT_EQ(table.FindTypeById(7), b);
    EXPECT_EQ(table.FindType("T"), nullptr);
    EXPECT_EQ(table.FindTypeById(8), nullptr);

    // Types added after a look-up are found; a renamed one under its new
    // name only; a renumbered one once told.
    Type *c = NewType(kTypeUnion, "S", 2);
    table.AddType(c);
    EXPECT_EQ(table.FindType("S"), c);
    // Name look-ups follow a rename with no notice, but id look-ups see a new id only after
    // TypesChanged.
    c->name = "T";
    EXPECT_EQ(table.FindType("S"), b);
    EXPECT_EQ(table.FindType("T"), c);
    c->id = 9;
    table.TypesChanged();
    EXPECT_EQ(table.FindTypeById(9), c);
    EXPECT_EQ(table.FindTypeById(7), b);
}

TEST(SymbolTable, ResolveTypes)
{
    SymbolTable table;
    Type *fwd = NewType(kTypeStruct, "S", 0);
    // Nothing named U has a size, so this forward type keeps its kind and size 0.
    Type *other = NewType(kTypeUnion, "U", 0); // never defined: stays
    Type *def = NewType(kTypeStruct, "S", 8);
    Type *fwd2 = NewType(kTypeClass, "S", 0);
    Type *intType = NewType(kTypeInteger, "int", 4);
    Type *array = NewType(kTypeArray, "", 0);
    array->target = intType;
    array->dimCount = 2;
    array->dims[0] = 3;
    array->dims[1] = 5;
    Type *arrayOfFwd = NewType(kTypeArray, "", 0);
    arrayOfFwd->target = fwd;
    arrayOfFwd->dimCount = 1;
    arrayOfFwd->dims[0] = 2;
    Type *arrayNoElem = NewType(kTypeArray, "", 0);
    Member base;
    // fwd gets a base so the test can show that turning it into an alias drops its bases.
    fwd->bases.Append(&base);
    for (Type *t : {fwd, other, def, fwd2, intType, array, arrayOfFwd, arrayNoElem})
        table.AddType(t);
    table.ResolveTypes();

    EXPECT_EQ(fwd->kind, kTypeAlias);
    EXPECT_EQ(fwd->size, 8);
    EXPECT_EQ(fwd->target, def);
    EXPECT_EQ(fwd->bases.Count(), 0);
    // The first sized type of the name from the start: the alias made above.
    EXPECT_EQ(fwd2->kind, kTypeAlias);
    EXPECT_EQ(fwd2->target, fwd);
    EXPECT_EQ(other->kind, kTypeUnion);
    EXPECT_EQ(other->size, 0);
    // Array sizes are element size times every dimension: int 4 * 3 * 5 = 60, and the forward S,
    // after it takes def's size 8, gives 8 * 2 = 16; with no element type the size stays 0.
    EXPECT_EQ(array->size, 60);
    EXPECT_EQ(arrayOfFwd->size, 16);
    EXPECT_EQ(arrayNoElem->size, 0);
}

// A convention that places every argument in a frame slot of 4 bytes, with
// a choice of who removes the arguments.
class TestConvention : public CallingConvention {
public:
    // calleeCleans is stored as 1 or 0.
    explicit TestConvention(bool calleeCleans) { this->calleeCleans = calleeCleans ? 1 : 0; }
    // Called with no output slot, it starts the parameter walk over by putting the offset back to
    // 4; otherwise it gives each argument the next 4-byte frame slot whatever its type. The two
    // counters show how many starts and placements took place.
    bool NextArgLocation(ParamState &state, Type *, Location *out) override
    {
        if (!out) {
            state.stackOffset = 4;
            ++restarts;
            return true;
        }
        out->kind = kLocFrame;
        out->value = state.stackOffset;
        state.stackOffset += 4;
        ++placed;
        return true;
    }
    int restarts = 0;
    int placed = 0;
};

// Registers the name, gives the variable a single location entry that is not yet placed when
// withStorage is true and no entry otherwise, and hands it to the table.
Variable *Param(SymbolTable &table, const char *name, Type *type, bool withStorage)
{
    Variable *v = new TestVariable;
    v->name = table.AddName(name, v);
    v->type = type;
    if (withStorage)
        v->AddLocation(nullptr);
    table.Adopt(v);
    return v;
}

// The expected 12 is the argument sizes, int 4 plus long long 8, not the slots the convention
// used; with a caller-cleans convention the preset 99 must survive.
TEST(SymbolTable, AssignParameterLocations)
{
    SymbolTable table;
    table.AddBuiltinTypes();
    Type *intType = table.FindType("int");
    Type *ll = table.FindType("long long");
    struct Case { const char *what; bool calleeCleans; uint32_t expectedPop; } cases[] = {
        {"callee removes the arguments (__stdcall)", true, 12},
        {"caller removes them: the field is left as it was", false, 99},
    };
    for (const Case &c : cases) {
        TestConvention cc(c.calleeCleans);
        Function *f = new Function(Address(0x1000));
        f->convention = &cc;
        f->calleePopBytes = 99;
        Variable *a = Param(table, "a", intType, true);
        Variable *b = Param(table, "b", ll, true);
        Location preset(kLocRegister, Address());
        // b already has a place, so it is kept, but the convention is still asked for b (placed ==
        // 2), so later arguments keep their order.
        b->locations[0]->location = &preset;
        f->AddParameter(a);
        f->AddParameter(b);
        table.AddProc(f);
        table.AssignParameterLocations();
        // f is taken out of the table before it is deleted, so the next case's
        // AssignParameterLocations walks only its new function.
        table.functions.RemoveAt(table.functions.IndexOf(f));
        EXPECT_EQ(f->calleePopBytes, c.expectedPop) << c.what;
        ASSERT_NE(a->locations[0]->location, nullptr);
        EXPECT_EQ(a->locations[0]->location->kind, kLocFrame);
        EXPECT_EQ(a->locations[0]->location->value, 4);
        EXPECT_EQ(b->locations[0]->location, &preset); // kept, but the state advanced
        EXPECT_EQ(preset.kind, kLocRegister);
        EXPECT_EQ(cc.restarts, 1);
        EXPECT_EQ(cc.placed, 2);
        delete f;
    }
}

// The x86 conventions themselves: "__stdcall" removes 4 + 8 bytes, the
// caller-cleans "_cdecl" leaves the count alone.
TEST(SymbolTable, AssignParameterLocationsWithX86Conventions)
{
    X86StdCallCallingConvention stdcall;
    X86CdeclCallingConvention cdecl;
    struct Case { CallingConvention *cc; uint32_t expectedPop; } cases[] = {
        {&stdcall, 12}, {&cdecl, 77},
    };
    for (const Case &c : cases) {
        SymbolTable table;
        table.AddBuiltinTypes();
        Function *f = new Function(Address(0x401000));
        f->convention = c.cc;
        f->calleePopBytes = 77;
        Variable *a = Param(table, "a", table.FindType("int"), true);
        Variable *b = Param(table, "b", table.FindType("long long"), true);
        f->AddParameter(a);
        f->AddParameter(b);
        table.AddProc(f);
        table.AssignParameterLocations();
        EXPECT_EQ(f->calleePopBytes, c.expectedPop) << c.cc->name.Text();
        ASSERT_NE(a->locations[0]->location, nullptr);
        ASSERT_NE(b->locations[0]->location, nullptr);
        EXPECT_EQ(a->locations[0]->location->kind, kLocFrame) << c.cc->name.Text();
        EXPECT_EQ(b->locations[0]->location->kind, kLocFrame);
        // Each table is fresh, and the real conventions place a below b in the frame.
        EXPECT_LT(a->locations[0]->location->value, b->locations[0]->location->value);
    }
}

TEST(SymbolTable, ParametersStopAtOneWithoutStorage)
{
    SymbolTable table;
    table.AddBuiltinTypes();
    TestConvention cc(true);
    Function *f = new Function(Address(0x1000));
    f->convention = &cc;
    Type *intType = table.FindType("int");
    Variable *a = Param(table, "a", intType, true);
    Variable *b = Param(table, "b", intType, false);
    Variable *c = Param(table, "c", intType, true);
    for (Variable *v : {a, b, c})
        f->AddParameter(v);
    table.AddProc(f);
    Function *noConvention = new Function(Address(0x2000));
    noConvention->AddParameter(Param(table, "d", intType, true));
    table.AddProc(noConvention);
    table.AssignParameterLocations();
    // b has no location entry, so placement stops after it; b's 4 bytes are still counted but c
    // gets no place.
    EXPECT_EQ(f->calleePopBytes, 8u); // a and b are counted, c is not
    EXPECT_NE(a->locations[0]->location, nullptr);
    EXPECT_EQ(c->locations[0]->location, nullptr);
    // A function with no convention gets no parameter places at all.
    EXPECT_EQ(noConvention->parameters[0]->locations[0]->location, nullptr);
}

TEST(SymbolTable, NamesAndAddresses)
{
    SymbolTable table;
    Label *main = table.AddLabel(Address(0x1000), "main");
    Label *unnamed = table.AddLabel(Address(0x1000), "");
    Label *second = table.AddLabel(Address(0x1010), "main");
    Variable *var = new TestVariable(Address(0x3000));
    var->name = table.AddName("main", var);
    table.AddVariable(var);
    Function *fn = new Function(Address(0x2000));
    fn->name = table.AddName("f", fn);
    table.AddProc(fn);
    Symbol *comment = table.AddComment(Address(0x1010), "checks the key");
    Label *branch = table.AddBranchLabel(Address(0x1234));

    // A label made from a name gets the same pointer as name and linkage name; an empty name gives
    // no name at all.
    EXPECT_EQ(main->name, main->linkageName);
    EXPECT_STREQ(main->NameText(), "main");
    EXPECT_EQ(unnamed->name, nullptr);
    EXPECT_EQ(comment->kind, kSymComment);
    EXPECT_STREQ(comment->NameText(), "checks the key");
    EXPECT_EQ(branch->kind, kSymLabel);
    EXPECT_EQ(table.branchLabels.Find(Address(0x1234))->data, branch);
    // Branch labels live only in branchLabels, not in the address index that FindSymbolAt
    // searches.
    EXPECT_EQ(table.FindSymbolAt(Address(0x1234)), nullptr); // branch labels only there

    GrowableArray<Symbol *> found;
    EXPECT_TRUE(table.FindSymbols("main", found));
    ASSERT_EQ(found.Count(), 2); // the variable is left out
    EXPECT_EQ(found[0], main);
    EXPECT_EQ(found[1], second);
    GrowableArray<Symbol *> all;
    EXPECT_TRUE(table.LookupName("main", all));
    // LookupName also returns the variable named main, so it gives 3 where FindSymbols gives 2.
    EXPECT_EQ(all.Count(), 3);
    GrowableArray<Symbol *> none;
    EXPECT_FALSE(table.LookupName("nothing", none));
    EXPECT_FALSE(table.FindSymbols("nothing", none));

    AddrLocation *at = table.FindSymbolAt(Address(0x1000));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->data, main);
    ASSERT_NE(at->chain, nullptr);
    // Two labels at 0x1000 are chained, with the first one added at the head.
    EXPECT_EQ(at->chain->data, unnamed);
    EXPECT_EQ(table.FindSymbolAt(Address(0x1001)), nullptr);
    // AtOrBefore gives the nearest symbol at or below the address: 0x2500 gives the function at
    // 0x2000, not the variable at 0x3000, and 0xFFF lies below every symbol.
    EXPECT_EQ(table.FindSymbolAtOrBefore(Address(0x1001))->address, Address(0x1000));
    EXPECT_EQ(table.FindSymbolAtOrBefore(Address(0x1010))->data, second);
    EXPECT_EQ(table.FindSymbolAtOrBefore(Address(0x2500))->data, fn);
    EXPECT_EQ(table.FindSymbolAtOrBefore(Address(0xFFF)), nullptr);
    EXPECT_EQ(table.FindSymbolAt(Address(0x3000))->data, var);
}

// A stub of the file's own export leads to the export; the answer is "no"
// for a stub of a true import, for a label that is no stub (inside the
// span of stub addresses or beyond it), and before any stub is marked.
TEST(SymbolTable, OwnExportOfStub)
{
    SymbolTable table;
    Address entry;
    table.AddLabel(Address(0x5000), "open")->flags |= Label::kEntry;
    // No stub has been marked yet, so even a label that is an entry gets no answer.
    EXPECT_FALSE(table.OwnExportOfStub(Address(0x5000), entry));

    const struct {
        uint64_t at;
        const char *name;
        bool stub;
    } labels[] = {
        {0x1000, "open", true}, {0x1010, "puts", true}, {0x1018, "open", false},
        {0x1020, "read", true}, {0x6000, "read", false}, {0x7000, "open", false},
    };
    for (const auto &l : labels) {
        Label *label = table.AddLabel(Address(l.at), l.name);
        label->flags |= Label::kEntry;
        if (l.stub)
            table.MarkImportStub(label);
    }
    const struct {
        uint64_t stub;
        uint64_t entry; // 0: no export
    } cases[] = {
        {0x1000, 0x5000}, {0x1020, 0x6000}, {0x1010, 0}, {0x1018, 0}, {0x5000, 0}, {0x7000, 0}, {0xFFF, 0},
    };
    for (const auto &c : cases) {
        // entry is reset before each call so a value left from the previous case cannot pass the
        // check.
        entry = Address();
        EXPECT_EQ(table.OwnExportOfStub(Address(c.stub), entry), c.entry != 0) << std::hex << c.stub;
        EXPECT_EQ(entry, Address(c.entry)) << std::hex << c.stub;
    }
}

TEST(SymbolTable, Variables)
{
    SymbolTable table;
    Variable *global = new TestVariable(Address(0x5000));
    global->name = table.AddName("g", global);
    global->AddLocation(new Location(kLocAbsolute, Address(0x5000)));
    table.AddVariable(global);
    Variable *reg = new TestVariable(Address(0x4000));
    reg->name = table.AddName("r", reg);
    Location *r3 = new Location;
    r3->kind = kLocRegister;
    r3->reg = 3;
    reg->AddLocation(r3);
    table.AddVariable(reg);
    Variable *bare = new TestVariable(Address(0x6000));
    bare->name = table.AddName("g", bare); // a second "g" without storage
    table.AddVariable(bare);

    EXPECT_EQ(table.FindVariableByLocation(Address(0x5000)), global);
    // Only the variable with an absolute location at 0x5000 is found by location; one held in a
    // register is not found by its address.
    EXPECT_EQ(table.FindVariableByLocation(Address(0x4000)), nullptr);
    // Of the two variables named g, the look-up returns the one that has storage, which was added
    // first.
    EXPECT_EQ(table.FindVariableByName("g"), global);
    EXPECT_EQ(table.FindVariableByName("r"), reg);
    EXPECT_EQ(table.FindVariableByName("x"), nullptr);
    // global has a single location, and it is returned even for an address far from 0x5000.
    EXPECT_EQ(global->FindLocationAt(Address(0x1234)), global->locations[0]->location);
}

TEST(SymbolTable, Ranges)
{
    SymbolTable table;
    AddrRange *s = table.AddRange(Address(0x1000), AddrRange::kString);
    // A new range has length 1 until its length is set.
    EXPECT_EQ(s->length, 1);
    s->length = 0x10;
    AddrRange *d = table.AddRange(Address(0x1020), AddrRange::kFloat8);
    d->length = 8;
    // FindRange covers [start, start + length), so 0x100F is in s and 0x1010 is not; FindRangeAt
    // matches only the exact start.
    EXPECT_EQ(table.FindRange(Address(0x1000)), s);
    EXPECT_EQ(table.FindRange(Address(0x100F)), s);
    EXPECT_EQ(table.FindRange(Address(0x1010)), nullptr);
    EXPECT_EQ(table.FindRange(Address(0x1027)), d);
    EXPECT_EQ(table.FindRange(Address(0xFFF)), nullptr);
    EXPECT_EQ(table.FindRangeAt(Address(0x1020)), d);
    EXPECT_EQ(table.FindRangeAt(Address(0x1021)), nullptr);
}

TEST(SymbolTable, IndirectJumps)
{
    SymbolTable table;
    IndirectJump *j = table.indirectJumps.AddJump(Address(0x1000), Address(0x8000));
    EXPECT_EQ(table.indirectJumps.FindJump(Address(0x1000)), j);
    EXPECT_TRUE(j->AddTarget(Address(0x1100)));
    // Adding a target that is already there returns false and does not add it again.
    EXPECT_FALSE(j->AddTarget(Address(0x1100)));
    Label *l = table.AddJumpTargetLabel(Address(0x1000), Address(0x1200));
    EXPECT_EQ(l->GetAddress(), Address(0x1200));
    EXPECT_EQ(j->targets.Count(), 2);
    // The label goes into the existing record for 0x1000, which makes 2 targets; for 0x2000 no
    // record exists, so one is made.
    table.AddJumpTargetLabel(Address(0x2000), Address(0x2100)); // makes a record
    ASSERT_NE(table.indirectJumps.FindJump(Address(0x2000)), nullptr);
    EXPECT_TRUE(table.indirectJumps.FindJump(Address(0x2000))->HasTarget(Address(0x2100)));

    struct Case { int32_t mode; const char *name; } cases[] = {
        {0, "a4"}, {1, "a8"}, {2, "o2"}, {3, "o4"}, {4, "o8"}, {5, "g4"}, {6, "c4"}, {7, "?"}, {-1, "?"},
    };
    for (const Case &c : cases) {
        j->mode = c.mode;
        // Each mode from 0 to 7 gets its own short name, and any value out of range, -1 included,
        // gives "?".
        EXPECT_STREQ(JumpTableFormatName(j), c.name);
    }
}

TEST(SymbolTable, FunctionsByScope)
{
    SymbolTable table;
    Function *f = new Function(Address(0x1000));
    Scope *outer = new Scope;
    outer->start = Address(0x1000);
    outer->length = 0x40;
    Scope *inner = new Scope;
    inner->start = Address(0x1010);
    inner->length = 0x10;
    outer->AddChild(inner);
    f->AddScope(outer);
    f->AddScope(inner);
    table.Adopt(outer);
    table.Adopt(inner);
    table.AddProc(f);
    EXPECT_EQ(inner->parent, outer);
    // A function is found by the start of any of its scopes (0x1000 or 0x1010) but not by an
    // address inside one.
    EXPECT_EQ(table.FindProcByAddress(Address(0x1000)), f);
    EXPECT_EQ(table.FindProcByAddress(Address(0x1010)), f);
    EXPECT_EQ(table.FindProcByAddress(Address(0x1004)), nullptr);
    // FindFunctionContaining uses the outer scope's span [0x1000, 0x1040), so its end is not
    // included.
    EXPECT_EQ(table.FindFunctionContaining(Address(0x103F)), f);
    EXPECT_EQ(table.FindFunctionContaining(Address(0x1040)), nullptr);

    Variable *x = new TestVariable;
    x->name = table.AddName("x", x);
    Variable *y = new TestVariable;
    y->name = table.AddName("y", y);
    table.Adopt(x);
    table.Adopt(y);
    outer->AddItem(x);
    inner->AddItem(x);
    inner->AddItem(y);
    GrowableArray<Symbol *> vars;
    // x sits in both scopes but is collected once, outer scope first and then inner.
    f->CollectVariables(vars);
    ASSERT_EQ(vars.Count(), 2); // x once
    EXPECT_EQ(vars[0], x);
    EXPECT_EQ(vars[1], y);
    EXPECT_EQ(f->FindVariable(Address(0x1018), "y"), y);
    // 0x1030 is past the inner scope's end at 0x1020, so y is not in reach there.
    EXPECT_EQ(f->FindVariable(Address(0x1030), "y"), nullptr);
    EXPECT_EQ(AddrRange::FindByName(inner, "x"), x);
    Address start;
    EXPECT_TRUE(f->FindRangeStart(Address(0x1018), start));
    // The start found is the outer scope's, 0x1000, though 0x1018 also lies in the inner scope.
    EXPECT_EQ(start, Address(0x1000));
    EXPECT_FALSE(f->FindRangeStart(Address(0x2000), start));
}

TEST(SymbolTable, SourceFiles)
{
    SymbolTable table;
    Module *m = new Module(nullptr, "unit");
    SourceFile *a = m->AddSourceFile("src/main.c");
    SourceFile *b = m->AddSourceFile("C:\\work\\main.c");
    SourceFile *c = m->AddSourceFile("main.c");
    SourceFile *d = m->AddSourceFile("lib:main.c");
    m->AddSourceFile("domain.c");
    table.AddModule(m);
    GrowableArray<SourceFile *> found;
    // The name matches the part after the last '/', '\\' or ':', or the whole path; "domain.c"
    // merely ends with the same letters and does not match.
    EXPECT_TRUE(table.FindSourceFiles("main.c", found));
    ASSERT_EQ(found.Count(), 4);
    EXPECT_EQ(found[0], a);
    EXPECT_EQ(found[1], b);
    EXPECT_EQ(found[2], c);
    EXPECT_EQ(found[3], d);
    GrowableArray<SourceFile *> none;
    EXPECT_FALSE(table.FindSourceFiles("other.c", none));
    // Module::Find compares whole paths.
    EXPECT_EQ(m->Find("main.c"), c);
    EXPECT_EQ(m->Find("src/main.c"), a);
    EXPECT_EQ(m->Find("nothing"), nullptr);

    LineInfo *l1 = new LineInfo(a, Address(0x1000), 10);
    LineInfo *l2 = new LineInfo(c, Address(0x1000), 3);
    a->lines.Add(l1);
    a->lines.Add(new LineInfo(a, Address(0x1020), 11));
    c->lines.Add(l2);
    c->lines.Add(new LineInfo(c, Address(0x1008), 4));
    a->lines.Sort();
    c->lines.Sort();
    // The last entry of a file covers nothing: 0x1010 lies past c's last line at 0x1008, so a's
    // line at 0x1000 answers it, and 0x1020, a's last entry, finds nothing.
    EXPECT_EQ(table.FindSourceLine(Address(0x1004)), l2); // the later file first
    EXPECT_EQ(table.FindSourceLine(Address(0x1010)), l1);
    EXPECT_EQ(table.FindSourceLine(Address(0x1020)), nullptr);
}

} // namespace
