// Tests of the declaration parser: declarations and their printed
// prototypes and types, calling-convention names, variables and blocks,
// and malformed text that must be skipped without harm.
#include "binfile/DeclParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "binfile/SymbolTable.h"
#include "tests/binfile/decl/DeclTestSupport.h"

using namespace decltest;

namespace {

// --- Prototypes ---

struct ProtoCase {
    const char *text;
    const char *function;
    const char *expected; // printed prototype with parameter names
};

const ProtoCase kProtoCases[] = {
    {"int f(int a, char *b);", "f", "int f(int a, char* b)"},
    {"void g(void);", "g", "void g()"},
    {"unsigned int h(unsigned x, long int y);", "h", "int h(int x, long y)"},
    {"short int s(signed char c, unsigned short u);", "s", "short s(char c, short u)"},
    {"int **pp(int **q);", "pp", "int** pp(int** q)"},
    {"const char *name(const char *const s, volatile int v);", "name", "char* name(char* s, int v)"},
    {"int printf(const char *format, ...);", "printf", "int printf(char* format)"},
    {"int main(int argc, char **argv);", "main", "int main(int argc, char** argv)"},
    {"int sum(int v[4], int n);", "sum", "int sum(int[4] v, int n)"},
    {"int unnamed(int, char *);", "unnamed", "int unnamed(int, char*)"},
    {"double d(float x, double y);", "d", "double d(float x, double y)"},
    {"typedef int (*cb)(int); cb reg(cb handler);", "reg", "cb reg(cb handler)"},
    {"void apply(int (*fn)(int), int x);", "apply", "void apply(int(*)()* fn, int x)"},
    {"typedef unsigned long DWORD; DWORD GetTickCount(void);", "GetTickCount", "DWORD GetTickCount()"},
    {"struct pt /* id 3 */ *get(struct pt /* id 3 */ *p);", "get", "struct pt* get(struct pt* p)"},
    {"struct node *next(struct node *n);", "next", "struct node* next(struct node* n)"},
    {"long long wide(unsigned long long x);", "wide", "long long wide(long long x)"},
    {"unknown_t f2(int a);", "f2", "<none>"},
};

TEST(DeclParserTest, PrototypesPrintAsDeclared)
{
    // Each case is parsed into its own file, so names may repeat between cases.
    for (const ProtoCase &c : kProtoCases) {
        auto file = Parse(c.text);
        EXPECT_EQ(Prototype(FindFunction(*file, c.function)), c.expected) << c.text;
    }
}

TEST(DeclParserTest, PrototypeHasNoBodyAndEndsTheFunction)
{
    // A global after a prototype is a global, not a parameter.
    auto file = Parse("int f(int a, char *b); int g /* 512 */;");
    Function *f = FindFunction(*file, "f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ScopeCount(), 0);
    ASSERT_EQ(f->parameters.Count(), 2);
    EXPECT_EQ(f->parameters[1]->type->kind, static_cast<uint32_t>(kTypePointer));
    // A pointer is 4 bytes with the x86 processor that Parse supplies by default.
    EXPECT_EQ(f->parameters[1]->type->size, 4);
    Variable *g = file->symbols.FindVariableByName("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetAddress().Value(), 512u);
}

// "..." alone sets the variadic flag. A later declaration replaces the whole parameter list, so
// the second printf, without "...", clears the flag; a lone variadic declaration keeps it.
TEST(DeclParserTest, EllipsisMarksFurtherArguments)
{
    auto file = Parse("int printf(const char *format, ...); int puts(const char *s); int v(void);"
                      "int printf(const char *format);");
    const Function *puts = FindFunction(*file, "puts");
    const Function *v = FindFunction(*file, "v");
    ASSERT_NE(puts, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(puts->variadic);
    EXPECT_FALSE(v->variadic);
    // Declared again without "...": the new list holds.
    const Function *printf = FindFunction(*file, "printf");
    ASSERT_NE(printf, nullptr);
    EXPECT_FALSE(printf->variadic);
    EXPECT_EQ(printf->parameters.Count(), 1);
    auto again = Parse("int printf(const char *format, ...);");
    ASSERT_NE(FindFunction(*again, "printf"), nullptr);
    EXPECT_TRUE(FindFunction(*again, "printf")->variadic);
}

TEST(DeclParserTest, RedeclarationReplacesTheParameters)
{
    // The definition with a body reuses the function object of the earlier prototype. The loop
    // counts that exactly one entry in the function list is that object.
    auto file = Parse("int f(int a); int f(int a) { /* 16 */ } /* 32 */");
    Function *f = FindFunction(*file, "f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->parameters.Count(), 1);
    int count = 0;
    for (Function *fn : file->symbols.functions)
        count += fn == f;
    EXPECT_EQ(count, 1);
}

// --- Types ---

struct TypeCase {
    // One type case. full chooses between printing the whole definition and printing only the
    // name.
    const char *text;
    const char *typeName; // looked up by name after the parse
    bool full;
    const char *expected;
};

// In member annotations, size and offset are bits: offset 32 prints byte offset 4. The header's
// "size 12" is bytes. Unset enum values continue from the previous one plus 1, so B after A = 1 is
// 2 and D after C = -2 is -1. "Z = Y" takes Y's value 1, and a typedef of an unknown type prints
// "_Null".
const TypeCase kTypeCases[] = {
    {"struct s { /* size 12 id 7 */ int a; /* size 32, offset 32 */ char c[4]; /* size 32, offset 64 */ };", "s",
     true,
     "struct s {    // Size: 12 bytes (0xc)\n"
     "    int a;  /* byte offset: 4 */\n"
     "    char[4] c;  /* byte offset: 8 */\n"
     "} "},
    {"union u { /* size 4 id 1 */ int i; /* size 32, offset 0 */ float f; /* size 32, offset 0 */ };", "u", true,
     "union u {    // Size: 4 bytes (0x4)\n"
     "    int i;  /* byte offset: 0 */\n"
     "    float f;  /* byte offset: 0 */\n"
     "} "},
    {"enum e { A = 1, B = 5 };", "e", true, "enum e {\n    A = 1,\n    B = 5,\n} "},
    {"enum e { A = 1, B, C = -2, D };", "e", true, "enum e {\n    A = 1,\n    B = 2,\n    C = -2,\n    D = -1,\n} "},
    {"enum e { X, Y, Z = Y };", "e", true, "enum e {\n    X = 0,\n    Y = 1,\n    Z = 1,\n} "},
    {"typedef int (*cb)(int);", "cb", true, "typedef int(*)()* cb"},
    {"typedef char name_t[16];", "name_t", true, "typedef char[16] name_t"},
    {"typedef int grid[2][3];", "grid", true, "typedef int[2][3] grid"},
    {"typedef unsigned long DWORD; typedef DWORD *PDWORD;", "PDWORD", true, "typedef DWORD* PDWORD"},
    {"typedef struct p { /* size 8 id 2 */ int x; /* size 32, offset 0 */ int y; /* size 32, offset 32 */ } P;", "P",
     false, "P"},
    {"typedef struct p { /* size 8 id 2 */ int x; /* size 32, offset 0 */ } P;", "P", true,
     "typedef struct p {    // Size: 8 bytes (0x8)\n    int x;  /* byte offset: 0 */\n}  P"},
    {"typedef missing_t other;", "other", false, "_Null"},
};

TEST(DeclParserTest, TypesPrintAsDeclared)
{
    for (const TypeCase &c : kTypeCases) {
        auto file = Parse(c.text);
        EXPECT_EQ(TypeText(file->symbols.FindType(c.typeName), c.full), c.expected) << c.text;
    }
}

TEST(DeclParserTest, BuiltinWordsAndPointers)
{
    // "unsigned int" and "int" resolve to the same type object, and "unsigned" alone prints "int".
    // Pointer depth is kept in both the printed text and the 4-byte size.
    auto file = Parse("unsigned int a /* 1 */; int b /* 2 */; long int c /* 3 */; int **p /* 4 */;"
                      "unsigned u /* 5 */;");
    SymbolTable &t = file->symbols;
    EXPECT_EQ(t.FindVariableByName("a")->type, t.FindVariableByName("b")->type);
    EXPECT_EQ(TypeText(t.FindVariableByName("c")->type), "long");
    EXPECT_EQ(TypeText(t.FindVariableByName("p")->type), "int**");
    EXPECT_EQ(t.FindVariableByName("p")->type->size, 4);
    EXPECT_EQ(TypeText(t.FindVariableByName("u")->type), "int");
}

TEST(DeclParserTest, StructIdsAndSizes)
{
    // A reference by id makes the empty type that the definition fills.
    auto file = Parse("struct s /* id 7 */ *p /* 16 */;"
                      "struct s { /* size 12 id 7 */ int a; /* size 32, offset 32 */ };");
    Type *s = file->symbols.FindTypeById(7);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, static_cast<uint32_t>(kTypeStruct));
    EXPECT_EQ(s->size, 12);
    EXPECT_EQ(s->analysisClass, kTypeClassDeclared);
    ASSERT_EQ(s->members.Count(), 1);
    EXPECT_EQ(s->members[0]->offset, 4u);
    EXPECT_EQ(file->symbols.FindVariableByName("p")->type->target, s);
}

TEST(DeclParserTest, StructWithoutIdDoesNotReuseBuiltins)
{
    // "void" keeping size 0 shows that the id-less struct got a type of its own instead of
    // overwriting a builtin's entry.
    auto file = Parse("struct s { /* size 8 */ int a; /* size 32, offset 0 */ };");
    EXPECT_EQ(file->symbols.FindType("void")->size, 0);
    EXPECT_EQ(file->symbols.FindType("s")->size, 8);
}

TEST(DeclParserTest, MemberCommentWithFewTokensKeepsTheNextMember)
{
    auto file = Parse("struct s { /* size 8 */ int a; /* 0 */ int b; /* size 32, offset 32 */ };");
    Type *s = file->symbols.FindType("s");
    ASSERT_EQ(s->members.Count(), 2);
    EXPECT_EQ(s->members[0]->offset, 0u);
    EXPECT_EQ(std::string(s->members[1]->name.Text()), "b");
    EXPECT_EQ(s->members[1]->offset, 4u);
}

TEST(DeclParserTest, NestedStructDefinition)
{
    // The inner definition becomes the type of member "in". The global found after it shows the
    // parser came back out of both braces in step.
    auto file = Parse("struct outer { /* size 8 id 1 */"
                      "  struct inner { /* size 4 id 2 */ int x; /* size 32, offset 0 */ } in; /* size 32, offset 0 */"
                      "  int y; /* size 32, offset 32 */ };"
                      "int g /* 100 */;");
    Type *outer = file->symbols.FindType("outer");
    ASSERT_EQ(outer->members.Count(), 2);
    EXPECT_EQ(TypeText(outer->members[0]->type), "struct inner");
    EXPECT_NE(file->symbols.FindVariableByName("g"), nullptr);
}

// --- Calling conventions ---

TEST(DeclParserTest, PragmaSetsTheDefaultConvention)
{
    auto file = Parse("#pragma cconv __stdcall\nint a(int x);\nint b(int y, int z);");
    EXPECT_EQ(ConventionName(FindFunction(*file, "a")), "__stdcall");
    EXPECT_EQ(ConventionName(FindFunction(*file, "b")), "__stdcall");
    file->symbols.AssignParameterLocations();
    EXPECT_EQ(FindFunction(*file, "b")->calleePopBytes, 8u);
    ASSERT_NE(FindFunction(*file, "b")->parameters[1]->locations[0]->location, nullptr);
}

TEST(DeclParserTest, ConventionWordHoldsUntilABodyCloses)
{
    // "__fastcall" on f carries to g and h. It holds only until h's body closes, so k gets none.
    auto file = Parse("int __fastcall f(int a); int g(int b);"
                      "int h(int c) { /* 256 */ } /* 272 */ int k(int d);");
    EXPECT_EQ(ConventionName(FindFunction(*file, "f")), "__fastcall");
    EXPECT_EQ(ConventionName(FindFunction(*file, "g")), "__fastcall");
    EXPECT_EQ(ConventionName(FindFunction(*file, "h")), "__fastcall");
    EXPECT_EQ(ConventionName(FindFunction(*file, "k")), "");
}

TEST(DeclParserTest, UnknownConventionsGiveNone)
{
    // "cconv" with a word that names no convention clears it; the word is used up.
    auto file = Parse("#pragma cconv __stdcall\n#pragma cconv bogus\nint f(int a);");
    // The bogus word clears the earlier __stdcall, so f has no convention.
    EXPECT_EQ(ConventionName(FindFunction(*file, "f")), "");
    // Without a processor no name is a convention.
    auto bare = Parse("#pragma cconv __stdcall\nint __cdecl g(int a);", false);
    EXPECT_EQ(ConventionName(FindFunction(*bare, "g")), "");
    // "__cdecl" is then taken as the declarator, and "g" is skipped.
    EXPECT_EQ(FindFunction(*bare, "g"), nullptr);
    EXPECT_EQ(FindFunction(*bare, "__cdecl"), nullptr);
}

// --- Variables and blocks ---

TEST(DeclParserTest, GlobalsNeedAnAddressAndAreMadeOnce)
{
    // The first address annotation wins: the second "int g" adds no location, and nothing is found
    // at 600. Without a numeric annotation, neither h nor k is made.
    auto file = Parse("int g /* 512 */; int g /* 600 */; int h; int k /* not a number */;");
    Variable *g = file->symbols.FindVariableByName("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetAddress().Value(), 512u);
    ASSERT_EQ(g->locations.Count(), 1);
    EXPECT_EQ(g->locations[0]->location->kind, static_cast<uint32_t>(kLocAbsolute));
    EXPECT_EQ(file->symbols.FindVariableByLocation(Address(600)), nullptr);
    EXPECT_EQ(file->symbols.FindVariableByName("h"), nullptr);
    EXPECT_EQ(file->symbols.FindVariableByName("k"), nullptr);
}

TEST(DeclParserTest, FunctionBodyMakesItsScope)
{
    // The number after "{" starts the scope, and the one after "}" ends it: 272 - 256 = 16. x has
    // no annotation and so a null location. The parameter is put into the scope after the locals.
    auto file = Parse("int f(int a) { /* 256 */ int x /* 260 */; } /* 272 */ int g /* 512 */;");
    Function *f = FindFunction(*file, "f");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->ScopeCount(), 1);
    Scope *scope = f->ScopeAt(0);
    EXPECT_EQ(scope->start.Value(), 256u);
    EXPECT_EQ(scope->length, 16);
    ASSERT_EQ(scope->items.Count(), 2);
    Variable *x = static_cast<Variable *>(scope->items[0]);
    EXPECT_EQ(std::string(x->NameText()), "x");
    ASSERT_EQ(x->locations.Count(), 1);
    EXPECT_EQ(x->locations[0]->location, nullptr);
    EXPECT_EQ(scope->items[1], f->parameters[0]);
    EXPECT_EQ(f->parameters[0]->scope, scope);
    EXPECT_EQ(file->symbols.FindVariableByName("g")->GetAddress().Value(), 512u);
    // The address look-ups see the range the closing brace gave the body.
    EXPECT_EQ(file->symbols.FindFunctionContaining(Address(271)), f);
    EXPECT_EQ(file->symbols.FindFunctionContaining(Address(272)), nullptr);
}

TEST(DeclParserTest, NestedBlocks)
{
    // Hex annotations are read. The outer scope is 0x120 - 0x100 = 0x20 and the inner one 0x110 -
    // 0x108 = 8. The inner block becomes a child scope holding only y.
    auto file = Parse("void f(int a) { /* 0x100 */ int x /* 4 */; { /* 0x108 */ int y /* 8 */; } /* 0x110 */"
                      " } /* 0x120 */");
    Function *f = FindFunction(*file, "f");
    ASSERT_EQ(f->ScopeCount(), 1);
    Scope *outer = f->ScopeAt(0);
    EXPECT_EQ(outer->length, 0x20);
    ASSERT_EQ(outer->children.Count(), 1);
    Scope *inner = outer->children[0];
    EXPECT_EQ(inner->start.Value(), 0x108u);
    EXPECT_EQ(inner->length, 8);
    ASSERT_EQ(inner->items.Count(), 1);
    EXPECT_EQ(std::string(inner->items[0]->NameText()), "y");
}

// --- Malformed text ---

// Texts that end or break off anywhere; none may crash or hang, and the
// declaration after each must still be read where the text lets it.
const char *const kBrokenTexts[] = {
    "",
    "/*",
    "*/",
    "0x",
    "0xFFFFFFFFFFFFFFFFFFFFFFFF",
    "99999999999999999999",
    "int f(int a, char *",
    "int f(",
    "struct",
    "struct s {",
    "struct s { /* size",
    "struct s { /* size 4 id",
    "struct s { /* size 4 id 3 */ int a; /*",
    "enum",
    "enum e { A = ",
    "enum e { A = -",
    "typedef",
    "typedef int (*",
    "typedef int (*cb)(int",
    "int a[",
    "int a[5",
    "#",
    "# pragma",
    "# pragma cconv",
    "unsigned",
    "}}}}}}",
    "{{{{{{",
    ")))((((",
    "int f(int a) {",
    "int f(int a) { /* 1 */ { { {",
    "int f(int a) } } } /* 5 */",
    "/* line file.c 12 , 0x10",
    "int g /* 12",
};

TEST(DeclParserTest, BrokenTextsDoNotHarm)
{
    // Each text is parsed alone and again followed by "\n;\n". Both parses must only return a
    // file.
    for (const char *broken : kBrokenTexts) {
        auto file = Parse(broken);
        EXPECT_NE(file, nullptr) << broken;
        // The same text followed by a fresh declaration after a ";".
        auto later = Parse(std::string(broken) + "\n;\n");
        EXPECT_NE(later, nullptr) << broken;
    }
}

TEST(DeclParserTest, RecoveryAfterBadDeclarations)
{
    // Each bad piece is followed by a global, and finding all seven shows the parser picked up
    // again after every one. The empty entry in "A, B,, C" adds no member, so e keeps 3, and f is
    // still made from its bad list.
    auto file = Parse("}}} ; int g1 /* 1 */;"
                      "struct s { int a; }; int g2 /* 2 */;"   // a member without its annotation
                      "enum e { A, B,, C }; int g3 /* 3 */;"
                      "int f(int a, ... , ) ; int g4 /* 4 */;"
                      "@@@ $$$ ; int g5 /* 5 */;"
                      "/* an ordinary remark */ int g6 /* 6 */; /* */ int g7 /* 7 */;");
    for (const char *name : {"g1", "g2", "g3", "g4", "g5", "g6", "g7"})
        EXPECT_NE(file->symbols.FindVariableByName(name), nullptr) << name;
    EXPECT_EQ(file->symbols.FindType("e")->members.Count(), 3);
    EXPECT_NE(FindFunction(*file, "f"), nullptr);
}

// 5000 nested struct openings must not add more than about one type each (at most 5100), and g
// after them must still be read.
TEST(DeclParserTest, DeepNestingIsBounded)
{
    std::string structs;
    for (int i = 0; i < 5000; ++i)
        structs += "struct s" + std::to_string(i) + " { /* size 4 */ ";
    // Each definition breaks off at the depth bound; the text is read on.
    auto file = Parse(structs + "; }; int g /* 7 */;");
    EXPECT_LE(file->symbols.types.Count(), 5100);
    EXPECT_NE(file->symbols.FindVariableByName("g"), nullptr);

    std::string typedefs;
    for (int i = 0; i < 5000; ++i)
        typedefs += "typedef ";
    // 5000 typedefs in a row only have to return.
    Parse(typedefs + "int x;");

    std::string blocks = "int f(int a) { /* 0 */ ";
    for (int i = 0; i < 20000; ++i)
        blocks += "{ ";
    for (int i = 0; i < 20000; ++i)
        blocks += "} ";
    blocks += "} /* 4 */ int g /* 8 */;";
    auto nested = Parse(blocks);
    Function *f = FindFunction(*nested, "f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ScopeAt(0)->length, 4);
    EXPECT_NE(nested->symbols.FindVariableByName("g"), nullptr);

    // 20000 open parentheses that are never closed only have to return.
    std::string parens = "void f(";
    for (int i = 0; i < 20000; ++i)
        parens += "(";
    Parse(parens);
}

// Names are cut to kTextSize - 1 characters. The variable is found by the cut name, and the long
// function name still makes exactly one function.
TEST(DeclParserTest, LongNamesAreCut)
{
    const std::string longName(3000, 'n');
    auto file = Parse("int " + longName + " /* 64 */; int f" + longName + "(int " + longName + ");");
    const std::string cut(DeclParser::kTextSize - 1, 'n');
    EXPECT_NE(file->symbols.FindVariableByName(cut.c_str()), nullptr);
    EXPECT_EQ(file->symbols.functions.Count(), 1);
}

TEST(DeclParserTest, BinaryGarbage)
{
    std::mt19937 random(17);
    for (int round = 0; round < 200; ++round) {
        std::string text(1 + random() % 2000, '\0');
        for (char &c : text)
            c = static_cast<char>(random() % 255 + 1); // a NUL would only end the text
        Parse(text);
    }
    // Garbage made of the parser's own punctuation and keywords.
    const char *const pieces[] = {"struct ", "union ", "enum ", "typedef ", "int ", "*", "(", ")", "{", "}",
                                  "[", "]", ";", ",", "/*", "*/", "0x10 ", "7 ", "id ", "name ", "#pragma cconv ",
                                  "__stdcall ", "=", ":"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(random() % 400);
        for (int i = 0; i < n; ++i)
            text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
        // Parameter locations are assigned after each parse of piece garbage, so whatever the
        // parser built must also survive that step.
        auto file = Parse(text);
        file->symbols.AssignParameterLocations();
    }
}

} // namespace
