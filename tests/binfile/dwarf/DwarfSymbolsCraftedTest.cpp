// The builders over hand-made units: unnamed modules and members, base
// classes, C++ linkage names and calling conventions, repeated parameters
// and globals, register and frame locals; and hostile entries (cycles of
// references and types, references outside the section, deep nesting,
// entries outside the entry they need) that must end promptly and leave
// the symbol table sound.
#include <gtest/gtest.h>

#include "DwarfSymbolsTestSupport.h"
#include "binfile/Demangler.h"
#include "binfile/dwarf/DwarfBuilders.h"
#include "binfile/dwarf/DwarfOpcodes.h"

using namespace dwarftest;

namespace {

// Builds a subprogram entry whose range is 16 bytes from low, with high_pc given as an address:
// Fn("foo", 0x1000) covers 0x1000 up to 0x1010. Extra attributes go after the name and range.
Die Fn(const std::string &name, uint64_t low, std::vector<Die> kids, std::vector<Attr> more = {})
{
    std::vector<Attr> attrs = {AName(name), AAddr(DW_AT_low_pc, low), AAddr(DW_AT_high_pc, low + 0x10)};
    attrs.insert(attrs.end(), more.begin(), more.end());
    return D(DW_TAG_subprogram, attrs, kids);
}

// The label defaults to "int", which is the label that ARef(DW_AT_type, "int") and OffsetOf("int")
// look up. Each unit that uses those references must hold one Int() entry.
Die Int(const std::string &label = "int")
{
    return D(DW_TAG_base_type, {AName("int"), AUdata(DW_AT_byte_size, 4), AUdata(DW_AT_encoding, 5)}, {}, label);
}

// Compile units without a name get MODULE_<n> from a counter that keeps running across loads. The
// counter is read first so that the test holds whatever earlier tests have loaded.
TEST(DwarfSymbols, UnnamedModulesCountOverUnitsAndFiles)
{
    const uint32_t before = DwarfUnnamedModuleCount;
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AUdata(DW_AT_language, 1)}));
    w.AddUnit(D(DW_TAG_compile_unit, {AUdata(DW_AT_language, 1)}));
    // The same two units are loaded a second time. Numbering carries on from the first load
    // (before + 3) rather than starting again.
    auto first = LoadSections("unnamed-1", w.Sections(), nullptr);
    auto second = LoadSections("unnamed-2", w.Sections(), nullptr);
    ASSERT_EQ(first->Symbols().modules.Count(), 2);
    ASSERT_EQ(second->Symbols().modules.Count(), 2);
    EXPECT_EQ(std::string(first->Symbols().modules[0]->name.Text()), "MODULE_" + std::to_string(before + 1));
    EXPECT_EQ(std::string(first->Symbols().modules[1]->name.Text()), "MODULE_" + std::to_string(before + 2));
    EXPECT_EQ(std::string(second->Symbols().modules[0]->name.Text()), "MODULE_" + std::to_string(before + 3));
}

TEST(DwarfSymbols, TypesOfEveryBuilder)
{
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("types.c")}, {
        Int(),
        D(DW_TAG_base_type, {AName("float"), AUdata(DW_AT_byte_size, 4), AUdata(DW_AT_encoding, DW_ATE_float)}, {}, "float"),
        D(DW_TAG_base_type, {AName("wide"), AUdata(DW_AT_byte_size, 0x12345)}, {}, "wide"),
        D(DW_TAG_pointer_type, {AUdata(DW_AT_byte_size, 4)}, {}, "void*"),
        D(DW_TAG_pointer_type, {AUdata(DW_AT_byte_size, 4), ARef(DW_AT_type, "int")}, {}, "int*"),
        D(DW_TAG_const_type, {ARef(DW_AT_type, "int")}, {}, "const"),
        D(DW_TAG_typedef, {AName("myint"), ARef(DW_AT_type, "int")}, {}, "typedef"),
        D(DW_TAG_array_type, {ARef(DW_AT_type, "int")},
          {D(DW_TAG_subrange_type, {AUdata(DW_AT_upper_bound, 9)}),
           D(DW_TAG_subrange_type, {AUdata(DW_AT_upper_bound, 2)}),
           D(DW_TAG_subrange_type, {})}, "array"),
        D(DW_TAG_structure_type, {AUdata(DW_AT_byte_size, 8)},
          {D(DW_TAG_member, {ARef(DW_AT_type, "int"), ABlock(DW_AT_data_member_location, {DW_OP_plus_uconst, 0})}),
           D(DW_TAG_member, {ARef(DW_AT_type, "int"), ABlock(DW_AT_data_member_location, {DW_OP_plus_uconst, 4})}),
           // The constant form (gcc's DWARF 3): the offset itself.
           D(DW_TAG_member, {ARef(DW_AT_type, "int"), AUdata(DW_AT_data_member_location, 8)})},
          "s1"),
        D(DW_TAG_structure_type, {AName("s2")}, {D(DW_TAG_member, {ARef(DW_AT_type, "float")})}, "s2"),
        D(DW_TAG_structure_type, {AName("Base Class"), AUdata(DW_AT_byte_size, 4)}, {}, "base"),
        D(DW_TAG_class_type, {AName("Derived")},
          {D(DW_TAG_inheritance, {ARef(DW_AT_type, "base"), ABlock(DW_AT_data_member_location, {DW_OP_plus_uconst, 0})}),
           D(DW_TAG_inheritance, {})}, "derived"),
        D(DW_TAG_union_type, {AName("u")}, {D(DW_TAG_inheritance, {ARef(DW_AT_type, "base")})}, "union"),
        D(DW_TAG_enumeration_type, {AName("e")}, {D(DW_TAG_enumerator, {AName("RED"), AUdata(DW_AT_const_value, 2)})}, "enum"),
    }));
    // No processor is passed here; these type entries carry no register locations.
    auto l = LoadSections("types", w.Sections(), nullptr);
    ASSERT_FALSE(l->run.threw);
    SymbolTable &t = l->Symbols();
    // Types are keyed by their entry's offset in the section, so each label is turned into that
    // offset before the lookup.
    auto at = [&](const char *label) { return t.FindTypeById(w.OffsetOf(label)); };

    EXPECT_EQ(at("int")->kind, kTypeInteger);
    EXPECT_EQ(at("float")->kind, kTypeFloat);
    EXPECT_EQ(at("float")->size, 4);
    // A byte size of 0x12345 keeps only its low 16 bits, 0x2345.
    EXPECT_EQ(at("wide")->size, 0x2345);   // cut to 16 bits
    Type *voidPtr = at("void*");
    EXPECT_EQ(voidPtr->kind, kTypePointer);
    // A pointer entry with no DW_AT_type has no target and an empty name. A pointer with a target
    // takes its name from it, for example "int*".
    EXPECT_EQ(voidPtr->target, nullptr);
    EXPECT_STREQ(voidPtr->name.Text(), "");
    EXPECT_STREQ(at("int*")->name.Text(), "int*");
    EXPECT_EQ(at("int*")->target, at("int"));
    EXPECT_EQ(at("const")->kind, kTypeAlias);
    // A const entry becomes an alias whose name is the qualifier followed by the target's name.
    EXPECT_STREQ(at("const")->name.Text(), "const int");
    EXPECT_STREQ(at("typedef")->name.Text(), "myint");
    EXPECT_EQ(at("typedef")->target, at("int"));

    Type *array = at("array");
    EXPECT_EQ(array->kind, kTypeArray);
    // Each upper bound counts from zero, so bounds 9 and 2 give dimensions 10 and 3. The size is
    // 10 * 3 * 4 bytes = 120.
    ASSERT_EQ(array->dimCount, 2);   // the subrange without an upper bound adds none
    EXPECT_EQ(array->dims[0], 10);
    EXPECT_EQ(array->dims[1], 3);
    EXPECT_EQ(array->size, 120);

    Type *s1 = at("s1");
    ASSERT_EQ(s1->members.Count(), 3);
    // Unnamed members get field_<n>, numbered from 1 in each structure.
    EXPECT_STREQ(s1->members[0]->name.Text(), "field_1");
    EXPECT_STREQ(s1->members[1]->name.Text(), "field_2");
    // The offset comes either from a DW_OP_plus_uconst block (4) or from the constant form
    // directly (8).
    EXPECT_EQ(s1->members[1]->offset, 4u);
    EXPECT_EQ(s1->members[2]->offset, 8u);
    ASSERT_EQ(at("s2")->members.Count(), 1);
    EXPECT_STREQ(at("s2")->members[0]->name.Text(), "field_1");   // numbering starts again
    EXPECT_EQ(at("s2")->members[0]->offset, 0u);

    Type *derived = at("derived");
    EXPECT_EQ(derived->kind, kTypeStruct);
    ASSERT_EQ(derived->bases.Count(), 1);   // the entry without DW_AT_type adds none
    // The base's name is "_base_" followed by the base type's name with its space turned into an
    // underscore. A class entry is built as kTypeStruct.
    EXPECT_STREQ(derived->bases[0]->name.Text(), "_base_Base_Class");
    EXPECT_EQ(derived->bases[0]->type, at("base"));
    EXPECT_EQ(at("union")->bases.Count(), 0);   // only structures and classes have bases

    ASSERT_EQ(at("enum")->members.Count(), 1);
    EXPECT_STREQ(at("enum")->members[0]->name.Text(), "RED");
    // An enumerator's DW_AT_const_value is stored in the member's offset field, so RED holds 2.
    EXPECT_EQ(at("enum")->members[0]->offset, 2u);
}

// The C++ unit gives foo a linkage name and a convention different from the C unit's bar. An entry
// without a name or without an address shows how functions are listed.
TEST(DwarfSymbols, FunctionsConventionsAndLinkageNames)
{
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("a.cc"), AUdata(DW_AT_language, DW_LANG_C_plus_plus)}, {
        Fn("foo", 0x1000, {}, {AStr(DW_AT_MIPS_linkage_name, "_Z3fooi")}),
        D(DW_TAG_subprogram, {AName("decl")}, {D(DW_TAG_formal_parameter, {AName("x")})}),
        D(DW_TAG_subprogram, {AAddr(DW_AT_low_pc, 0x2000), AAddr(DW_AT_high_pc, 0x2010)}),
    }));
    w.AddUnit(D(DW_TAG_compile_unit, {AName("b.c"), AUdata(DW_AT_language, 1)}, {Fn("bar", 0x3000, {})}));

    // The list holds the convention names this processor offers. Which of them a function receives
    // depends on its unit's language, as the checks below show.
    StandInCpu cpu(7, 4, {"_cdecl", "__gccthiscall"});
    auto l = LoadSections("functions", w.Sections(), &cpu);
    SymbolTable &t = l->Symbols();
    String demangled;
    // The lookup name comes from the same demangler, so the test does not fix the demangler's
    // exact output.
    DemangleName("_Z3fooi", demangled);
    Function *foo = FindFunction(t, demangled.Text());
    ASSERT_NE(foo, nullptr);
    EXPECT_STREQ(foo->linkageName->Name().Text(), "_Z3fooi");
    ASSERT_NE(foo->convention, nullptr);
    EXPECT_STREQ(foo->convention->name.Text(), "__gccthiscall");
    Function *bar = FindFunction(t, "bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_STREQ(bar->convention->name.Text(), "_cdecl");

    // A declaration: not listed, no label, its parameter still attached.
    EXPECT_EQ(FindFunction(t, "decl"), nullptr);
    // The declaration has no address range, so FindFunction misses it. A search by name and
    // kSymFunction still finds it, with its parameter x attached.
    Function *decl = static_cast<Function *>(FindNamed(t, "decl", kSymFunction));
    ASSERT_NE(decl, nullptr);
    EXPECT_EQ(decl->parameters.Count(), 1);
    GrowableArray<Symbol *> named;
    t.FindSymbols("decl", named);
    EXPECT_EQ(named.Count(), 1);   // the function itself, no label

    // Without a name: listed, unnamed label, no convention.
    ASSERT_EQ(t.functions.Count(), 3);
    // The three listed functions are foo, the unnamed one and bar. The unnamed one can only be
    // found by its address.
    Function *unnamed = t.FindProcByAddress(Address(0x2000));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->name, nullptr);
    EXPECT_EQ(unnamed->convention, nullptr);
    // A label exists at 0x2000 even though the function has no name.
    AddrLocation *labels = t.FindSymbolAt(Address(0x2000));
    ASSERT_NE(labels, nullptr);

    // With "__linux" offered instead of "__gccthiscall", the C function bar takes "__linux" rather
    // than "_cdecl".
    StandInCpu linuxCpu(7, 4, {"_cdecl", "__linux"});
    auto l2 = LoadSections("functions-linux", w.Sections(), &linuxCpu);
    EXPECT_STREQ(FindFunction(l2->Symbols(), "bar")->convention->name.Text(), "__linux");
}

// The unit holds duplicate globals and parameters, entries that belong inside a function but sit
// at unit level, and locals nested two blocks deep. Some locals lack a location or a name.
TEST(DwarfSymbols, ParametersLocalsAndGlobals)
{
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("v.c")}, {
        Int(),
        D(DW_TAG_variable, {AName("g"), ARef(DW_AT_type, "int"), ABlock(DW_AT_location, {DW_OP_addr, 0x00, 0x20, 0, 0, 0, 0, 0, 0})}),
        D(DW_TAG_variable, {AName("g"), ABlock(DW_AT_location, {DW_OP_addr, 0x00, 0x30, 0, 0, 0, 0, 0, 0})}),
        D(DW_TAG_variable, {AName("outside"), ABlock(DW_AT_location, {DW_OP_fbreg, 0x74})}),
        D(DW_TAG_formal_parameter, {AName("stray")}),
        D(DW_TAG_member, {AName("stray_member")}),
        Fn("f", 0x1000, {
            D(DW_TAG_formal_parameter, {AName("a"), ARef(DW_AT_type, "int"), ABlock(DW_AT_location, {0x50})}),
            D(DW_TAG_formal_parameter, {AName("a"), ABlock(DW_AT_location, {0x51})}),
            D(DW_TAG_formal_parameter, {AName("b")}),
            D(DW_TAG_lexical_block, {}, {
                D(DW_TAG_lexical_block, {}, {
                    D(DW_TAG_variable, {AName("deep"), ABlock(DW_AT_location, {DW_OP_fbreg, 0x74})}),
                    D(DW_TAG_variable, {AName("r3"), ABlock(DW_AT_location, {0x53})}),
                    D(DW_TAG_variable, {AName("s"), ABlock(DW_AT_location, {DW_OP_addr, 0x00, 0x40, 0, 0, 0, 0, 0, 0})}),
                    D(DW_TAG_variable, {AName("noloc")}),
                    D(DW_TAG_variable, {ABlock(DW_AT_location, {0x53})}),
                })}),
        }),
    }));
    StandInCpu cpu(7, 4);
    auto l = LoadSections("vars", w.Sections(), &cpu);
    SymbolTable &t = l->Symbols();
    Variable *g = t.FindVariableByName("g");
    ASSERT_NE(g, nullptr);
    // The DW_OP_addr operand is eight little-endian bytes, here 0x2000. The second "g" has the
    // same name, so it is dropped: nothing is entered at 0x3000.
    EXPECT_EQ(g->location.address.Value(), 0x2000u);   // the second "g" is not added
    EXPECT_EQ(t.variablesByAddress.Find(Address(0x3000)), nullptr);
    EXPECT_STREQ(g->type->name.Text(), "int");
    // A frame-based location needs an enclosing function. At unit level the variable is not
    // entered, and the same goes for the stray parameter and member.
    EXPECT_EQ(FindNamed(t, "outside", kSymVariable), nullptr);   // a frame local outside a function
    EXPECT_EQ(FindNamed(t, "stray", kSymVariable), nullptr);

    Function *f = FindFunction(t, "f");
    ASSERT_NE(f, nullptr);
    // The second "a" repeats a name and is dropped, leaving a and b. Block {0x50} puts a in
    // register 0. Because b has no DW_AT_location, its text is "none".
    ASSERT_EQ(f->parameters.Count(), 2);
    EXPECT_EQ(FirstLocText(Parameter(f, "a")), "1 0 0 0x0");
    EXPECT_EQ(FirstLocText(Parameter(f, "b")), "none");
    // Locals of nested blocks go to the function's first scope.
    EXPECT_EQ(FirstLocText(Local(f, "deep")), "6 7 -8 0x0");   // -12 + 0 + 4
    EXPECT_EQ(LocText(&Local(f, "deep")->location), "6 7 -8 0x0");
    // For the register local, the first location entry names register 3. Its location field gives
    // the frame form with offset 0.
    EXPECT_EQ(FirstLocText(Local(f, "r3")), "1 3 0 0x0");
    EXPECT_EQ(LocText(&Local(f, "r3")->location), "6 7 0 0x0");
    // A local with a DW_OP_addr location is entered as a global at 0x4000 and not as a local of f.
    EXPECT_EQ(Local(f, "s"), nullptr);
    EXPECT_EQ(t.FindVariableByName("s")->location.address.Value(), 0x4000u);
    // Only deep and r3 stay in the scope. The local with no location and the local with no name
    // are not entered.
    EXPECT_EQ(f->ScopeAt(0)->items.Count(), 2);
}

// Concrete entries take their names and types from the abstract entries they point to. The
// location comes from the concrete entry itself.
TEST(DwarfSymbols, AbstractOriginsAndSpecifications)
{
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("o.c")}, {
        Int(),
        D(DW_TAG_subprogram, {AName("orig"), ARef(DW_AT_type, "int")},
          {D(DW_TAG_formal_parameter, {AName("p"), ARef(DW_AT_type, "int")}, {}, "p"),
           D(DW_TAG_variable, {AName("v")}, {}, "v")}, "orig"),
        Fn("concrete", 0x1000,
           {D(DW_TAG_formal_parameter, {ARef(DW_AT_abstract_origin, "p"), ABlock(DW_AT_location, {0x52})}),
            D(DW_TAG_variable, {ARef(DW_AT_abstract_origin, "v"), ABlock(DW_AT_location, {0x53})})}),
        D(DW_TAG_subprogram, {ARef(DW_AT_abstract_origin, "orig"), AAddr(DW_AT_low_pc, 0x2000), AAddr(DW_AT_high_pc, 0x2010)}),
    }));
    // A processor names the registers of the locations.
    StandInCpu cpu(7, 4);
    auto l = LoadSections("origins", w.Sections(), &cpu);
    SymbolTable &t = l->Symbols();
    Function *c = FindFunction(t, "concrete");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(Parameter(c, "p"), nullptr);
    EXPECT_STREQ(Parameter(c, "p")->type->name.Text(), "int");
    // The name and type of p come from the abstract entry. The register 2 comes from the concrete
    // entry's block {0x52}.
    EXPECT_EQ(FirstLocText(Parameter(c, "p")), "1 2 0 0x0");
    ASSERT_NE(Local(c, "v"), nullptr);
    Function *inst = t.FindProcByAddress(Address(0x2000));
    ASSERT_NE(inst, nullptr);
    // An entry holding only an abstract origin and a range takes the origin's name and return
    // type.
    EXPECT_STREQ(inst->NameText(), "orig");
    EXPECT_STREQ(inst->returnType->name.Text(), "int");
}

// Cycles and references outside the section: each ends promptly, and the
// entries that can still be built are.
TEST(DwarfSymbols, HostileReferencesEndPromptly)
{
    // The unit contains a pointer to itself and typedefs that point to each other. It also has a
    // const that points to itself and subprograms that name each other as both origin and
    // specification. Some variables name themselves as origin, and some references lie past the
    // section's end, one of them large enough to wrap when added to an offset.
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("h.c")}, {
        D(DW_TAG_pointer_type, {AUdata(DW_AT_byte_size, 8), ARef(DW_AT_type, "self")}, {}, "self"),
        D(DW_TAG_typedef, {AName("t1"), ARef(DW_AT_type, "t2")}, {}, "t1"),
        D(DW_TAG_typedef, {AName("t2"), ARef(DW_AT_type, "t1")}, {}, "t2"),
        D(DW_TAG_const_type, {ARef(DW_AT_type, "cc")}, {}, "cc"),
        D(DW_TAG_variable, {AName("dangling"), ARaw(DW_AT_type, 0x7FFFFFF0),
                            ABlock(DW_AT_location, {DW_OP_addr, 0x00, 0x50, 0, 0, 0, 0, 0, 0})}),
        D(DW_TAG_subprogram, {ARef(DW_AT_abstract_origin, "loop2"), ARef(DW_AT_specification, "loop2")}, {}, "loop1"),
        D(DW_TAG_subprogram, {ARef(DW_AT_abstract_origin, "loop1"), ARef(DW_AT_specification, "loop1")}, {}, "loop2"),
        Fn("f", 0x1000, {
            D(DW_TAG_variable, {ARef(DW_AT_abstract_origin, "va")}, {}, "va"),
            D(DW_TAG_variable, {ARef(DW_AT_abstract_origin, "vb"), AName("named"), ABlock(DW_AT_location, {0x50})}, {}, "vb"),
            D(DW_TAG_formal_parameter, {ARef(DW_AT_abstract_origin, "pa")}, {}, "pa"),
            D(DW_TAG_formal_parameter, {ARaw(DW_AT_abstract_origin, 0x7FFFFFF0), AName("far")}),
            D(DW_TAG_variable, {ARaw(DW_AT_abstract_origin, 0xFFFFFFF0), AName("wrapped"), ABlock(DW_AT_location, {0x51})}),
        }),
    }));
    auto l = LoadSections("hostile-refs", w.Sections(), nullptr);
    ASSERT_FALSE(l->run.threw);
    SymbolTable &t = l->Symbols();
    Type *self = t.FindTypeById(w.OffsetOf("self"));
    // The self-pointer keeps itself as its target, and its built name stays under 4096 characters
    // instead of growing without end.
    EXPECT_EQ(self->target, self);
    EXPECT_LT(self->name.Length(), 4096);
    (void)TypeText(t.FindTypeById(w.OffsetOf("t1")));
    (void)TypeText(t.FindTypeById(w.OffsetOf("cc")));
    Variable *dangling = t.FindVariableByName("dangling");
    ASSERT_NE(dangling, nullptr);
    ASSERT_NE(dangling->type, nullptr);
    EXPECT_EQ(dangling->type->kind, kTypeNamed);   // an empty type stands for the unread entry
    Function *f = FindFunction(t, "f");
    ASSERT_NE(f, nullptr);
    // An entry whose origin is itself still keeps its own name. So does an entry whose origin
    // offset would wrap.
    EXPECT_NE(Local(f, "named"), nullptr);
    EXPECT_NE(Local(f, "wrapped"), nullptr);
    EXPECT_NE(Parameter(f, "far"), nullptr);
}

TEST(DwarfSymbols, DeepNestingAndManyParameters)
{
    // 3000 nested lexical blocks around one local; 10000 distinct
    // parameters; 20 subranges on one array.
    Die inner = D(DW_TAG_variable, {AName("bottom"), ABlock(DW_AT_location, {0x50})});
    // Each pass wraps the tree built so far in one more lexical block, 3000 deep in all. The block
    // is made without children and given one afterwards, so hasChildren is set by hand.
    for (int i = 0; i < 3000; i++) {
        Die block = D(DW_TAG_lexical_block, {});
        block.hasChildren = true;
        block.children.push_back(std::move(inner));
        // Moving hands the nested tree over without copying it at each of the 3000 steps.
        inner = std::move(block);
    }
    std::vector<Die> params;
    for (int i = 0; i < 10000; i++)
        params.push_back(D(DW_TAG_formal_parameter, {AName("p" + std::to_string(i))}));
    // There are twenty subranges of bound 1. The array keeps at most Type::kMaxDimensions of them.
    std::vector<Die> ranges(20, D(DW_TAG_subrange_type, {AUdata(DW_AT_upper_bound, 1)}));
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("deep.c")}, {
        Fn("nested", 0x1000, {inner}),
        Fn("wide", 0x2000, params),
        Int(),
        D(DW_TAG_array_type, {ARef(DW_AT_type, "int")}, ranges, "array"),
    }));
    auto l = LoadSections("deep", w.Sections(), nullptr);
    ASSERT_FALSE(l->run.threw);
    SymbolTable &t = l->Symbols();
    EXPECT_NE(Local(FindFunction(t, "nested"), "bottom"), nullptr);
    // All 10000 parameters have distinct names, so none is dropped as a duplicate.
    EXPECT_EQ(FindFunction(t, "wide")->parameters.Count(), 10000);
    EXPECT_EQ(t.FindTypeById(w.OffsetOf("array"))->dimCount, Type::kMaxDimensions);
}

TEST(DwarfSymbols, WithoutCurrentFileNothingIsEntered)
{
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("none.c")},
                {Int(), Fn("f", 0x1000, {D(DW_TAG_variable, {AName("v"), ABlock(DW_AT_location, {0x50})})})}));
    // The sections are built into an ELF file on disk and run by path, not loaded directly. The
    // test checks only that the run neither throws nor exits with a nonzero code.
    RunResult r = RunPath(WriteTemp("no-file", BuildElf(w.Sections())));
    EXPECT_FALSE(r.threw);
    EXPECT_EQ(r.code, 0);
}

} // namespace
