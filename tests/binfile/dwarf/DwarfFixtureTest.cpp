// The DWARF reader over programs built by real compilers: every entry of
// the DWARF-2 fixtures is met at the offset, depth and tag readelf lists;
// DWARF 5, no debug information, and damaged copies load without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "DwarfTestSupport.h"
#include "binfile/dwarf/DwarfConstants.h"

using namespace dwarftest;

namespace {

const std::string kDir = std::string(ZAV_FIXTURES_DIR) + "/dwarf/";

uint32_t TagByName(const std::string &name)
{
    static const std::map<std::string, uint32_t> tags = {
        {"0", 0},
        {"DW_TAG_array_type", DW_TAG_array_type},
        {"DW_TAG_base_type", DW_TAG_base_type},
        {"DW_TAG_compile_unit", DW_TAG_compile_unit},
        {"DW_TAG_const_type", DW_TAG_const_type},
        {"DW_TAG_enumeration_type", DW_TAG_enumeration_type},
        {"DW_TAG_enumerator", DW_TAG_enumerator},
        {"DW_TAG_formal_parameter", DW_TAG_formal_parameter},
        {"DW_TAG_lexical_block", DW_TAG_lexical_block},
        {"DW_TAG_member", DW_TAG_member},
        {"DW_TAG_pointer_type", DW_TAG_pointer_type},
        {"DW_TAG_structure_type", DW_TAG_structure_type},
        {"DW_TAG_subprogram", DW_TAG_subprogram},
        {"DW_TAG_subrange_type", DW_TAG_subrange_type},
        {"DW_TAG_typedef", DW_TAG_typedef},
        {"DW_TAG_union_type", DW_TAG_union_type},
        {"DW_TAG_variable", DW_TAG_variable},
        {"DW_TAG_volatile_type", DW_TAG_volatile_type},
        {"DW_TAG_inlined_subroutine", DW_TAG_inlined_subroutine},
        {"DW_TAG_unspecified_parameters", DW_TAG_unspecified_parameters},
    };
    auto it = tags.find(name);
    return it == tags.end() ? 0xFFFFFFFF : it->second;
}

// The entries readelf listed for a fixture ("level offset tag" per line).
std::vector<SeenEntry> Expected(const std::string &name)
{
    std::vector<SeenEntry> list;
    std::ifstream in(kDir + name + ".dies");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        SeenEntry e{};
        std::string offset, tag;
        words >> e.depth >> offset >> tag;
        e.offset = std::stoull(offset, nullptr, 16);
        e.tag = TagByName(tag);
        EXPECT_NE(e.tag, 0xFFFFFFFFu) << "tag unknown to the test: " << tag;
        list.push_back(e);
    }
    return list;
}

class Dwarf2Fixture : public ::testing::TestWithParam<const char *> {};

TEST_P(Dwarf2Fixture, EveryEntryAsReadelfListsIt)
{
    std::string name = GetParam();
    std::vector<SeenEntry> expected = Expected(name);
    ASSERT_GT(expected.size(), 50u);
    RunResult r = RunPath(kDir + name + ".elf");
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.threw);
    EXPECT_EQ(r.out.find("Internal error"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    // The section table is printed: summary, string table, heading, sections.
    EXPECT_NE(r.out.find(" Offset:  [ix]  Address    Size    Offset  Name\n"), std::string::npos);
    EXPECT_NE(r.out.find(" .debug_info\n"), std::string::npos);
    ASSERT_EQ(Seen().size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(Seen()[i], expected[i]) << "entry " << i << " at 0x" << std::hex << expected[i].offset
                                          << ": depth " << Seen()[i].depth << " tag 0x" << Seen()[i].tag;
    // A few attribute values of the first unit.
    const SeenEntry &unit = Seen()[0];
    EXPECT_TRUE(unit.attrs.hasName);
    EXPECT_EQ(unit.attrs.name, "prog.c");
    EXPECT_TRUE(unit.attrs.hasLanguage);
    EXPECT_TRUE(unit.attrs.hasStmtList);
    bool sawWalk = false;
    for (const SeenEntry &e : Seen())
        if (e.tag == DW_TAG_subprogram && e.attrs.hasName && e.attrs.name == "walk") {
            sawWalk = true;
            EXPECT_TRUE(e.attrs.hasLowPc && e.attrs.hasHighPc);
            EXPECT_GT(e.attrs.highPc, e.attrs.lowPc);
            EXPECT_TRUE(e.attrs.hasSibling);
            EXPECT_TRUE(e.attrs.hasFrameBase);
        }
    EXPECT_TRUE(sawWalk);
}

INSTANTIATE_TEST_SUITE_P(Compilers, Dwarf2Fixture,
                         ::testing::Values("x86_64-d2", "i686-d2", "mips-d2", "arm-d2", "ppc-d2"));

// Both units of the DWARF 5 program are left out, and standard error says
// so once for the file.
TEST(DwarfFixtures, Dwarf5UnitsAreLeftOutAndSaidOnce)
{
    const std::string path = kDir + "x86_64-d5.elf";
    RunResult r = RunPath(path);
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.threw);
    EXPECT_EQ(r.out.find("Internal error"), std::string::npos);
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(r.err, path + ": DWARF version 5 units not read\n");
}

TEST(DwarfFixtures, NoDebugInformation)
{
    std::string path = kDir + "x86_64-nodebug.elf";
    RunResult r = RunPath(path);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, path + ": no .debug_info section\n");
    EXPECT_EQ(r.out.rfind(path + ": ", 0), 0u);
    EXPECT_NE(r.out.find(": section string table at 0x"), std::string::npos);
}

// Damaged copies of a fixture: each loads (possibly stopped by the internal
// error) without a crash, a hang or a sanitizer report.
TEST(DwarfFixtures, DamagedCopiesLoadWithoutHarm)
{
    const std::string source = kDir + "mips-d2.elf";
    RunResult first = RunPath(source);
    ASSERT_FALSE(first.threw);
    std::vector<uint8_t> good = ReadFile(source);
    uint64_t infoAt = 0, infoSize = 0, abbrevAt = 0, abbrevSize = 0;
    for (size_t i = 0; i < DwarfSectionList.size(); i++) {
        if (DwarfSectionNames[i] == ".debug_info")
            infoAt = DwarfSectionList[i].sh_offset, infoSize = DwarfSectionList[i].sh_size;
        if (DwarfSectionNames[i] == ".debug_abbrev")
            abbrevAt = DwarfSectionList[i].sh_offset, abbrevSize = DwarfSectionList[i].sh_size;
    }
    ASSERT_TRUE(infoSize && abbrevSize);

    // Cut in the middle of .debug_info.
    std::vector<uint8_t> cut(good.begin(), good.begin() + infoAt + infoSize / 2);
    RunResult r = RunPath(WriteTemp("cut.elf", cut));
    EXPECT_TRUE(r.threw);
    EXPECT_NE(r.out.find("Internal error: Dwarf-2 current offset: 0x"), std::string::npos);

    // A unit length of 0xFFFFFFFF with a 64-bit length that wraps the unit end.
    for (uint64_t length : {0xFFFFFFFFFFFFFFF4ull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFF0ull}) {
        std::vector<uint8_t> wrap = good;
        memset(&wrap[infoAt], 0xFF, 4);
        for (int i = 0; i < 8; i++)   // big-endian
            wrap[infoAt + 4 + i] = (uint8_t)(length >> (56 - 8 * i));
        r = RunPath(WriteTemp("wrap.elf", wrap));
        EXPECT_TRUE(Seen().empty());
    }

    // Seeded byte damage in .debug_info and .debug_abbrev.
    uint32_t seed = 12345;
    auto next = [&] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
    int stopped = 0;
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> bad = good;
        int flips = 1 + next() % 4;
        for (int k = 0; k < flips; k++) {
            bool inInfo = next() % 3 != 0;
            uint64_t at = inInfo ? infoAt + next() % infoSize : abbrevAt + next() % abbrevSize;
            bad[at] = (uint8_t)(next() % 4 == 0 ? 0xFF : next());
        }
        r = RunPath(WriteTemp("damaged.elf", bad));
        stopped += r.threw;
        EXPECT_EQ(r.code == 0, !r.threw);
    }
    EXPECT_GT(stopped, 0);
}

} // namespace
