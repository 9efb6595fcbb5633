// Tests of type declaration files: module sections and their order, the
// symbol-table dump, line annotations, line ends, the fixture file, the
// shipped prototype files and the workspace loader.
#include "binfile/DeclParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "binfile/LineTable.h"
#include "binfile/Module.h"
#include "binfile/SymbolTable.h"
#include "shell/Workspace.h"
#include "tests/binfile/decl/DeclTestSupport.h"

using namespace decltest;

namespace {

// Written in binary mode, so "\r\n" reaches the parser exactly as given. A reused name overwrites
// the earlier file, so each parse sees only the latest text.
std::string WriteTemp(const std::string &name, const std::string &text)
{
    const std::string path = ::testing::TempDir() + "decl-" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Parses the file at `path` into a new file object named by the path.
std::unique_ptr<BinaryFile> ParseFile(const std::string &path, bool withProcessor = true)
{
    // The path also becomes the file object's name, and a text without module headers names its
    // only module by it.
    auto file = std::make_unique<BinaryFile>(path.c_str());
    file->processor = withProcessor ? GetX86Processor() : nullptr;
    FILE *f = std::fopen(path.c_str(), "rb");
    // A failed open is reported but the empty file object is still returned, so callers never get
    // null.
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        ParseDeclFile(f, *file);
        std::fclose(f);
    }
    return file;
}

std::unique_ptr<BinaryFile> ParseFileText(const std::string &name, const std::string &text, bool withProcessor = true)
{
    return ParseFile(WriteTemp(name, text), withProcessor);
}

// Skips null module entries and returns the first module whose name matches, or null.
Module *FindModule(const BinaryFile &file, const char *name)
{
    for (Module *m : file.symbols.modules)
        if (m && m->name == name)
            return m;
    return nullptr;
}

TEST(DeclFileTest, FixtureSectionsDumpAndLines)
{
    auto file = ParseFile(std::string(ZAV_FIXTURES_DIR) + "/decl/sample.h");
    SymbolTable &t = file->symbols;

    // Two module sections; the indented header opened none.
    EXPECT_EQ(t.modules.Count(), 2);
    ASSERT_NE(FindModule(*file, "user32"), nullptr);
    ASSERT_NE(FindModule(*file, "msvcrt"), nullptr);

    // Declarations before a section's first typedef, before the first
    // header and after the dump are not read.
    EXPECT_EQ(FindFunction(*file, "ignored_before_any_header"), nullptr);
    EXPECT_EQ(FindFunction(*file, "skipped_before_typedef"), nullptr);
    EXPECT_EQ(t.FindType("after_dump_t"), nullptr);

    // The last section is parsed first: index 1; the first gets index 2.
    Type *tm = t.FindTypeById(0x10007);
    Type *rect = t.FindTypeById(0x20007);
    ASSERT_NE(tm, nullptr);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(std::string(tm->name.Text()), "tm");
    EXPECT_EQ(rect->size, 16);
    EXPECT_EQ(rect->members.Count(), 4);

    Function *box = FindFunction(*file, "MessageBoxA");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Prototype(box), "int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)");
    EXPECT_EQ(ConventionName(box), "__stdcall");
    // The module's first source file becomes the function's source file.
    EXPECT_EQ(box->sourceFile, FindModule(*file, "user32")->files[0]);
    EXPECT_EQ(Prototype(FindFunction(*file, "GetClientRect")), "int GetClientRect(HWND hWnd, struct rect* lpRect)");
    EXPECT_EQ(Prototype(FindFunction(*file, "strlen")), "size_t strlen(char* s)");
    EXPECT_EQ(ConventionName(FindFunction(*file, "strlen")), "_cdecl");
    EXPECT_EQ(t.FindVariableByName("counter")->GetAddress().Value(), 0x403000u);

    // The dump: one function with a byte count, one without; other lines nothing.
    int boxes = 0;
    Function *dumpedMain = nullptr;
    // The dump adds its own function objects beside the declared ones. Only the dumped MessageBoxA
    // carries 16 pop bytes, and the test counts exactly one such entry.
    for (Function *f : t.functions) {
        if (std::string(f->NameText()) == "MessageBoxA" && f->calleePopBytes == 16u) {
            ++boxes;
            EXPECT_EQ(ConventionName(f), "__stdcall");
        }
        if (std::string(f->NameText()) == "main")
            dumpedMain = f;
        EXPECT_NE(std::string(f->NameText()), "data_item");
        EXPECT_NE(std::string(f->NameText()), ".text");
    }
    EXPECT_EQ(boxes, 1);
    ASSERT_NE(dumpedMain, nullptr);
    // A dumped entry without a byte count holds 0xFFFFFFFF rather than 0.
    EXPECT_EQ(dumpedMain->calleePopBytes, 0xFFFFFFFFu);
    EXPECT_EQ(ConventionName(dumpedMain), ""); // the dump is read before any pragma

    // Line annotations of the known source file only, sorted.
    SourceFile *source = FindModule(*file, "msvcrt")->files[0];
    // Both annotations are kept in the line list and in the by-address index. The index orders
    // them by address.
    ASSERT_EQ(source->lines.Count(), 2);
    ASSERT_EQ(source->lines.byAddress.Count(), 2);
    EXPECT_EQ(source->lines.byAddress[0]->line, 12);
    EXPECT_EQ(source->lines.byAddress[1]->address.Value(), 0x401008u);
    EXPECT_EQ(source->lines.byAddress[0]->span, 8u);

    Function *helper = FindFunction(*file, "helper");
    ASSERT_NE(helper, nullptr);
    // The annotated body of helper gives it one scope of 0x20 bytes.
    ASSERT_EQ(helper->ScopeCount(), 1);
    EXPECT_EQ(helper->ScopeAt(0)->length, 0x20);
}

// The rule that declarations before the first typedef are dropped also holds without headers. So
// "before" is missing while "after", which uses T, is read.
TEST(DeclFileTest, FileWithoutHeadersIsOneSectionNamedByThePath)
{
    const std::string path = WriteTemp("plain.zdt", "int before(int a);\ntypedef int T;\nT after(T a);\n");
    auto file = ParseFile(path);
    ASSERT_EQ(file->symbols.modules.Count(), 1);
    EXPECT_EQ(std::string(file->symbols.modules[0]->name.Text()), path);
    EXPECT_EQ(FindFunction(*file, "before"), nullptr);
    EXPECT_EQ(Prototype(FindFunction(*file, "after")), "T after(T a)");
    // Id 0 is one of the builtin types, which exist even in a file with no headers.
    EXPECT_NE(file->symbols.FindTypeById(0), nullptr); // builtins are there
}

// A block comment of any text between declarations is passed over whole:
// words that would begin a line annotation, a call-like "(gcc, clang).",
// declarations and braces inside it declare nothing, and what follows it
// is read.
TEST(DeclFileTest, BlockCommentsOfAnyTextArePassedOver)
{
    // Each comment text is placed twice, before "after" and before "last". Passing over one
    // comment must therefore not use up the declaration that follows it.
    const char *comments[] = {
        "/* Written for both compilers (gcc, clang). */",
        "/* Prototypes of the common C library functions, for the ELF targets (gcc, clang).\n   More text. */",
        "/* a b 1 c 2 trailing words (x, y) int inside(int q); */",
        "/* struct s { int a; }; { } */",
        "/* */",
        "/*x*/",
    };
    for (const char *comment : comments) {
        SCOPED_TRACE(comment);
        auto file = ParseFileText("comment.zdt", std::string("typedef int T;\n") + comment + "\nT after(T a);\n" +
                                                     comment + "\nT last(T b);\n");
        EXPECT_EQ(Prototype(FindFunction(*file, "after")), "T after(T a)");
        EXPECT_EQ(Prototype(FindFunction(*file, "last")), "T last(T b)");
        EXPECT_EQ(FindFunction(*file, "inside"), nullptr);
        EXPECT_EQ(FindFunction(*file, "gcc"), nullptr);
        EXPECT_EQ(FindFunction(*file, "clang"), nullptr);
    }
}

TEST(DeclFileTest, CrLfReadsLikeLf)
{
    // The dump line "_Foo@8" gives function Foo with 8 pop bytes: the leading '_' is dropped and
    // the number after '@' is read. The blank line then ends the dump so that section B is read.
    const std::string lf = "A:\ntypedef int T;\nstruct s { /* size 4 id 7 */ int a; /* size 32, offset 0 */ };\n"
                           "SYMBOL TABLE:\nfirst line of the dump, skipped\nx (ty  20) _Foo@8\n\n"
                           "B:\ntypedef int U;\nU g(U x);\n";
    std::string crlf;
    // Every '\n' becomes "\r\n", and both texts must give the same modules, types and functions.
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string &text : {lf, crlf}) {
        auto file = ParseFileText("crlf.zdt", text);
        EXPECT_EQ(file->symbols.modules.Count(), 2);
        EXPECT_NE(file->symbols.FindTypeById(0x20007), nullptr); // A parsed second
        Function *foo = FindFunction(*file, "Foo");
        ASSERT_NE(foo, nullptr);
        EXPECT_EQ(foo->calleePopBytes, 8u);
        EXPECT_EQ(Prototype(FindFunction(*file, "g")), "U g(U x)");
    }
}

TEST(DeclFileTest, DumpLinesWithoutProcessorOrWithOddNames)
{
    // A dump line with a 600-character name.
    const std::string longLine = "x (ty  20) _" + std::string(600, 'L') + "\n";
    auto file = ParseFileText("dump.zdt",
                              "SYMBOL TABLE:\nheader line of the dump\n"
                              "a (ty  20) @Fast@12\n"
                              "b (ty  20) NoPrefix\n"
                              "c (ty  20) _Bad@\n"
                              "(ty  20)\n" +
                                  longLine + "\n",
                              false);
    // "@Fast@12": the leading '@' is dropped like '_', and 12 becomes the pop-byte count.
    Function *fast = FindFunction(*file, "Fast");
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->calleePopBytes, 12u);
    EXPECT_EQ(fast->convention, nullptr); // no processor, no "__stdcall"
    EXPECT_NE(FindFunction(*file, "NoPrefix"), nullptr);
    // "_Bad@" with nothing after the '@' keeps the name Bad and a pop count of 0.
    ASSERT_NE(FindFunction(*file, "Bad"), nullptr);
    EXPECT_EQ(FindFunction(*file, "Bad")->calleePopBytes, 0u);
    EXPECT_EQ(file->symbols.functions.Count(), 4); // the over-long line made nothing
}

TEST(DeclFileTest, ShortTextsNeverReadPastTheEnd)
{
    // Texts that stop in a header, in the dump's first line, in a typedef or inside an annotation
    // comment, plus headers made only of '\r'. The only check is that parsing returns.
    const char *const texts[] = {
        "SYMBOL TABLE:",   "SYMBOL TABLE:\n", "SYMBOL TABLE:\nab", "SYMBOL TABLE:\n\n", ":", ":\n", "A:",
        "A:\n",           " x:",             "A:\nB:\nC:\n",      "A:\ntypedef",     "\r\r\r:\r",
        "A:\ntypedef int T; /* line A 1 2",
    };
    for (const char *text : texts) {
        auto file = ParseFileText("short.zdt", text);
        EXPECT_NE(file, nullptr) << text;
    }
}

TEST(DeclFileTest, GarbageFiles)
{
    // The fixed seed makes every round repeatable. Each of ':', '\n' and '\r' is given 1 chance in
    // 16 per character so that header and line-end paths are hit often. Every third round starts
    // in the dump.
    std::mt19937 random(120);
    for (int round = 0; round < 60; ++round) {
        std::string text(1 + random() % 4000, '\0');
        for (char &c : text) {
            const unsigned r = random() % 16;
            c = r == 0 ? ':' : r == 1 ? '\n' : r == 2 ? '\r' : static_cast<char>(random() % 256);
        }
        if (round % 3 == 0)
            text = "SYMBOL TABLE:\n" + text;
        ParseFileText("garbage.zdt", text);
    }
}

// --- The shipped prototype files and the workspace loader ---

struct ShippedCase {
    // One expected result from a shipped prototype file: the function to look up, its printed
    // prototype and its convention name.
    const char *file;
    const char *function;
    const char *prototype;
    const char *convention;
};

// Each file sets its own default convention. win32.h still declares strlen as _cdecl, so one file
// can mix conventions.
const ShippedCase kShippedCases[] = {
    {"libc.h", "printf", "int printf(char* format)", "_cdecl"},
    {"libc.h", "strlen", "size_t strlen(char* s)", "_cdecl"},
    {"libc.h", "puts", "int puts(char* s)", "_cdecl"},
    {"libc.h", "memcpy", "void* memcpy(void* dest, void* src, size_t n)", "_cdecl"},
    {"libc.h", "fopen", "FILE* fopen(char* path, char* mode)", "_cdecl"},
    // gcc's strcpy and strlen of one string; the stack protector's exit
    // takes nothing (a call of it gets no argument from the registers
    // left set).
    {"libc.h", "stpcpy", "char* stpcpy(char* dest, char* src)", "_cdecl"},
    {"libc.h", "__stack_chk_fail", "void __stack_chk_fail()", "_cdecl"},
    {"win32.h", "GetTickCount", "DWORD GetTickCount()", "__stdcall"},
    {"win32.h", "ExitProcess", "void ExitProcess(UINT uExitCode)", "__stdcall"},
    {"win32.h", "MessageBoxA", "int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)",
     "__stdcall"},
    {"win32.h", "strlen", "size_t strlen(char* s)", "_cdecl"},
};

TEST(DeclFileTest, ShippedFilesLoadThroughTheWorkspace)
{
    for (const ShippedCase &c : kShippedCases) {
        const std::string path = std::string(ZAV_SOURCE_DIR) + "/support/Prototypes/" + c.file;
        // LoadDeclFile hands back a file object that the test owns and deletes.
        std::unique_ptr<BinaryFile> file(gWorkspace.LoadDeclFile(path.c_str(), GetX86Processor()));
        ASSERT_NE(file, nullptr) << path;
        Function *f = FindFunction(*file, c.function);
        EXPECT_EQ(Prototype(f), c.prototype) << c.file;
        EXPECT_EQ(ConventionName(f), c.convention) << c.function;
    }
    // Parameter locations are assigned: __stdcall pops its 16 bytes.
    const std::string path = std::string(ZAV_SOURCE_DIR) + "/support/Prototypes/win32.h";
    std::unique_ptr<BinaryFile> win32(gWorkspace.LoadDeclFile(path.c_str(), GetX86Processor()));
    // Four 4-byte parameters give 16. Unlike ParseDeclFile alone, the loader assigns the parameter
    // locations itself, with no AssignParameterLocations call.
    EXPECT_EQ(FindFunction(*win32, "MessageBoxA")->calleePopBytes, 16u);
    Type *rect = win32->symbols.FindType("RECT");
    ASSERT_NE(rect, nullptr);
    // RECT is a typedef; ResolveAlias follows it to the 16-byte struct.
    EXPECT_EQ(Type::ResolveAlias(rect)->size, 16);
}

TEST(DeclFileTest, MissingFileIsNotFound)
{
    EXPECT_EQ(gWorkspace.LoadDeclFile("/nonexistent/dir/none.zdt", GetX86Processor()), nullptr);
    // A null path with a null processor also gives null instead of failing.
    EXPECT_EQ(gWorkspace.LoadDeclFile(nullptr, nullptr), nullptr);
}

} // namespace
