// Location expressions and location lists: a table of expression bytes with
// the evaluated stack entry and the Location a variable gets; DW_OP_call
// into DW_TAG_dwarf_procedure entries; .debug_loc with 8-byte addresses in
// an ELF64 file and the frame base taken from it; hostile expressions
// (loops, recursion, jumps before the start, truncated operands, INT64_MIN
// divided by -1) that must end promptly.
#include <gtest/gtest.h>

#include "DwarfSymbolsTestSupport.h"
#include "binfile/dwarf/DwarfOpcodes.h"
#include "processors/ProcessorRegistry.h"

using namespace dwarftest;

namespace {

struct ExprRow {
    const char *name;
    std::vector<uint8_t> code;
    int32_t kind;      // evaluated entry
    uint64_t value;
    int64_t offset;
    const char *location;   // the variable's first VarLocation (kind reg value address)
};

const uint64_t kMin = 0x8000000000000000ull;
#define MIN8 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80

// Stand-in processor: stack pointer 7, pointer size 4, so a frame offset
// gets + 4; no frame base from a list, so the reader's frame offset is 0.
const ExprRow kRows[] = {
    {"fbreg", {DW_OP_fbreg, 0x6c}, 4, (uint64_t)-20, 0, "6 7 -16 0x0"},
    {"addr", {DW_OP_addr, 0x00, 0x10, 0x40, 0, 0, 0, 0, 0}, 2, 0x401000, 0, "2 0 0 0x401000"},
    {"breg5", {0x75, 0x08}, 3, 5, 8, "3 5 8 0x0"},
    {"reg3", {0x53}, 1, 3, 0, "1 3 0 0x0"},
    {"regx", {DW_OP_regx, 0x21}, 1, 33, 0, "1 33 0 0x0"},
    {"bregx", {DW_OP_bregx, 0x21, 0x7c}, 3, 33, -4, "3 33 -4 0x0"},
    {"plus_uconst", {DW_OP_plus_uconst, 12}, 2, 12, 0, "2 0 0 0xc"},
    {"reg_plus_lit", {0x74, 4, DW_OP_lit0 + 8, DW_OP_plus}, 3, 4, 12, "3 4 12 0x0"},
    {"lit_plus_reg", {DW_OP_lit0 + 8, 0x74, 4, DW_OP_plus}, 3, 4, 12, "3 4 12 0x0"},
    {"pieces", {0x50, DW_OP_piece, 4, 0x52, DW_OP_piece, 4}, 0, 4, 0, "0 0 0 0x0"},
    {"empty", {}, 0, 0, 0, "0 0 0 0x0"},
    {"drop_to_empty", {DW_OP_lit0 + 1, DW_OP_drop}, 0, 0, 0, "0 0 0 0x0"},
    {"dup_on_empty", {DW_OP_dup}, 0, 0, 0, "0 0 0 0x0"},
    {"over", {DW_OP_lit0 + 1, DW_OP_lit0 + 2, DW_OP_over}, 2, 1, 0, "2 0 0 0x1"},
    {"rot", {DW_OP_lit0 + 1, DW_OP_lit0 + 2, DW_OP_lit0 + 3, DW_OP_rot}, 2, 2, 0, "2 0 0 0x2"},
    {"swap", {DW_OP_lit0 + 1, DW_OP_lit0 + 2, DW_OP_swap}, 2, 1, 0, "2 0 0 0x1"},
    {"pick", {DW_OP_lit0 + 1, DW_OP_lit0 + 2, DW_OP_lit0 + 3, DW_OP_pick, 2}, 2, 1, 0, "2 0 0 0x1"},
    {"pick_too_deep", {DW_OP_lit0 + 1, DW_OP_pick, 5}, 0, 0, 0, "0 0 0 0x0"},
    {"minus", {DW_OP_lit0 + 5, DW_OP_lit0 + 2, DW_OP_minus}, 2, 3, 0, "2 0 0 0x3"},
    {"div", {DW_OP_lit0 + 7, DW_OP_consts, 0x7e, DW_OP_div}, 2, (uint64_t)-3, 0, nullptr},
    {"div_by_zero", {DW_OP_lit0 + 7, DW_OP_lit0, DW_OP_div}, 2, 0, 0, nullptr},
    {"min_div_minus_one", {DW_OP_const8u, MIN8, DW_OP_consts, 0x7f, DW_OP_div}, 2, kMin, 0, nullptr},
    {"min_mod_minus_one", {DW_OP_const8u, MIN8, DW_OP_consts, 0x7f, DW_OP_mod}, 2, 0, 0, nullptr},
    {"neg_min", {DW_OP_const8u, MIN8, DW_OP_neg}, 2, kMin, 0, nullptr},
    {"abs", {DW_OP_const1s, 0xfb, DW_OP_abs}, 2, 5, 0, nullptr},
    {"shl_low_byte_mod_64", {DW_OP_lit0 + 1, DW_OP_const1u, 68, DW_OP_shl}, 2, 16, 0, nullptr},
    {"shra", {DW_OP_consts, 0x70, DW_OP_lit0 + 2, DW_OP_shra}, 2, (uint64_t)-4, 0, nullptr},
    {"shr", {DW_OP_consts, 0x70, DW_OP_const1u, 60, DW_OP_shr}, 2, 15, 0, nullptr},
    // Relations compare the former second entry with the former top.
    {"lt", {DW_OP_lit0 + 1, DW_OP_lit0 + 2, DW_OP_lt}, 2, 1, 0, nullptr},
    {"gt", {DW_OP_lit0 + 1, DW_OP_lit0 + 2, DW_OP_gt}, 2, 0, 0, nullptr},
    {"ge_signed", {DW_OP_lit0 + 1, DW_OP_consts, 0x7f, DW_OP_ge}, 2, 1, 0, nullptr},
    {"bra_taken", {DW_OP_lit0 + 3, DW_OP_lit0 + 1, DW_OP_bra, 1, 0, DW_OP_lit0 + 2}, 2, 3, 0, nullptr},
    {"bra_not_taken", {DW_OP_lit0 + 3, DW_OP_lit0, DW_OP_bra, 1, 0, DW_OP_lit0 + 2}, 2, 2, 0, nullptr},
    {"bra_on_register", {0x50, DW_OP_bra, 1, 0}, 0, 0, 0, nullptr},
    {"skip", {DW_OP_lit0 + 1, DW_OP_skip, 1, 0, DW_OP_lit0 + 2}, 2, 1, 0, nullptr},
    {"skip_loop_bounded", {DW_OP_lit0 + 1, DW_OP_skip, 0xfc, 0xff}, 2, 1, 0, nullptr},
    {"skip_to_itself", {DW_OP_skip, 0xfd, 0xff}, 0, 0, 0, nullptr},
    {"jump_before_start", {DW_OP_lit0 + 1, DW_OP_skip, 0x00, 0x80, DW_OP_lit0 + 2}, 2, 1, 0, nullptr},
    {"jump_past_end", {DW_OP_lit0 + 1, DW_OP_skip, 0xff, 0x7f, DW_OP_lit0 + 2}, 2, 1, 0, nullptr},
    {"truncated_operand", {DW_OP_lit0 + 1, DW_OP_const4u, 0x01}, 2, 1, 0, nullptr},
    {"truncated_leb", {DW_OP_lit0 + 1, DW_OP_constu, 0x80, 0x80}, 2, 1, 0, nullptr},
    {"long_leb", {DW_OP_constu, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01},
     2, UINT64_MAX, 0, nullptr},
    {"unknown_operators", {DW_OP_lit0 + 1, 0xe0, 0xff, 0x00}, 2, 1, 0, nullptr},
    {"deref", {0x71, 0x00, DW_OP_deref}, 0, 0, 0, "0 0 0 0x0"},
    {"deref_size", {0x71, 0x00, DW_OP_deref_size, 4}, 0, 0, 0, nullptr},
    {"plus_uconst_on_register", {0x50, DW_OP_plus_uconst, 4}, 0, 0, 0, nullptr},
    {"push_object_address", {DW_OP_push_object_address}, 2, 0, 0, nullptr},
    {"plus_undetermined", {0x50, DW_OP_lit0 + 1, DW_OP_plus}, 0, 0, 0, nullptr},
};

// One unit with a function holding a variable per row (named by the row).
UnitWriter TableUnit()
{
    UnitWriter w;
    std::vector<Die> vars;
    for (const ExprRow &r : kRows)
        vars.push_back(D(DW_TAG_variable, {AName(r.name), ABlock(DW_AT_location, r.code)}));
    w.AddUnit(D(DW_TAG_compile_unit, {AName("exprs.c")},
                {D(DW_TAG_subprogram, {AName("f"), AAddr(DW_AT_low_pc, 0x1000), AAddr(DW_AT_high_pc, 0x1100)},
                   vars)}));
    return w;
}

const SeenEntry *SeenVariable(const std::string &name)
{
    for (const SeenEntry &e : Seen())
        if (e.tag == DW_TAG_variable && e.attrs.hasName && e.attrs.name == name)
            return &e;
    return nullptr;
}

TEST(DwarfLocation, ExpressionTable)
{
    StandInCpu cpu(7, 4);
    auto l = LoadSections("expr-table", TableUnit().Sections(), &cpu);
    ASSERT_FALSE(l->run.threw);
    SymbolTable &t = l->Symbols();
    for (const ExprRow &r : kRows) {
        const SeenEntry *e = SeenVariable(r.name);
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_EQ(e->attrs.location.kind, r.kind) << r.name;
        EXPECT_EQ(e->attrs.location.value, r.value) << r.name;
        EXPECT_EQ(e->attrs.location.offset, r.offset) << r.name;
        if (!r.location)
            continue;
        Variable *v = static_cast<Variable *>(FindNamed(t, r.name, kSymVariable));
        ASSERT_NE(v, nullptr) << r.name;
        EXPECT_EQ(FirstLocText(v), r.location) << r.name;
    }
}

TEST(DwarfLocation, LocalsOwnLocationIsAFrameSlot)
{
    StandInCpu cpu(7, 4);
    auto l = LoadSections("expr-locals", TableUnit().Sections(), &cpu);
    Function *f = FindFunction(l->Symbols(), "f");
    ASSERT_NE(f, nullptr);
    // DW_OP_fbreg -20: -20 + 0 + 4; a register local: the frame slot 0.
    EXPECT_EQ(LocText(&Local(f, "fbreg")->location), "6 7 -16 0x0");
    EXPECT_EQ(LocText(&Local(f, "reg3")->location), "6 7 0 0x0");
    EXPECT_EQ(LocText(&Local(f, "breg5")->location), "6 7 8 0x0");
    // Absolute results are globals, not locals.
    EXPECT_EQ(Local(f, "addr"), nullptr);
    ASSERT_NE(l->Symbols().FindVariableByName("addr"), nullptr);
}

TEST(DwarfLocation, FrameSlotOnSixtyFourBitProcessorAddsEight)
{
    StandInCpu cpu(35, 8);
    auto l = LoadSections("expr-64", TableUnit().Sections(), &cpu);
    Function *f = FindFunction(l->Symbols(), "f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FirstLocText(Local(f, "fbreg")), "6 35 -12 0x0");
}

// DWARF numbers registers per processor: on x86-64 DW_OP_reg5 is rdi and
// DW_OP_breg4 rsi; a number the processor cannot name (16, the return
// address column) leaves the variable nowhere.
TEST(DwarfLocation, RegistersInTheProcessorsNumbering)
{
    Processor *cpu = GetX86_64Processor();
    const int rdi = cpu->MapDwarfRegister(5), rsi = cpu->MapDwarfRegister(4);
    ASSERT_GE(rdi, 0);
    ASSERT_GE(rsi, 0);
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("regs.c")},
                {D(DW_TAG_subprogram, {AName("f"), AAddr(DW_AT_low_pc, 0x1000), AAddr(DW_AT_high_pc, 0x1100)},
                   {D(DW_TAG_formal_parameter, {AName("p"), ABlock(DW_AT_location, {0x55})}),
                    D(DW_TAG_formal_parameter, {AName("q"), ABlock(DW_AT_location, {0x74, 0x08})}),
                    D(DW_TAG_formal_parameter, {AName("r"), ABlock(DW_AT_location, {0x60})})})}));
    auto l = LoadSections("expr-x86_64-regs", w.Sections(), cpu);
    Function *f = FindFunction(l->Symbols(), "f");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->parameters.Count(), 3);
    // kind register value address; rdi's location carries its 8 bytes.
    EXPECT_EQ(FirstLocText(f->parameters.At(0)), "1 " + std::to_string(rdi) + " 0 0x0");
    EXPECT_EQ(f->parameters.At(0)->locations.At(0)->location->size, 8);
    EXPECT_EQ(FirstLocText(f->parameters.At(1)), "3 " + std::to_string(rsi) + " 8 0x0");
    EXPECT_EQ(FirstLocText(f->parameters.At(2)), "0 0 0 0x0");
}

// Expressions that call DW_TAG_dwarf_procedure entries: a plain call, a
// procedure that calls itself, and calls to offsets that hold no procedure.
TEST(DwarfLocation, CallsIntoDwarfProcedures)
{
    auto build = [](uint32_t self, uint32_t lit8) {
        UnitWriter w;
        auto call4 = [](uint32_t off) {
            return std::vector<uint8_t>{DW_OP_call4, (uint8_t)off, (uint8_t)(off >> 8), (uint8_t)(off >> 16),
                                        (uint8_t)(off >> 24)};
        };
        std::vector<uint8_t> plain = {0x74, 4};
        for (uint8_t b : call4(lit8))
            plain.push_back(b);
        plain.push_back(DW_OP_plus);
        std::vector<uint8_t> recursive = call4(self);
        std::vector<uint8_t> selfBody = {DW_OP_lit0 + 1};
        for (uint8_t b : call4(self))
            selfBody.push_back(b);
        w.AddUnit(D(DW_TAG_compile_unit, {AName("calls.c")},
                    {D(DW_TAG_dwarf_procedure, {ABlock(DW_AT_location, {DW_OP_lit0 + 8})}, {}, "lit8"),
                     D(DW_TAG_dwarf_procedure, {ABlock(DW_AT_location, selfBody)}, {}, "self"),
                     D(DW_TAG_subprogram, {AName("f"), AAddr(DW_AT_low_pc, 0x1000), AAddr(DW_AT_high_pc, 0x1100)},
                       {D(DW_TAG_variable, {AName("plain"), ABlock(DW_AT_location, plain)}),
                        D(DW_TAG_variable, {AName("recursive"), ABlock(DW_AT_location, recursive)}),
                        D(DW_TAG_variable, {AName("nowhere"), ABlock(DW_AT_location, call4(0xFFFFFF))}),
                        D(DW_TAG_variable, {AName("not_a_procedure"), ABlock(DW_AT_location, call4(0x0b))})})}));
        return w;
    };
    UnitWriter first = build(0, 0);
    UnitWriter w = build(first.OffsetOf("self"), first.OffsetOf("lit8"));
    StandInCpu cpu(7, 4);
    auto l = LoadSections("expr-calls", w.Sections(), &cpu);
    ASSERT_FALSE(l->run.threw);
    const SeenEntry *plain = SeenVariable("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->attrs.location.kind, kEvalRegOffset);
    EXPECT_EQ(plain->attrs.location.value, 4u);
    EXPECT_EQ(plain->attrs.location.offset, 12);
    // The recursion stops at the nesting bound, leaving its lit1 pushes.
    const SeenEntry *recursive = SeenVariable("recursive");
    ASSERT_NE(recursive, nullptr);
    EXPECT_EQ(recursive->attrs.location.kind, kEvalConstant);
    EXPECT_EQ(recursive->attrs.location.value, 1u);
    EXPECT_EQ(SeenVariable("nowhere")->attrs.location.kind, kEvalUndetermined);
    EXPECT_EQ(SeenVariable("not_a_procedure")->attrs.location.kind, kEvalUndetermined);
}

// .debug_loc of an ELF64 file: begin and end are 8 bytes each.
struct LocWriter {
    Bytes b;
    LocWriter &Range(uint64_t begin, uint64_t end, std::vector<uint8_t> expr)
    {
        b.u64(begin).u64(end).u16(expr.size()).raw(expr);
        return *this;
    }
    LocWriter &Base(uint64_t base)
    {
        b.u64(UINT64_MAX).u64(base);
        return *this;
    }
    LocWriter &End()
    {
        b.u64(0).u64(0);
        return *this;
    }
};

UnitWriter FrameBaseUnit(uint32_t listOffset)
{
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("frame.c")},
                {D(DW_TAG_subprogram,
                   {AName("f"), AAddr(DW_AT_low_pc, 0x1000), AAddr(DW_AT_high_pc, 0x1100),
                    AData4(DW_AT_frame_base, listOffset)},
                   {D(DW_TAG_variable, {AName("local"), ABlock(DW_AT_location, {DW_OP_fbreg, 0x60})}),
                    D(DW_TAG_variable, {AName("listed"), AData4(DW_AT_location, 0)})})}));
    return w;
}

TEST(DwarfLocation, FrameBaseFromLocationListWithEightByteAddresses)
{
    // The list's entries out of address order: the one with the lowest
    // begin (DW_OP_breg4 8) decides the frame base.
    LocWriter loc;
    loc.Range(0x1050, 0x1100, {0x75, 0x10}).Range(0x1000, 0x1001, {0x74, 0x08}).Range(0x1001, 0x1050, {0x74, 0x10}).End();
    // The list's register 4 is the stand-in's stack pointer.
    StandInCpu cpu(4, 8);
    auto l = LoadSections("loc-frame", FrameBaseUnit(0).Sections({{".debug_loc", loc.b.b}}), &cpu);
    ASSERT_FALSE(l->run.threw);
    const SeenEntry *f = nullptr;
    for (const SeenEntry &e : Seen())
        if (e.tag == DW_TAG_subprogram)
            f = &e;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->attrs.frameBase.kind, kEvalLocList);
    EXPECT_EQ(f->attrs.frameBase.value, 4u);
    EXPECT_EQ(f->attrs.frameBase.offset, 12);
    Function *fn = FindFunction(l->Symbols(), "f");
    ASSERT_NE(fn, nullptr);
    // The frame base is the stack pointer at entry plus 8: fbreg -32 lies
    // at -24 from it (frame offset 8 - 8 = 0, plus 8).
    EXPECT_EQ(FirstLocText(Local(fn, "local")), "6 4 -24 0x0");
    // A location list as a variable's location: nowhere.
    EXPECT_EQ(FirstLocText(Local(fn, "listed")), "0 0 0 0x0");
}

// A list whose first entry is another register than the stack pointer
// (the frame register of a function whose list starts after its prologue)
// is taken as the canonical frame address; before, register 4 was taken
// for the stack pointer on every processor (r4 on ARM, a0 on MIPS).
TEST(DwarfLocation, FrameBaseListOnAnotherRegisterIsTheFrameAddress)
{
    LocWriter loc;
    loc.Range(0x1000, 0x1100, {0x74, 0x10}).End();   // DW_OP_breg4 16
    StandInCpu cpu(29, 4);
    auto l = LoadSections("loc-other", FrameBaseUnit(0).Sections({{".debug_loc", loc.b.b}}), &cpu);
    // No return address on the stand-in's stack: fbreg -32 at -32.
    EXPECT_EQ(FirstLocText(Local(FindFunction(l->Symbols(), "f"), "local")), "6 29 -32 0x0");
}

// Frame bases as the compilers write them, per processor: fbreg N lands on
// the slot the code uses, counted from the stack pointer at entry.
TEST(DwarfLocation, FrameBasesOnEveryProcessor)
{
    struct Row {
        const char *what;
        Processor *(*cpu)();
        std::vector<uint8_t> frameBase;
        std::vector<uint8_t> location;
        int64_t slot;
    };
    const uint8_t cfa = DW_OP_call_frame_cfa;
    const Row rows[] = {
        // The canonical frame address lies above the return address where
        // a call pushes one, at the stack pointer at entry elsewhere.
        {"i686 cfa", GetX86Processor, {cfa}, {DW_OP_fbreg, 0x6c}, -16},
        {"x86-64 cfa", GetX86_64Processor, {cfa}, {DW_OP_fbreg, 0x6c}, -12},
        {"m68k cfa", GetM68kProcessor, {cfa}, {DW_OP_fbreg, 0x78}, -4},
        {"ARM cfa", GetARMProcessor, {cfa}, {DW_OP_fbreg, 0x74}, -12},
        {"MIPS cfa", CreateMIPSProcessor, {cfa}, {DW_OP_fbreg, 0x68}, -24},
        {"PowerPC cfa", GetPPCProcessor, {cfa}, {DW_OP_fbreg, 0x68}, -24},
        {"SPARC cfa", GetSparcProcessor, {cfa}, {DW_OP_fbreg, 0xc4, 0x00}, 68},
        // The code's frame register plus an offset: gcc's fp + 4 (ARM),
        // s8 + frame size (MIPS), r31 + frame size (PowerPC), %fp (SPARC)
        // all name the canonical frame address.
        {"ARM fp+4", GetARMProcessor, {0x7b, 0x04}, {DW_OP_fbreg, 0x74}, -12},
        {"MIPS s8+32", CreateMIPSProcessor, {0x8e, 0x20}, {DW_OP_fbreg, 0x68}, -24},
        {"PowerPC r31+48", GetPPCProcessor, {0x8f, 0x30}, {DW_OP_fbreg, 0x68}, -24},
        {"SPARC fp", GetSparcProcessor, {0x8e, 0x00}, {DW_OP_fbreg, 0xc4, 0x00}, 68},
        // The stack pointer plus an offset: that offset above the entry.
        {"MIPS sp+16", CreateMIPSProcessor, {0x8d, 0x10}, {DW_OP_fbreg, 0x7c}, 12},
        // x86's frame pointer alone (clang): pushed below the return
        // address, so ebp = entry - 4; rbp = entry - 8.
        {"i686 ebp", GetX86Processor, {0x55}, {DW_OP_fbreg, 0x78}, -12},
        {"x86-64 rbp", GetX86_64Processor, {0x56}, {DW_OP_fbreg, 0x6c}, -28},
        // A local given on the frame pointer (m68k's gcc: %fp - 4).
        {"m68k fp-4", GetM68kProcessor, {cfa}, {0x7e, 0x7c}, -8},
        {"i686 ebp-4", GetX86Processor, {cfa}, {0x75, 0x7c}, -8},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        Processor *cpu = r.cpu();
        ASSERT_NE(cpu, nullptr);
        UnitWriter w;
        w.AddUnit(D(DW_TAG_compile_unit, {AName("frame.c")},
                    {D(DW_TAG_subprogram,
                       {AName("f"), AAddr(DW_AT_low_pc, 0x1000), AAddr(DW_AT_high_pc, 0x1100),
                        ABlock(DW_AT_frame_base, r.frameBase)},
                       {D(DW_TAG_variable, {AName("v"), ABlock(DW_AT_location, r.location)})})}));
        auto l = LoadSections("frame-bases", w.Sections(), cpu);
        ASSERT_FALSE(l->run.threw);
        Variable *v = Local(FindFunction(l->Symbols(), "f"), "v");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(FirstLocText(v), "6 " + std::to_string(cpu->GetSPRegister()) + " " + std::to_string(r.slot) + " 0x0");
        EXPECT_EQ(LocText(&v->location), FirstLocText(v));
    }
}

TEST(DwarfLocation, ListAfterBaseSelectionAndSecondList)
{
    LocWriter loc;
    loc.Range(0x10, 0x20, {0x75, 0x00}).End();      // list at 0
    const uint32_t second = (uint32_t)loc.b.size();
    loc.Base(0x400000).Range(0x30, 0x40, {0x74, 0x04}).End();
    StandInCpu cpu(4, 8);
    // The second list's offset is that of its base selection, which stores
    // no entry: no list is found there, and the frame base is taken as the
    // canonical frame address (fbreg -32 at -32). Its first range entry is
    // found.
    auto atSelection = LoadSections("loc-base", FrameBaseUnit(second).Sections({{".debug_loc", loc.b.b}}), &cpu);
    EXPECT_EQ(FirstLocText(Local(FindFunction(atSelection->Symbols(), "f"), "local")), "6 4 -32 0x0");
    auto atRange = LoadSections("loc-range", FrameBaseUnit(second + 16).Sections({{".debug_loc", loc.b.b}}), &cpu);
    // Stack pointer at entry plus 4: fbreg -32 at -28.
    EXPECT_EQ(FirstLocText(Local(FindFunction(atRange->Symbols(), "f"), "local")), "6 4 -28 0x0");
}

TEST(DwarfLocation, DamagedListsAreDiscardedWhole)
{
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged = {
        {"expr-past-end", [] { LocWriter l; l.Range(0x1000, 0x1100, {0x74, 0x08}); l.b.b.resize(l.b.size() - 1); return l.b.b; }()},
        {"length-cut", [] { LocWriter l; l.Range(0x1000, 0x1100, {0x74, 0x08}); l.b.b.resize(17); return l.b.b; }()},
        {"huge-length", [] { LocWriter l; l.b.u64(0x1000).u64(0x1100).u16(0xFFFF).u8(0x74); return l.b.b; }()},
        {"short", {0x01, 0x02, 0x03}},
    };
    for (const auto &d : damaged) {
        StandInCpu cpu(35, 8);
        auto l = LoadSections("loc-" + d.first, FrameBaseUnit(0).Sections({{".debug_loc", d.second}}), &cpu);
        EXPECT_FALSE(l->run.threw) << d.first;
        Function *f = FindFunction(l->Symbols(), "f");
        ASSERT_NE(f, nullptr) << d.first;
        // No frame base from the list: the canonical frame address, which
        // is the stack pointer at entry on the stand-in (no return address
        // pushed): fbreg -32 at -32.
        EXPECT_EQ(FirstLocText(Local(f, "local")), "6 35 -32 0x0") << d.first;
    }
}

TEST(DwarfLocation, LocationSectionOutsideTheFile)
{
    // A .debug_loc whose header says it runs far past the file's end.
    LocWriter loc;
    loc.Range(0x1000, 0x1001, {0x74, 0x08}).End();
    std::vector<uint8_t> elf = BuildElf(FrameBaseUnit(0).Sections({{".debug_loc", loc.b.b}}));
    // The third section header (index 3: null, info, abbrev, loc): sh_size.
    const uint64_t shoff = elf[40] | (uint64_t)elf[41] << 8 | (uint64_t)elf[42] << 16;
    const size_t sizeAt = shoff + 3 * 64 + 32;
    elf[sizeAt + 4] = 0x10;   // size += 0x100000000
    StandInCpu cpu(35, 8);
    auto l = LoadWith(WriteTemp("loc-outside", elf), &cpu);
    EXPECT_FALSE(l->run.threw);
    // No list, so no frame base from it: the canonical frame address.
    EXPECT_EQ(FirstLocText(Local(FindFunction(l->Symbols(), "f"), "local")), "6 35 -32 0x0");
}

} // namespace
