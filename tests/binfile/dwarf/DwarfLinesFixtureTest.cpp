// Line-number programs of real compilers: the line records the reader
// enters for prog.c and util.c in the DWARF-2 fixtures of four processors
// must be the rows `readelf --debug-dump=decodedline` decodes (recorded in
// NAME.lines by regenerate.sh), in address order; and DW_AT_decl_file of
// functions finds the unit's file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "DwarfSymbolsTestSupport.h"
#include "binfile/Module.h"

using namespace dwarftest;

namespace {

const std::string kDir = std::string(ZAV_FIXTURES_DIR) + "/dwarf/";

struct LineRow {
    std::string file;
    int32_t line;
    uint64_t address;
    bool operator==(const LineRow &o) const { return file == o.file && line == o.line && address == o.address; }
};

void PrintTo(const LineRow &r, std::ostream *os)
{
    *os << r.file << ":" << r.line << "@0x" << std::hex << r.address;
}

// The recorded rows, per file in the order the reader adds them (address,
// then line; rows that differ only in their column look alike here).
std::vector<LineRow> Expected(const std::string &name, const std::string &file)
{
    std::ifstream in(kDir + name + ".lines");
    std::vector<LineRow> rows;
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        LineRow r;
        std::string address;
        fields >> r.file >> r.line >> address;
        r.address = std::stoull(address, nullptr, 16);
        if (r.file == file)
            rows.push_back(r);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const LineRow &a, const LineRow &b) {
        return a.address != b.address ? a.address < b.address : a.line < b.line;
    });
    return rows;
}

std::vector<LineRow> Entered(const SourceFile *f)
{
    std::vector<LineRow> rows;
    for (LineInfo *info : f->lines.all)
        rows.push_back(LineRow{info->file ? info->file->path.Text() : "?", info->line, info->address.Value()});
    return rows;
}

class LinesFixture : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        loaded = LoadWith(kDir + GetParam() + ".elf", &cpu);
        ASSERT_FALSE(loaded->run.threw);
    }
    StandInCpu cpu{4, 4};
    std::unique_ptr<Loaded> loaded;
};

TEST_P(LinesFixture, RowsAgreeWithReadelf)
{
    SymbolTable &t = loaded->Symbols();
    ASSERT_EQ(t.modules.Count(), 2);
    const char *names[] = {"prog.c", "util.c"};
    for (int m = 0; m < 2; m++) {
        SCOPED_TRACE(names[m]);
        ASSERT_EQ(t.modules[m]->files.Count(), 1);
        const SourceFile *f = t.modules[m]->files[0];
        std::vector<LineRow> expected = Expected(GetParam(), names[m]);
        ASSERT_GT(expected.size(), 4u);
        EXPECT_EQ(Entered(f), expected);
        // The unit's end sorted the table: the address view is ordered and
        // each record spans up to the next one.
        ASSERT_EQ(f->lines.byAddress.Count(), (int)expected.size());
        GrowableArray<LineInfo *> found;
        EXPECT_TRUE(f->lines.FindByAddress(Address(expected[0].address), found));
    }
}

TEST_P(LinesFixture, FunctionsKnowTheirSourceFileAndLine)
{
    SymbolTable &t = loaded->Symbols();
    Function *walk = FindFunction(t, "walk");
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(walk->sourceFile, nullptr);
    EXPECT_STREQ(walk->sourceFile->path.Text(), "prog.c");
    EXPECT_EQ(walk->sourceFile, t.modules[0]->files[0]);
    EXPECT_EQ(walk->declLine, 31u);
}

INSTANTIATE_TEST_SUITE_P(Compilers, LinesFixture,
                         ::testing::Values("x86_64-d2", "i686-d2", "mips-d2", "arm-d2", "ppc-d2"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace
