// Line-number programs over hand-made .debug_line sections: the opcodes and
// their rows, sorting, file names, rows for files of earlier units; and
// hostile headers and programs (short headers, a line range of 0, extended
// opcodes whose length goes back or past the program, huge tables and
// lengths) that must end promptly.
#include <gtest/gtest.h>

#include <functional>

#include "DwarfSymbolsTestSupport.h"
#include "binfile/Module.h"

using namespace dwarftest;

namespace {

// A line-number program (version 2, 32-bit format) with its header.
struct LineProgram {
    uint8_t minInst = 1, defaultIsStmt = 1, lineRange = 14, opcodeBase = 13;
    int8_t lineBase = -5;
    std::vector<std::string> dirs;
    std::vector<std::string> files = {"a.c"};
    Bytes program;
    // Replaces the header bytes when set (for hostile headers).
    std::vector<uint8_t> rawHeader;
    bool useRawHeader = false;

    LineProgram &SetAddress(uint64_t a) { program.u8(0).uleb(9).u8(2).u64(a); return *this; }
    LineProgram &Copy() { program.u8(1); return *this; }
    LineProgram &Op(uint8_t op) { program.u8(op); return *this; }
    LineProgram &EndSequence() { program.u8(0).uleb(1).u8(1); return *this; }

    std::vector<uint8_t> Build() const
    {
        Bytes header;
        if (useRawHeader) {
            header.raw(rawHeader);
        } else {
            static const uint8_t kLengths[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
            header.u8(minInst).u8(defaultIsStmt).u8((uint8_t)lineBase).u8(lineRange).u8(opcodeBase);
            for (int i = 1; i < opcodeBase; i++)
                header.u8(i <= 12 ? kLengths[i - 1] : 0);
            for (const std::string &d : dirs)
                header.str(d);
            header.u8(0);
            for (const std::string &f : files)
                header.str(f).uleb(0).uleb(0).uleb(0);
            header.u8(0);
        }
        Bytes out;
        out.u32(2 + 4 + header.size() + program.size()).u16(2).u32(header.size()).raw(header.b).raw(program.b);
        return out.b;
    }
};

Die Unit(const std::string &name, uint64_t lineOffset, std::vector<Die> kids = {})
{
    return D(DW_TAG_compile_unit, {AName(name), AData4(DW_AT_stmt_list, lineOffset)}, kids);
}

// Each record as "path:line@address", in the order added.
std::vector<std::string> RowsOf(const SourceFile *f)
{
    std::vector<std::string> out;
    for (LineInfo *i : f->lines.all) {
        char text[64];
        snprintf(text, sizeof text, ":%d@0x%llx", i->line, (unsigned long long)i->address.Value());
        out.push_back(std::string(i->file->path.Text()) + text);
    }
    return out;
}

class DwarfLines : public ::testing::Test {
protected:
    std::unique_ptr<Loaded> Load(const std::string &name, const std::vector<uint8_t> &line,
                                 const std::vector<Die> &units)
    {
        UnitWriter w;
        for (const Die &u : units)
            w.AddUnit(u);
        return LoadSections(name, w.Sections({{".debug_line", line}}), &cpu);
    }
    std::unique_ptr<Loaded> LoadOne(const std::string &name, const LineProgram &p)
    {
        return Load(name, p.Build(), {Unit("a.c", 0)});
    }
    StandInCpu cpu{7, 8};
};

TEST_F(DwarfLines, RowsAreAddedInAddressOrder)
{
    LineProgram p;
    // Opcode base 10, line base -5, line range 14: opcode 0x48 advances the
    // address by 4 x the minimum instruction length and the line by 1.
    p.opcodeBase = 10;
    p.minInst = 2;
    p.SetAddress(0x2000).Copy();              // row 1: line 1 at 0x2000
    p.program.u8(3).u8(20);                   // advance_line 20 -> 21
    p.Op(0x48);                               // row 2: 0x2008, line 22
    p.SetAddress(0x1000);
    p.Op(0x48);                               // row 3: 0x1008, line 23
    auto l = LoadOne("lines-order", p);
    ASSERT_FALSE(l->run.threw);
    const SourceFile *f = l->Symbols().modules[0]->files[0];
    EXPECT_EQ(RowsOf(f), (std::vector<std::string>{"a.c:23@0x1008", "a.c:1@0x2000", "a.c:22@0x2008"}));
}

TEST_F(DwarfLines, OpcodesOfTheStateMachine)
{
    LineProgram p;
    p.files = {"a.c", "b.h"};
    p.SetAddress(0x400);
    p.program.u8(2).uleb(0x10);               // advance_pc 16
    p.program.u8(4).uleb(2);                  // set_file 2
    p.program.u8(5).uleb(7);                  // set_column
    p.program.u8(6).u8(7);                    // negate_stmt, set_basic_block
    p.program.u8(9).u16(0x20);                // fixed_advance_pc
    p.program.u8(10).u8(11).u8(12).uleb(3);   // prologue_end, epilogue_begin, set_isa
    p.Copy();                                 // b.h:1 @ 0x430
    p.program.u8(8);                          // const_add_pc: (255 - 13) / 14 = 17
    p.program.u8(3).uleb(0x7F);               // advance_line -1 -> 0
    p.program.u8(3).uleb(9);                  // advance_line 9 -> 9
    p.Op(13 + 14 * 2 + 5);                    // special: +2 address, +0 line
    p.EndSequence();                          // no row; registers reset
    p.Copy();                                 // a.c:1 @ 0
    // A set_address whose length exceeds the address size: extra bytes skipped.
    p.program.u8(0).uleb(12).u8(2).u64(0x500).u8(0x01).u8(0x01).u8(0x01);
    p.Copy();                                 // a.c:1 @ 0x500
    p.program.u8(4).uleb(9).u8(1);            // file 9 names no file: dropped
    auto l = LoadOne("lines-opcodes", p);
    ASSERT_FALSE(l->run.threw);
    Module *m = l->Symbols().modules[0];
    ASSERT_EQ(m->files.Count(), 2);
    EXPECT_EQ(RowsOf(m->files[0]), (std::vector<std::string>{"a.c:1@0x0", "a.c:1@0x500"}));
    EXPECT_STREQ(m->files[1]->path.Text(), "b.h");
    EXPECT_EQ(RowsOf(m->files[1]), (std::vector<std::string>{"b.h:1@0x430", "b.h:9@0x443"}));
}

TEST_F(DwarfLines, HeaderFilesOfEarlierUnitsAndLongNames)
{
    LineProgram first, second;
    first.files = {"a.c", "inc/common.h"};
    first.SetAddress(0x100).Copy();
    second.files = {"b.c", "inc/common.h", std::string(600, 'x')};
    second.program.u8(4).uleb(2);
    second.SetAddress(0x200).Copy();
    second.program.u8(4).uleb(3).u8(1);
    std::vector<uint8_t> line = first.Build();
    const uint64_t secondAt = line.size();
    std::vector<uint8_t> more = second.Build();
    line.insert(line.end(), more.begin(), more.end());
    // common.h gets rows in unit a.c only when a.c's program uses it: here
    // the first unit makes it through DW_AT_decl_file of a function.
    Die fn = D(DW_TAG_subprogram, {AName("f"), AUdata(DW_AT_decl_file, 2), AUdata(DW_AT_decl_line, 7)});
    auto l = Load("lines-units", line, {Unit("a.c", 0, {fn}), Unit("b.c", secondAt)});
    ASSERT_FALSE(l->run.threw);
    SymbolTable &t = l->Symbols();
    ASSERT_EQ(t.modules.Count(), 2);
    ASSERT_EQ(t.modules[0]->files.Count(), 2);
    const SourceFile *common = t.modules[0]->files[1];
    EXPECT_STREQ(common->path.Text(), "inc/common.h");
    EXPECT_EQ(RowsOf(common), (std::vector<std::string>{"inc/common.h:1@0x200"}));
    ASSERT_EQ(t.modules[1]->files.Count(), 2);
    EXPECT_EQ(std::string(t.modules[1]->files[1]->path.Text()), std::string(511, 'x'));
    EXPECT_EQ(t.modules[1]->files[1]->lines.Count(), 1);
}

TEST_F(DwarfLines, UnitWithoutProgramOrSectionReadsNothing)
{
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("a.c")}));
    auto l = LoadSections("lines-none", w.Sections(), &cpu);
    EXPECT_FALSE(l->run.threw);
    EXPECT_EQ(l->Symbols().modules[0]->files[0]->lines.Count(), 0);
    // DW_AT_stmt_list without .debug_line fails on the first read.
    UnitWriter v;
    v.AddUnit(Unit("a.c", 0));
    auto m = LoadSections("lines-nosection", v.Sections(), &cpu);
    EXPECT_TRUE(m->run.threw);
}

// Hostile programs end promptly, without reading outside the section.
TEST_F(DwarfLines, HostileHeadersAndProgramsEnd)
{
    struct Case {
        const char *name;
        std::function<void(LineProgram &)> make;
        int rows;        // line records expected in a.c
        bool threw;      // the read ran past the section
    };
    const std::vector<Case> cases = {
        {"short-header", [](LineProgram &p) { p.useRawHeader = true; p.rawHeader = {1, 1, 0xFB}; p.Copy(); }, 0, false},
        {"header-cut-in-files", [](LineProgram &p) { p.useRawHeader = true; p.rawHeader = {1, 1, 0xFB, 14, 1, 0, 'a', '.', 'c'}; p.Copy(); }, 0, false},
        {"line-range-0", [](LineProgram &p) { p.lineRange = 0; p.Op(20).Op(8).Copy(); }, 0, false},
        {"extended-length-0", [](LineProgram &p) { p.Copy(); p.program.u8(0).uleb(0).u8(1); p.Copy(); }, 1, false},
        {"extended-length-huge", [](LineProgram &p) { p.Copy(); p.program.u8(0).uleb(0xFFFFFFF0ull).u8(9); p.Copy(); }, 1, false},
        {"extended-length-past-end", [](LineProgram &p) { p.Copy(); p.program.u8(0).uleb(50).u8(9); p.Copy(); }, 1, false},
        {"opcode-base-0", [](LineProgram &p) { p.opcodeBase = 0; p.Op(20).Copy(); }, 2, false},
        {"special-below-base", [](LineProgram &p) { p.opcodeBase = 40; p.SetAddress(0x1000).Op(20); }, 1, false},
        {"many-files", [](LineProgram &p) { p.files.assign(20000, "f"); p.Copy(); }, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineProgram p;
        c.make(p);
        auto l = LoadOne(std::string("lines-") + c.name, p);
        EXPECT_EQ(l->run.threw, c.threw);
        SymbolTable &t = l->Symbols();
        ASSERT_EQ(t.modules.Count(), 1);
        int rows = 0;
        for (SourceFile *f : t.modules[0]->files)
            rows += f->lines.Count();
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(DwarfLines, HostileLengthsEnd)
{
    // A header length past the section ends the whole reading.
    Bytes big;
    big.u32(100).u16(2).u32(0x7FFFFFF0).u8(1);
    auto a = Load("lines-header-past", big.b, {Unit("a.c", 0)});
    EXPECT_TRUE(a->run.threw);
    // A 64-bit unit length that wraps the offset space: nothing run.
    Bytes wrap;
    wrap.u32(0xFFFFFFFF).u64(0xFFFFFFFFFFFFFFF8ull).u16(2).u64(5).raw({1, 1, 0xFB, 14, 1});
    auto b = Load("lines-wrap", wrap.b, {Unit("a.c", 0)});
    EXPECT_FALSE(b->run.threw);
    // A unit length past the section: the program runs to the section's
    // end and the next read ends the reading.
    LineProgram p;
    p.Copy();
    std::vector<uint8_t> bytes = p.Build();
    bytes[0] = 0xF0;
    auto c = Load("lines-length-past", bytes, {Unit("a.c", 0)});
    EXPECT_TRUE(c->run.threw);
}

} // namespace
