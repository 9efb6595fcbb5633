// Tests of the type printer: a table of types with their short and full
// texts, with and without type-tree links, and cyclic or deep type graphs.
#include "binfile/Type.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/binfile/TypeTestSupport.h"

namespace {

// Runs Type::Print into a fresh String and returns its text. The defaults give the short form
// without links, so a kind that writes nothing comes back as "".
std::string Printed(const Type *type, bool full = false, bool links = false)
{
    String out;
    Type::Print(type, out, full, links);
    return out.Text();
}

// One table row: the type to print (null allowed), the two Print flags, and the exact text
// expected.
struct PrintCase {
    const Type *type;
    bool full;
    bool links;
    const char *expected;
};

// Each test gets its own TypeGraph, so these three integer types are rebuilt per test and own
// nothing across tests.
class TypePrinterTest : public ::testing::Test {
protected:
    TypeGraph g;
    Type *charT = g.Make(kTypeInteger, "char", 1);
    Type *intT = g.Make(kTypeInteger, "int", 4);
    Type *uintT = g.Make(kTypeInteger, "unsigned int", 4);
};

TEST_F(TypePrinterTest, ShortAndFullForms)
{
    // Dimensions print in index order after the element type's short text: dims 3 and 4 on int
    // give "int[3][4]".
    Type *array = g.Make(kTypeArray, "", 48, intT);
    array->dimCount = 2;
    array->dims[0] = 3;
    array->dims[1] = 4;
    // No target, so the element prints as "_Unknown_base". The dimension prints as a signed value,
    // as the "-1" row expects.
    Type *bareArray = g.Make(kTypeArray);
    bareArray->dimCount = 1;
    bareArray->dims[0] = -1;
    // An alias prints only its name in short form; the full form prefixes "typedef" and the
    // target's short text.
    Type *typedefT = g.Make(kTypeAlias, "T", 0, uintT);
    Type *bareTypedef = g.Make(kTypeAlias, "U");
    Type *s = g.Make(kTypeStruct, "S", 8);
    Type *typedefS = g.Make(kTypeAlias, "SS", 0, s);
    Type *e = g.Make(kTypeEnum, "E", 4);
    g.AddMember(e, "RED", 0, nullptr);
    // In the full form enum values print as signed 32-bit numbers, so 0xFFFFFFFF appears as -1.
    g.AddMember(e, "NONE", 0xFFFFFFFFu, nullptr);
    Type *anon = g.Make(kTypeEnum);
    g.AddMember(anon, "A", 1, nullptr);

    // The rows show that links only wrap the names of struct, class, union, enum and alias types,
    // as "@type-tree name@name@". A full enum prints no links even with links on. A pointer prints
    // its target's text, not its own name; it falls back to its own name, or "_Unknown_base" when
    // that is empty. Void ignores its name.
    const PrintCase cases[] = {
        {nullptr, false, false, "_Null"},
        {nullptr, true, true, "_Null"},
        {g.Make(kTypeNamed), false, false, "_None"},
        {g.Make(kTypeNamed, "intOrPtr", 4), false, true, "intOrPtr"},
        {g.Make(kTypeVoid, "ignored"), false, false, "void"},
        {intT, true, true, "int"},
        {g.Make(kTypeFloat, "double", 8), false, false, "double"},
        {g.Make(kTypePointer, "char *", 4, charT), false, false, "char*"},
        {g.Make(kTypePointer, "", 4, g.Make(kTypePointer, "", 4, intT)), false, false, "int**"},
        {g.Make(kTypePointer), false, false, "_Unknown_base*"},
        {g.Make(kTypePointer, "intOrPtr"), false, false, "intOrPtr*"},
        {g.Make(kTypePointer, "", 4, s), false, true, "struct @type-tree S@S@*"},
        {array, false, false, "int[3][4]"},
        {bareArray, false, false, "_Unknown_base[-1]"},
        {g.Make(kTypeFuncPtr, "", 4, intT), false, false, "int(*)()"},
        {g.Make(kTypeFuncPtr), true, false, "_Unknown_base(*)()"},
        {s, false, false, "struct S"},
        {s, false, true, "struct @type-tree S@S@"},
        {g.Make(kTypeClass, "C"), false, false, "class C"},
        {g.Make(kTypeUnion, "V"), false, true, "union @type-tree V@V@"},
        {e, false, false, "enum E"},
        {e, false, true, "enum @type-tree E@E@"},
        {e, true, false, "enum E {\n    RED = 0,\n    NONE = -1,\n} "},
        {e, true, true, "enum E {\n    RED = 0,\n    NONE = -1,\n} "},
        {anon, false, true, "enum "},
        {anon, true, false, "enum  {\n    A = 1,\n} "},
        {typedefT, false, false, "T"},
        {typedefT, false, true, "@type-tree T@T@"},
        {typedefT, true, false, "typedef unsigned int T"},
        {bareTypedef, true, false, "typedef _Unknown_base U"},
        {typedefS, true, false, "typedef struct S {    // Size: 8 bytes (0x8)\n}  SS"},
        {g.Make(kTypeTemplate, "X"), false, false, "template <TODO> "},
        {g.Make(kTypeLabel, "L"), true, false, "Label <TODO> "},
    };
    // The failure message reports kind 0 for the null type, since there is no node to read.
    for (const PrintCase &c : cases)
        EXPECT_EQ(c.expected, Printed(c.type, c.full, c.links))
            << "kind " << (c.type ? c.type->kind : 0) << " full " << c.full << " links " << c.links;
}

TEST_F(TypePrinterTest, FullStruct)
{
    Type *base = g.Make(kTypeStruct, "B", 0);
    Type *s = g.Make(kTypeStruct, "S", 8);
    // A base of size 0 still prints as the first line after "struct S :", with its offset in hex.
    g.AddBase(s, 0, base);
    g.AddMember(s, "a", 0, intT);
    g.AddMember(s, "p", 4, g.Make(kTypePointer, "char *", 4, charT));
    EXPECT_EQ("struct S :\n"
              "struct B   // offset: 0x0\n"
              " {    // Size: 8 bytes (0x8)\n"
              "    int a;  /* byte offset: 0 */\n"
              "    char* p;  /* byte offset: 4 */\n"
              "} ",
              Printed(s, true));
    EXPECT_EQ("struct S :\n"
              "struct @type-tree B@B@   // offset: 0x0\n"
              " {    // Size: 8 bytes (0x8)\n"
              "    int a;  /* byte offset: 0 */\n"
              "    char* p;  /* byte offset: 4 */\n"
              "} ",
              Printed(s, true, true));

    // A base without a type prints "?"; a member without a type only its
    // four blanks, so the next member goes on on the same line.
    Type *u = g.Make(kTypeUnion, "U", 300);
    // A typed base prints its offset comment, but this untyped base prints only "?" with no
    // offset.
    g.AddBase(u, 16, nullptr);
    // An untyped member writes its four-blank indent and nothing else, so the next member's line
    // starts with eight blanks.
    g.AddMember(u, "untyped", 0, nullptr);
    g.AddMember(u, "x", 0, intT);
    EXPECT_EQ("union U :\n?\n {    // Size: 300 bytes (0x12c)\n"
              "        int x;  /* byte offset: 0 */\n} ",
              Printed(u, true));

    // A struct that points to itself prints its own name in short form.
    Type *node = g.Make(kTypeStruct, "Node", 4);
    // Member types print in short form, so the self-pointer prints "struct Node*" instead of
    // expanding Node again.
    g.AddMember(node, "next", 0, g.Make(kTypePointer, "", 4, node));
    EXPECT_EQ("struct Node {    // Size: 4 bytes (0x4)\n"
              "    struct Node* next;  /* byte offset: 0 */\n} ",
              Printed(node, true));
}

TEST_F(TypePrinterTest, NamesFromFilesAreEscapedInHypertext)
{
    // '@' delimits link text, so it is doubled only when links are on. Without links the name
    // prints raw.
    Type *s = g.Make(kTypeStruct, "a@b", 4);
    g.AddMember(s, "m@", 0, g.Make(kTypeInteger, "i@t", 4));
    EXPECT_EQ("struct a@b", Printed(s));
    EXPECT_EQ("struct @type-tree a@@b@a@@b@", Printed(s, false, true));
    // In the full form the struct's own name is escaped but not linked, and member type and member
    // names are escaped too.
    EXPECT_EQ("struct a@@b {    // Size: 4 bytes (0x4)\n"
              "    i@@t m@@;  /* byte offset: 0 */\n} ",
              Printed(s, true, true));
    // The alias name "x@" escapes to "x@@", and the link's closing '@' follows, giving three in a
    // row.
    EXPECT_EQ("@type-tree x@@@x@@@", Printed(g.Make(kTypeAlias, "x@", 0, s), false, true));
    EXPECT_EQ("typedef struct @type-tree a@@b@a@@b@* p@@",
              Printed(g.Make(kTypeAlias, "p@", 0, g.Make(kTypePointer, "", 4, s)), true, true));
}

TEST_F(TypePrinterTest, WritingReplacesTheSinkText)
{
    // Print replaces the sink's text rather than appending to it.
    String out("old text");
    Type::Print(intT, out, false, false);
    EXPECT_EQ(out, "int");
    out = "old";
    Type::Print(g.Make(kTypePointer, "", 4, intT), out, false, false);
    EXPECT_EQ(out, "int*");
    // Kind 5 and unknown kinds write nothing.
    out = "old";
    // Kind 5 and unknown kinds leave the sink untouched, so the old text survives.
    Type::Print(g.Make(5, "five"), out, true, true);
    EXPECT_EQ(out, "old");
    Type::Print(g.Make(99, "x"), out, false, false);
    EXPECT_EQ(out, "old");
    // Through Printed the sink starts empty, so the result is "".
    EXPECT_EQ("", Printed(g.Make(5)));
}

TEST_F(TypePrinterTest, CyclesAndDeepChainsEnd)
{
    Type *self = g.Make(kTypePointer, "p");
    self->target = self;
    // The cycle is cut with "..." where the repeated target would go, followed by the pointer's
    // own "*".
    EXPECT_EQ("...*", Printed(self));

    Type *t = g.Make(kTypeAlias, "T");
    Type *u = g.Make(kTypeAlias, "U", 0, t);
    t->target = u;
    // The short form of an alias prints only its name and never walks the cycle.
    EXPECT_EQ("T", Printed(t));
    // The full form expands U once inside T; U's target T then shows as "...".
    EXPECT_EQ("typedef typedef ... U T", Printed(t, true));

    Type *array = g.Make(kTypeArray);
    array->target = array;
    array->dimCount = 1;
    array->dims[0] = 2;
    EXPECT_EQ("...[2]", Printed(array));
    array->dimCount = 60000; // more dimensions than the node holds
    // Output stops at 16 brackets: dims[0] is 2 and the remaining 15 slots are still 0 from Make.
    EXPECT_EQ("...[2][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]", Printed(array));

    Type *f = g.Make(kTypeFuncPtr);
    Type *q = g.Make(kTypePointer, "", 4, f);
    f->target = q;
    // Entering at q, f's target q repeats, so f prints "...(*)()" and q adds "*".
    EXPECT_EQ("...(*)()*", Printed(q));

    // A long acyclic chain of pointers is cut after a bounded depth.
    Type *chain = intT;
    for (int i = 0; i < 5000; ++i)
        chain = g.Make(kTypePointer, "", 4, chain);
    // The depth cut replaces int with "..."; only stars follow, and the whole text stays under
    // 1000 characters.
    std::string text = Printed(chain);
    EXPECT_EQ(0u, text.find("..."));
    EXPECT_EQ(std::string(text.size() - 3, '*'), text.substr(3));
    EXPECT_LT(text.size(), 1000u);
}

} // namespace
