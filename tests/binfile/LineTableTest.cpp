// Source line tables: spans, look-ups by address and line, reading a line
// of the source file; function prototypes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "binfile/Function.h"
#include "binfile/Module.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "foundation/String.h"
#include "tests/support/TestVariable.h"

namespace {

TEST(LineTable, OneRecordHoldsNothing)
{
    Module m(nullptr, "u");
    SourceFile *f = m.AddSourceFile("a.c");
    f->lines.Add(new LineInfo(f, Address(0x1000), 1));
    f->lines.Sort();
    EXPECT_EQ(f->lines.byAddress[0]->span, 0u);
    GrowableArray<LineInfo *> out;
    EXPECT_FALSE(f->lines.FindByAddress(Address(0x1000), out));
    EXPECT_EQ(out.Count(), 0);
}

TEST(LineTable, SpansAndLookUps)
{
    Module m(nullptr, "u");
    SourceFile *f = m.AddSourceFile("a.c");
    LineTable &t = f->lines;
    LineInfo *l10 = new LineInfo(f, Address(0x1000), 10);
    LineInfo *l11 = new LineInfo(f, Address(0x1000), 11);
    LineInfo *l12 = new LineInfo(f, Address(0x1010), 12);
    t.Add(l12);
    t.Add(l10);
    EXPECT_EQ(t.Add(l11), 3);
    t.Sort();
    t.Sort(); // a second run holds no record twice
    ASSERT_EQ(t.byAddress.Count(), 3);
    EXPECT_EQ(t.byLine.Count(), 3);
    // Of the two records at 0x1000 one has span 0 and the other 0x10.
    EXPECT_EQ(t.byAddress[0]->span + t.byAddress[1]->span, 0x10u);
    EXPECT_EQ(l12->span, 0u);
    EXPECT_EQ(t.byLine[0], l10);
    EXPECT_EQ(t.byLine[2], l12);

    struct Case { uint64_t address; int line; } cases[] = {
        {0x0FFF, 0}, {0x1000, -1}, {0x1008, -1}, {0x100F, -1}, {0x1010, 0}, {0x2000, 0},
    };
    LineInfo *spanned = t.byAddress[0]->span ? t.byAddress[0] : t.byAddress[1];
    for (const Case &c : cases) {
        GrowableArray<LineInfo *> out;
        bool found = t.FindByAddress(Address(c.address), out);
        EXPECT_EQ(found, c.line != 0) << std::hex << c.address;
        if (found) {
            ASSERT_EQ(out.Count(), 1);
            EXPECT_EQ(out[0], spanned);
        }
    }

    GrowableArray<LineInfo *> byLine;
    EXPECT_TRUE(t.FindByLine(f, 11, byLine));
    ASSERT_EQ(byLine.Count(), 1);
    EXPECT_EQ(byLine[0], l11);
    GrowableArray<LineInfo *> gap;
    t.Add(new LineInfo(f, Address(0x1020), 20));
    t.Sort(); // takes in the new record only
    EXPECT_EQ(t.byLine.Count(), 4);
    EXPECT_EQ(l12->span, 0x10u);
    EXPECT_TRUE(t.FindByLine(f, 13, gap)); // found line 20: nothing appended
    EXPECT_EQ(gap.Count(), 0);
    GrowableArray<LineInfo *> none;
    EXPECT_FALSE(t.FindByLine(f, 21, none)); // no line at or above it
    EXPECT_FALSE(t.FindByLine(nullptr, 1, none));
}

TEST(LineTable, ReadSourceLine)
{
    char name[] = "/tmp/zav-lines-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string text = "first line\nsecond\n" + std::string(300, 'x') + "\nlast";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    Module m(nullptr, "u");
    SourceFile *f = m.AddSourceFile(name);
    struct Case { int line; std::string text; int32_t offset; } cases[] = {
        {1, "first line", 0},
        {2, "second", 11},
        {3, std::string(256, 'x'), 18},
        {4, "last", 319},
        {6, "", static_cast<int32_t>(text.size())},
    };
    for (const Case &c : cases) {
        LineInfo info(f, Address(0x1000), c.line);
        String out;
        ReadSourceLine(info, out);
        EXPECT_EQ(std::string(out.Text()), c.text) << c.line;
        EXPECT_EQ(info.cachedOffset, c.offset) << c.line;
        String again; // the cached offset is used the second time
        ReadSourceLine(info, again);
        EXPECT_EQ(std::string(again.Text()), c.text);
    }
    std::remove(name);
    LineInfo gone(f, Address(0), 1);
    String out;
    ReadSourceLine(gone, out);
    EXPECT_EQ(std::string(out.Text()), std::string("Cannot open ") + name);
}

std::string Prototype(const Function &f, bool withNames)
{
    String out;
    f.PrintPrototype(out, withNames);
    return out.Text();
}

TEST(Function, PrintPrototype)
{
    SymbolTable table;
    table.AddBuiltinTypes();
    Type *intType = table.FindType("int");
    Type *charPtr = table.PointerType(1);

    Function *bare = new Function(Address(0x401000));
    table.AddProc(bare);
    EXPECT_EQ(Prototype(*bare, true), "L00401000()");
    Function *wide = new Function(Address(0x123456789ull));
    table.AddProc(wide);
    EXPECT_EQ(Prototype(*wide, false), "L0000000123456789()");

    Function *f = new Function(Address(0x1000));
    f->name = table.AddName("f", f);
    f->returnType = intType;
    Variable *a = new TestVariable;
    a->name = table.AddName("a", a);
    a->type = charPtr;
    Variable *b = new TestVariable;
    b->name = table.AddName("b", b);
    b->type = intType;
    table.Adopt(a);
    table.Adopt(b);
    f->AddParameter(a);
    f->AddParameter(b);
    table.AddProc(f);
    String intText, ptrText;
    Type::Print(intType, intText, false, true);
    Type::Print(charPtr, ptrText, false, true);
    const std::string i = intText.Text(), p = ptrText.Text();
    EXPECT_EQ(Prototype(*f, true), i + " f(" + p + " a, " + i + " b)");
    EXPECT_EQ(Prototype(*f, false), i + " f(" + p + ", " + i + ")");
    f->variadic = true;
    EXPECT_EQ(Prototype(*f, true), i + " f(" + p + " a, " + i + " b, ...)");
    f->variadic = false;

    // A demangled name with its own parameter list is cut when the function
    // has declared parameters; without them the whole name is printed.
    Function *g = new Function(Address(0x2000));
    g->name = table.AddName("ns::g(int)", g);
    table.AddProc(g);
    EXPECT_EQ(Prototype(*g, true), "ns::g(int)()");
    g->AddParameter(b);
    EXPECT_EQ(Prototype(*g, true), "ns::g(" + i + " b)");
    EXPECT_EQ(Prototype(*g, false), "ns::g(int)(" + i + ")");

    // The text is appended to what the sink holds.
    String out("proto: ");
    f->PrintPrototype(out, true);
    EXPECT_EQ(std::string(out.Text()), "proto: " + i + " f(" + p + " a, " + i + " b)");

    // As hypertext (the decompiled procedure's header): the names' "@" are
    // doubled, the type texts (links for declared types) are kept as they
    // are (the golden decomp/zav-types shows the links).
    Function *s = new Function(Address(0x3000));
    s->name = table.AddName("_s@8", s);
    s->returnType = intType;
    Variable *at = new TestVariable;
    at->name = table.AddName("x@y", at);
    at->type = charPtr;
    table.Adopt(at);
    s->AddParameter(at);
    table.AddProc(s);
    String linked;
    s->PrintPrototype(linked, true, true);
    EXPECT_EQ(std::string(linked.Text()), i + " _s@@8(" + p + " x@@y)");
}

} // namespace
