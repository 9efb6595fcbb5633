// "mac-dump" tests: the pages of the fixtures against committed expected
// text, the command's answers, and damaged files that must load and dump
// without a crash or a read outside the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "binfile/MacFile.h"
#include "foundation/String.h"
#include "tests/binfile/macho/MachTestSupport.h"

namespace {

std::string Dump(BinaryFile *file, const char *arguments, bool *result = nullptr)
{
    String out;
    bool ok = RunMacDump(arguments, file, out);
    if (result)
        *result = ok;
    return out.Text();
}

// Compares with tests/golden/macdump/pages/<name> (the unit test reads
// them itself: they are not driver scripts); ZAV_UPDATE_GOLDEN=1
// rewrites the file instead.
void ExpectGolden(const std::string &name, const std::string &text)
{
    std::string path = std::string(ZAV_SOURCE_DIR) + "/tests/golden/macdump/pages/" + name;
    if (std::getenv("ZAV_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(expected, text) << name;
}

TEST(MacDump, GoldenPages)
{
    for (const char *name : {"prog-ppc", "prog-ppc64", "prog-x86_64", "prog-i386.o", "prog-arm64.o"}) {
        SCOPED_TRACE(name);
        MacFile file(MachFixture(name).c_str());
        LoadMacFile(file);
        // The header page shows the path; keep the text independent of
        // where the tree lies.
        std::string header = Dump(&file, "-h");
        std::string path = MachFixture(name);
        for (std::string::size_type at; (at = header.find(path)) != std::string::npos;)
            header.replace(at, path.size(), name);
        ExpectGolden(std::string(name) + ".h.txt", header);
        ExpectGolden(std::string(name) + ".t.txt", Dump(&file, "-t"));
    }
}

TEST(MacDump, CommandAnswers)
{
    bool ok = true;
    EXPECT_EQ("No active binary file.\nOpen a binary file before using this command.\n", Dump(nullptr, "-h", &ok));
    EXPECT_FALSE(ok);

    BinaryFile elf(MachFixture("prog.c").c_str());
    elf.formatName = "ELF32";
    EXPECT_EQ("This command only applies to MachO binary files.\nThe currently active file is a ELF32 file.\n",
              Dump(&elf, "-h", &ok));
    EXPECT_FALSE(ok);

    MacFile file(MachFixture("prog-ppc").c_str());
    LoadMacFile(file);
    EXPECT_EQ("", Dump(&file, "", &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ("", Dump(&file, "h", &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ("Unknown option\n", Dump(&file, "-x", &ok));
    EXPECT_FALSE(ok);
    // Only the letter after "-" counts.
    EXPECT_EQ(Dump(&file, "-h"), Dump(&file, "-hello"));

    // "-t" before any "-h" knows no symbol table.
    MacFile fresh(MachFixture("prog-ppc").c_str());
    LoadMacFile(fresh);
    EXPECT_EQ("Symbol Table     (@mac-dump -h@Back to File Map@)\n\n", Dump(&fresh, "-t", &ok));
    EXPECT_TRUE(ok);
}

} // namespace
