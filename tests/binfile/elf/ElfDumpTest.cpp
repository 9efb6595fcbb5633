// Tests of the "elf-dump" body: its text for the fixtures against committed
// expected files (tests/fixtures/elf/dump/), and its messages.
// Set ZAV_UPDATE_EXPECTED=1 to rewrite the expected files from the output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "binfile/BinaryFile.h"
#include "binfile/ELFFile.h"
#include "binfile/ElfDump.h"
#include "foundation/String.h"
#include "shell/TextView.h"

namespace {

std::string FixturePath(const char *name) { return std::string(ZAV_FIXTURES_DIR) + "/elf/" + name; }

std::unique_ptr<ELFFile> Load(const char *name)
{
    std::unique_ptr<ELFFile> file(new ELFFile(name));
    // The path shown in "File:" is the one given; open the fixture by its
    // full path but show the bare name so the text does not depend on
    // where the tree lies.
    file->path = FixturePath(name).c_str();
    file->Open();
    file->path = name;
    file->CreateSections();
    file->SortSections();
    file->BuildFileMap();
    return file;
}

// A text view that records its page: lines, raw text and log lines.
class RecordingView : public TextView {
public:
    RecordingView() : TextView("html:ELF Dump") {}
    RecordingView &Append(const char *text) override
    {
        text_ += text;
        return *this;
    }
    void Begin() override { text_ += "<begin>\n"; }
    void End() override { text_ += "<end>\n"; }
    void Write(const char *text) override { text_ += text; }
    void WriteLine(const char *text) override
    {
        text_ += text;
        text_ += "\n";
    }
    void Log(const char *text) override
    {
        text_ += "<log>";
        text_ += text;
        text_ += "\n";
    }
    std::string text_;
};

std::string RunDump(BinaryFile *file, const char *arguments, bool *ok = nullptr)
{
    RecordingView view;
    bool result = RunElfDump(arguments, file, &view);
    if (ok)
        *ok = result;
    return view.text_;
}

void ExpectMatchesFile(const std::string &text, const char *expectedName)
{
    std::string path = FixturePath("dump/") + expectedName;
    const char *update = std::getenv("ZAV_UPDATE_EXPECTED");
    if (update && *update == '1') {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), text) << expectedName;
}

// One dump of one fixture and the file holding its expected text.
struct GoldenCase {
    const char *fixture;
    const char *arguments;
    const char *expected;
};

const GoldenCase kGolden[] = {
    {"prog-i686", "-h", "i686-h.txt"},
    {"prog-x86_64", "-h", "x86_64-h.txt"},
    {"prog-mips", "-y", "mips-y.txt"},
    {"prog-i686", "-y", "i686-y.txt"},
    {"prog-i686", "-t", "i686-t.txt"},
    {"prog-i686", "-ty", "i686-ty.txt"},
    {"prog-i686", "-r 30C", "i686-r.txt"},
    {"prog-i686", "-s", "i686-s.txt"},
    {"prog-i686", "-s 250", "i686-s-dynstr.txt"},
    {"prog-sparc64", "-t 0x2B8", "sparc64-t-dynsym.txt"},
    {"prog-sparc64", "-y", "sparc64-y.txt"},
};

TEST(ElfDump, GoldenText)
{
    for (const GoldenCase &c : kGolden) {
        auto file = Load(c.fixture);
        bool ok = false;
        std::string text = RunDump(file.get(), c.arguments, &ok);
        EXPECT_TRUE(ok) << c.fixture << " " << c.arguments;
        ExpectMatchesFile(text, c.expected);
    }
}

TEST(ElfDump, Messages)
{
    auto file = Load("prog-i686");
    bool ok = false;
    EXPECT_EQ("<begin>\n@elf-dump -h@Section Headers@\n<end>\n", RunDump(file.get(), "", &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ("<begin>\n@elf-dump -h@Section Headers@\n<log>Unknown option\n<end>\n", RunDump(file.get(), "-q", &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ("<begin>\n@elf-dump -h@Section Headers@\nNot a section offset.\n<end>\n", RunDump(file.get(), "-t 123", &ok));
    EXPECT_TRUE(ok);
    // .dynstr (0x250) links to section 0.
    EXPECT_EQ("<begin>\n@elf-dump -h@Section Headers@\nLinked section is out of bounds.\n<end>\n",
              RunDump(file.get(), "-t 250"));
    EXPECT_EQ("<begin>\n@elf-dump -h@Section Headers@\n<end>\n", RunDump(file.get(), "-ys"));
    EXPECT_EQ("<begin>\n@elf-dump -h@Section Headers@\n<end>\n", RunDump(file.get(), "-yx"));

    EXPECT_EQ("<begin>\nNo active binary file.\nOpen a binary file before using this command.\n<end>\n",
              RunDump(nullptr, "-h", &ok));
    EXPECT_FALSE(ok);

    BinaryFile raw(FixturePath("prog.c").c_str());
    raw.formatName = "mac";
    EXPECT_EQ("<begin>\nThis command only applies to ELF binary files.\n"
              "The currently active file is a mac file.\n<end>\n",
              RunDump(&raw, "-h", &ok));
    EXPECT_FALSE(ok);

    // The static program has no dynamic string table; the stripped-down
    // SPARC program has ".symtab" and ".strtab".
    auto sparc = Load("static-sparc");
    EXPECT_EQ("<begin>\n@elf-dump -h@Section Headers@\nNo string table.\n<end>\n", RunDump(sparc.get(), "-r"));
    EXPECT_EQ("<begin>\n@elf-dump -h@Section Headers@\n<begin>\n<end>\n<end>\n", RunDump(sparc.get(), "-y"));
}

TEST(ElfDump, PlainStreamGetsTheText)
{
    auto file = Load("prog-i686");
    String out;
    EXPECT_TRUE(RunElfDump("-q", file.get(), &out) == false);
    EXPECT_STREQ("@elf-dump -h@Section Headers@\nUnknown option\n", out.Text());
}

} // namespace

#include "shell/HtmlView.h"

namespace {

// An HTML view that keeps the HTML it is given.
class KeepingHtmlView : public HtmlView {
public:
    KeepingHtmlView() : HtmlView("html:ELF Dump") {}
    KeepingHtmlView &Append(const char *text) override
    {
        html += text;
        return *this;
    }
    std::string html;
};

TEST(ElfDump, NamesFromTheFileCannotMakeMarkup)
{
    // The i686 program with its ".text" section renamed "<b>@x" and its
    // "main" symbol renamed "<i>@y".
    std::ifstream in(FixturePath("prog-i686"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t names = bytes.find(".text", 0x1519);
    ASSERT_NE(std::string::npos, names);
    bytes.replace(names, 5, "<b>@x");
    size_t main = bytes.find(std::string("\0main\0", 6), 0x12E4);
    ASSERT_NE(std::string::npos, main);
    bytes.replace(main + 1, 4, "<i>@");
    std::string path = std::string(::testing::TempDir()) + "zav-elf-names";
    std::ofstream(path, std::ios::binary) << bytes;

    ELFFile file(path.c_str());
    file.Open();
    file.CreateSections();
    file.BuildFileMap();
    KeepingHtmlView view;
    EXPECT_TRUE(RunElfDump("-h", &file, &view));
    EXPECT_NE(std::string::npos, view.html.find("Name (&lt;b&gt;@x)")) << view.html.substr(0, 2000);
    EXPECT_EQ(std::string::npos, view.html.find("<b>"));
    view.html.clear();
    EXPECT_TRUE(RunElfDump("-t", &file, &view));
    EXPECT_NE(std::string::npos, view.html.find("&lt;b&gt;@x.&lt;i&gt;@"));
    EXPECT_EQ(std::string::npos, view.html.find("<i>"));
    std::remove(path.c_str());
}

} // namespace
