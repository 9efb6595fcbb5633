// The dump log written while the dump switch is set: its text on a real
// compiler's file (a golden log), its shape per pass, a fresh log per file,
// no log while the switch is clear, and a symbolic link planted at its
// path that is not followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "DwarfSymbolsTestSupport.h"
#include "binfile/dwarf/DwarfLog.h"

using namespace dwarftest;

namespace {

const std::string kDir = std::string(ZAV_FIXTURES_DIR) + "/dwarf/";

std::string ReadText(const std::string &path)
{
    std::vector<uint8_t> b = ReadFile(path);
    return std::string(b.begin(), b.end());
}

int Count(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

class DwarfDumpLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        logPath = ::testing::TempDir() + "dwarf-d2.out";
        unlink(logPath.c_str());
        // "-a" is never cleared by the reader: a usage test may have left it set.
        DwarfAbbrevDumpSwitch = false;
        DwarfLogSetPath(logPath.c_str());
    }
    void TearDown() override
    {
        DwarfDumpSwitch = false;
        DwarfLogSetPath(nullptr);
    }
    // Loads the file as the ELF reader does with "dumpD2" set (a new
    // ELFFile clears the switch, so it is set after the file is made).
    std::string Dump(const std::string &path)
    {
        ELFFile file(path.c_str());
        file.processor = &cpu;
        DwarfCurrentFile = &file;
        DwarfDumpSwitch = true;
        RunResult run = RunPath(path);
        DwarfDumpSwitch = false;
        DwarfCurrentFile = nullptr;
        EXPECT_FALSE(run.threw);
        return ReadText(logPath);
    }
    std::string logPath;
    StandInCpu cpu{7, 8};
};

TEST_F(DwarfDumpLog, GoldenLogOfOneFixture)
{
    std::string text = Dump(kDir + "x86_64-d2.elf");
    std::string golden = ReadText(kDir + "x86_64-d2.d2out");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(text, golden);
}

TEST_F(DwarfDumpLog, ShapeOfEachPass)
{
    std::string text = Dump(kDir + "i686-d2.elf");
    // Two units, each with its header lines and a line table read twice
    // (header when opened, header and program when closed).
    EXPECT_EQ(Count(text, "Compilation unit info length: "), 2);
    EXPECT_EQ(Count(text, "\tAddress size of target: 4\n"), 2);
    EXPECT_EQ(Count(text, "Module line table length: "), 4);
    EXPECT_EQ(Count(text, "======== Start of statement program"), 2);
    EXPECT_EQ(Count(text, "\t[001] \"prog.c\"\n"), 2);
    // One row line per row readelf decodes, plus the two end-of-sequence lines.
    EXPECT_EQ(Count(text, ", File 1\n"), 43 + 2);
    EXPECT_EQ(Count(text, "TAG_compile_unit (Lev.  0, Abbr:    1 offs: "), 2);
    EXPECT_GE(Count(text, "TAG_subprogram (Lev.  1,"), 4);
    EXPECT_EQ(Count(text, "\tAT_name \"walk\"\n"), 1);
    EXPECT_EQ(Count(text, "\tAT_language C89 (1)\n") + Count(text, "\tAT_language C99 (12)\n"), 2);
    EXPECT_GE(Count(text, "\tAT_decl_file 1 (\"prog.c\")\n"), 1);
    EXPECT_GE(Count(text, "\tAT_encoding ATE_signed (5)\n"), 1);
    EXPECT_GE(Count(text, "\tAT_location OP_addr 0x"), 1);
    EXPECT_GE(Count(text, "\tAT_frame_base  OP_breg r4+4\n") + Count(text, "\tAT_frame_base  FORM_data4 0x"), 1);
    EXPECT_GE(Count(text, ": (Null Entry) (0000"), 2);
    EXPECT_EQ(Count(text, ".debug_aranges: Section range information"), 1);
    EXPECT_EQ(Count(text, "Size of address\n"), 2);
    EXPECT_EQ(Count(text, " .. "), 4);
    EXPECT_EQ(Count(text, ".debug_frame: Call Frame Information length"), 1);
    EXPECT_GE(Count(text, ": CIE of "), 1);
    EXPECT_GE(Count(text, ": FDE of "), 4);
    EXPECT_EQ(Count(text, "======== End of Call Frame Information"), 1);
    EXPECT_EQ(Count(text, "======== End of debug table program"), 1);
}

TEST_F(DwarfDumpLog, NoLogWhileTheSwitchIsClear)
{
    auto l = LoadWith(kDir + "x86_64-d2.elf", &cpu);
    struct stat st;
    EXPECT_NE(stat(logPath.c_str(), &st), 0);
}

TEST_F(DwarfDumpLog, EachFileStartsAFreshLog)
{
    std::string first = Dump(kDir + "x86_64-d2.elf");
    std::string second = Dump(kDir + "mips-d2.elf");
    EXPECT_NE(first, second);
    EXPECT_EQ(Count(second, "Compilation unit info length: "), 2);
    EXPECT_EQ(Count(second, "\tAddress size of target: 8\n"), 0);
}

TEST_F(DwarfDumpLog, PlantedLinkIsNotFollowed)
{
    std::string target = ::testing::TempDir() + "dwarf-d2-victim";
    {
        FILE *f = fopen(target.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("keep", f);
        fclose(f);
    }
    ASSERT_EQ(symlink(target.c_str(), logPath.c_str()), 0);
    Dump(kDir + "x86_64-d2.elf");
    EXPECT_EQ(ReadText(target), "keep");
    unlink(logPath.c_str());
    unlink(target.c_str());
}

} // namespace
