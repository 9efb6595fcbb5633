// The DWARF reader over hand-made debug information: the tree of entries
// with siblings and null entries, attribute forms and references, the
// driver's options and results, and hostile section contents.
#include <gtest/gtest.h>

#include "DwarfTestSupport.h"
#include "binfile/dwarf/DwarfConstants.h"

using namespace dwarftest;

namespace {

// Abbreviations used by the hand-made units.
std::vector<uint8_t> Abbrevs()
{
    Bytes a;
    a.uleb(1).uleb(DW_TAG_compile_unit).u8(1)
        .uleb(DW_AT_name).uleb(DW_FORM_string).uleb(DW_AT_language).uleb(DW_FORM_data1).uleb(0).uleb(0);
    a.uleb(2).uleb(DW_TAG_base_type).u8(0)
        .uleb(DW_AT_name).uleb(DW_FORM_strp).uleb(DW_AT_byte_size).uleb(DW_FORM_data1)
        .uleb(DW_AT_encoding).uleb(DW_FORM_data1).uleb(0).uleb(0);
    a.uleb(3).uleb(DW_TAG_structure_type).u8(1)
        .uleb(DW_AT_sibling).uleb(DW_FORM_ref4).uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
    a.uleb(4).uleb(DW_TAG_member).u8(0)
        .uleb(DW_AT_name).uleb(DW_FORM_string).uleb(DW_AT_type).uleb(DW_FORM_ref4)
        .uleb(DW_AT_data_member_location).uleb(DW_FORM_block1).uleb(0).uleb(0);
    a.uleb(5).uleb(DW_TAG_variable).u8(0)
        .uleb(DW_AT_name).uleb(DW_FORM_string).uleb(DW_AT_name).uleb(DW_FORM_string)
        .uleb(DW_AT_type).uleb(DW_FORM_ref_udata).uleb(DW_AT_location).uleb(DW_FORM_data4).uleb(0).uleb(0);
    a.uleb(6).uleb(DW_TAG_subprogram).u8(1)
        .uleb(DW_AT_name).uleb(DW_FORM_indirect).uleb(DW_AT_low_pc).uleb(DW_FORM_addr)
        .uleb(DW_AT_high_pc).uleb(DW_FORM_indirect).uleb(0).uleb(0);
    a.uleb(7).uleb(DW_TAG_lexical_block).u8(1).uleb(0).uleb(0);
    a.uleb(0);
    return a.b;
}

// Unit header of the 32-bit format, version 2, address size 8.
Bytes &UnitHeader(Bytes &b, uint32_t length, uint64_t abbrevOffset = 0, uint16_t version = 2)
{
    return b.u32(length).u16(version).u32(abbrevOffset).u8(8);
}

// Two units: the first with a structure (closed at its sibling), a base
// type, a variable and a function holding a lexical block; the second with
// a member whose reference is relative to its unit.
std::vector<uint8_t> TwoUnits()
{
    Bytes b;
    UnitHeader(b, 0x4D);
    b.uleb(1).str("cu").u8(12);                                      // 0x0b
    b.uleb(3).u32(0x22).str("S");                                    // 0x10
    b.uleb(4).str("m").u32(0x2A).u8(2).u8(0x23).u8(0x04);            // 0x17
    b.uleb(0);                                                       // 0x21
    b.uleb(2).u32(0).u8(4).u8(5);                                    // 0x22
    b.uleb(5).str("v").str("w").uleb(0x22).u32(0x10);                // 0x29
    b.uleb(6).uleb(DW_FORM_string).str("f").u64(0x1000).uleb(DW_FORM_data2).u16(0x1234);  // 0x33
    b.uleb(7);                                                       // 0x42
    b.uleb(5).str("x").str("y").uleb(0x22).u32(0x20);                // 0x43
    b.uleb(0).uleb(0).uleb(0).uleb(0);                               // 0x4d..0x50
    EXPECT_EQ(b.size(), 0x51u);
    UnitHeader(b, 0x17);
    b.uleb(1).str("u2").u8(1);                                       // 0x5c
    b.uleb(4).str("m").u32(0x2A).u8(2).u8(0x23).u8(0x04);            // 0x61
    b.uleb(0);                                                       // 0x6b
    EXPECT_EQ(b.size(), 0x6Cu);
    return b.b;
}

RunResult RunSections(const std::string &name, const std::vector<ElfSection> &sections)
{
    return RunPath(WriteTemp(name, BuildElf(sections)));
}

RunResult RunDebug(const std::string &name, const std::vector<uint8_t> &info,
                   const std::vector<uint8_t> &abbrev)
{
    return RunSections(name, {{".debug_info", info}, {".debug_abbrev", abbrev}});
}

TEST(DwarfEntries, TreeOfEntriesWithSiblingsAndNullEntries)
{
    RunResult r = RunDebug("tree.elf", TwoUnits(), Abbrevs());
    EXPECT_FALSE(r.threw);
    EXPECT_EQ(r.out.find("Internal error"), std::string::npos);
    const std::vector<SeenEntry> want = {
        {0x0b, 0, DW_TAG_compile_unit, {}}, {0x10, 1, DW_TAG_structure_type, {}},
        {0x17, 2, DW_TAG_member, {}},       {0x21, 2, 0, {}},
        {0x22, 1, DW_TAG_base_type, {}},    {0x29, 1, DW_TAG_variable, {}},
        {0x33, 1, DW_TAG_subprogram, {}},   {0x42, 2, DW_TAG_lexical_block, {}},
        {0x43, 3, DW_TAG_variable, {}},     {0x4d, 3, 0, {}},
        {0x4e, 2, 0, {}},                   {0x4f, 1, 0, {}},
        {0x50, 1, 0, {}},                   // a null entry inside the unit keeps it open
        {0x5c, 0, DW_TAG_compile_unit, {}}, {0x61, 1, DW_TAG_member, {}},
        {0x6b, 1, 0, {}},
    };
    ASSERT_EQ(Seen().size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(Seen()[i], want[i]) << i;

    const DwarfAttributes &unit = Seen()[0].attrs;
    EXPECT_EQ(unit.name, "cu");
    EXPECT_EQ(unit.language, 12u);
    const DwarfAttributes &st = Seen()[1].attrs;
    EXPECT_TRUE(st.hasSibling);
    EXPECT_EQ(st.sibling, 0x22u);
    const DwarfAttributes &base = Seen()[4].attrs;
    EXPECT_TRUE(base.hasName);
    EXPECT_EQ(base.name, "");      // DW_FORM_strp without .debug_str
    EXPECT_EQ(base.byteSize, 4u);
    const DwarfAttributes &var = Seen()[5].attrs;
    EXPECT_EQ(var.name, "v");      // the first of two names
    EXPECT_EQ(var.type, 0x22u);
    EXPECT_EQ(var.location.kind, kEvalLocList);   // data4 on a variable
    EXPECT_EQ(var.location.value, 0x10u);
    const DwarfAttributes &fn = Seen()[6].attrs;
    EXPECT_EQ(fn.name, "f");       // indirect: string
    EXPECT_EQ(fn.lowPc, 0x1000u);
    EXPECT_EQ(fn.highPc, 0x1234u); // indirect: data2
    EXPECT_EQ(Seen()[2].attrs.type, 0x2Au);
    EXPECT_EQ(Seen()[14].attrs.type, 0x51u + 0x2A);   // relative to the second unit
}

TEST(DwarfEntries, AbbreviationTables)
{
    // An empty table: every code is invalid, nothing is met.
    Bytes info;
    UnitHeader(info, 13).uleb(1).str("cu").u8(1).uleb(0);
    RunResult r = RunDebug("empty-abbrev.elf", info.b, {0});
    EXPECT_FALSE(r.threw);
    EXPECT_TRUE(Seen().empty());

    // A table without its terminating 0 ends where the next table begins
    // (a code not above the ones read).
    std::vector<uint8_t> abbrevs = Abbrevs();
    abbrevs.pop_back();
    Bytes two;
    two.raw(abbrevs).uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(DW_AT_language).uleb(DW_FORM_data1)
        .uleb(0).uleb(0).uleb(0);
    Bytes units;
    UnitHeader(units, 13).uleb(1).str("cu").u8(1).uleb(0);
    UnitHeader(units, 9, abbrevs.size()).uleb(1).u8(4);
    r = RunDebug("restart.elf", units.b, two.b);
    EXPECT_FALSE(r.threw);
    ASSERT_EQ(Seen().size(), 3u);
    EXPECT_EQ(Seen()[2].offset, 17u + 11);
    EXPECT_EQ(Seen()[2].attrs.language, 4u);
    EXPECT_FALSE(Seen()[2].attrs.hasName);

    // Codes too large for any entry end the table instead of sizing the index.
    for (uint64_t code : {(uint64_t)0x10000, (uint64_t)0xFFFFFFFFF, (uint64_t)UINT64_MAX}) {
        Bytes huge;
        huge.uleb(code).uleb(DW_TAG_compile_unit).u8(0).uleb(0).uleb(0).uleb(0);
        Bytes entries, one;
        entries.uleb(code & 0xFFFF).u8(0);
        UnitHeader(one, (uint32_t)(7 + entries.size())).raw(entries.b);
        r = RunDebug("huge-code.elf", one.b, huge.b);
        EXPECT_FALSE(r.threw);
        EXPECT_TRUE(Seen().empty());
    }
}

TEST(DwarfEntries, HostileLengthsStopTheReadingCleanly)
{
    struct Case {
        const char *what;
        uint32_t form;
        std::vector<uint8_t> value;
    };
    const Case cases[] = {
        {"block4 past the end", DW_FORM_block4, {0xF0, 0xFF, 0xFF, 0xFF}},
        {"block past the end", DW_FORM_block, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"block2 past the end", DW_FORM_block2, {0x00, 0x10}},
        {"unterminated string", DW_FORM_string, {'a', 'b', 'c'}},
        {"indirections to the end", DW_FORM_indirect, std::vector<uint8_t>(20000, DW_FORM_indirect)},
        {"strp past .debug_str", DW_FORM_strp, {0x00, 0x00, 0x10, 0x00}},
    };
    for (const Case &c : cases) {
        Bytes abbrev;
        abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(DW_AT_location).uleb(c.form).uleb(0).uleb(0).uleb(0);
        Bytes info;
        UnitHeader(info, (uint32_t)(7 + 1 + c.value.size())).uleb(1).raw(c.value);
        RunResult r = RunSections("hostile.elf", {{".debug_info", info.b}, {".debug_abbrev", abbrev.b},
                                                  {".debug_str", {'s', 0}}});
        EXPECT_TRUE(r.threw) << c.what;
        EXPECT_NE(r.out.find("Internal error: Dwarf-2 current offset: 0x"), std::string::npos) << c.what;
    }
}

TEST(DwarfEntries, UnitLengthsAndVersions)
{
    // A 64-bit length that wraps the unit end, and one of all ones: the walk ends.
    for (uint64_t length : {(uint64_t)UINT64_MAX - 11, (uint64_t)UINT64_MAX}) {
        Bytes info;
        info.u32(0xFFFFFFFF).u64(length).u16(2).u64(0).u8(8).uleb(1).str("cu").u8(1).uleb(0);
        RunResult r = RunDebug("wrap.elf", info.b, Abbrevs());
        EXPECT_TRUE(Seen().empty());
        (void)r;
    }
    // A unit of the 64-bit format ends 12 bytes plus its length after its start.
    Bytes wide;
    wide.u32(0xFFFFFFFF).u64(2 + 8 + 1 + 6).u16(2).u64(0).u8(8).uleb(1).str("cu").u8(1).uleb(0);
    UnitHeader(wide, 13).uleb(1).str("u2").u8(1).uleb(0);
    RunResult r = RunDebug("wide.elf", wide.b, Abbrevs());
    EXPECT_FALSE(r.threw);
    ASSERT_EQ(Seen().size(), 4u);
    EXPECT_EQ(Seen()[2].offset, 29u + 11);

    // A unit running past the section stops the reader; the ones before stay read.
    Bytes longer;
    UnitHeader(longer, 13).uleb(1).str("cu").u8(1).uleb(0);
    UnitHeader(longer, 0x100).uleb(1).str("u2").u8(1).uleb(0);
    r = RunDebug("long.elf", longer.b, Abbrevs());
    EXPECT_TRUE(r.threw);
    EXPECT_GE(Seen().size(), 2u);

    // Units of versions this reader does not read are left out whole.
    Bytes mixed;
    mixed.u32(10).u16(5).u8(1).u8(8).u32(0).uleb(1).uleb(0);
    UnitHeader(mixed, 13, 0, 3).uleb(1).str("v3").u8(1).uleb(0);
    r = RunDebug("versions.elf", mixed.b, Abbrevs());
    EXPECT_FALSE(r.threw);
    ASSERT_EQ(Seen().size(), 2u);
    EXPECT_EQ(Seen()[0].attrs.name, "v3");
}

TEST(DwarfMainDriver, OptionsAndResults)
{
    RunResult r = dwarftest::Run({"dw"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "usage: dw [-u] [-a] file.elf\n");
    r = dwarftest::Run({"dw", "-a"});   // a path beginning with "-a" is an option
    EXPECT_EQ(r.code, 1);
    r = dwarftest::Run({"dw", "/nonexistent/file.elf"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err.rfind("/nonexistent/file.elf: ", 0), 0u);
    std::string source = std::string(ZAV_FIXTURES_DIR) + "/dwarf/prog.c";
    r = dwarftest::Run({"dw", source.c_str()});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, source + ": not an ELF file\n");
    EXPECT_EQ(r.out, "");

    std::string empty = WriteTemp("nosections.elf", BuildElf({}, true));
    r = dwarftest::Run({"dw", empty.c_str()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, empty + ": 0 sections starting at 0x" + r.out.substr(r.out.size() - 9));
    EXPECT_EQ(r.err, "");
}

TEST(DwarfMainDriver, SectionTableAndSectionNames)
{
    // ".debug_info$x" counts as .debug_info; ".debug_infox" does not.
    std::string path = WriteTemp("names.elf", BuildElf({{".debug_infox", TwoUnits()},
                                                         {".debug_abbrev", Abbrevs()}}));
    RunResult r = RunPath(path);
    EXPECT_EQ(r.err, path + ": no .debug_info section\n");
    EXPECT_TRUE(Seen().empty());
    std::string lines = r.out;
    EXPECT_EQ(lines.rfind(path + ": 4 sections starting at 0x", 0), 0u);
    EXPECT_NE(lines.find("] 00000000 0000006C 00000040 .debug_infox\n"), std::string::npos) << lines;

    r = RunSections("dollar.elf", {{".debug_info$x", TwoUnits()}, {".debug_abbrev", Abbrevs()}});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Seen().size(), 16u);
}

TEST(DwarfMainDriver, ElxrProducerOffsetsAndPadding)
{
    // Abbreviation offsets are addresses, and units are padded to the
    // alignment of .debug_info.
    Bytes info;
    UnitHeader(info, 13, 0x4000).uleb(1).str("cu").u8(1).uleb(0);   // ends at 17
    info.u8(0xEE).u8(0xEE).u8(0xEE);                                  // padding to 20
    UnitHeader(info, 13, 0x4000).uleb(1).str("u2").u8(1).uleb(0);
    ElfSection infoSection{".debug_info", info.b, 0, 4};
    ElfSection abbrevSection{".debug_abbrev", Abbrevs(), 0x4000, 1};
    ElfSection comment{".comment", {'E', 'L', 'X', 'R', ' ', 'c', 0}, 0, 1};
    RunResult r = RunSections("elxr.elf", {infoSection, abbrevSection, comment});
    EXPECT_FALSE(r.threw);
    ASSERT_EQ(Seen().size(), 4u);
    EXPECT_EQ(Seen()[2].offset, 20u + 11);
    EXPECT_EQ(Seen()[2].attrs.name, "u2");
}

TEST(DwarfMainDriver, HostileSectionHeaders)
{
    // A section-name table claiming more bytes than the file holds stops
    // the reader before anything is allocated for it.
    std::vector<uint8_t> elf = BuildElf({{".debug_info", TwoUnits()}, {".debug_abbrev", Abbrevs()}});
    std::vector<uint8_t> bad = elf;
    uint64_t shoff = 0;
    for (int i = 0; i < 8; i++)
        shoff |= (uint64_t)elf[40 + i] << (8 * i);
    uint64_t sizeAt = shoff + 3 * 64 + 32;   // sh_size of the name table
    for (int i = 0; i < 8; i++)
        bad[sizeAt + i] = 0xFF;
    RunResult r = RunPath(WriteTemp("bignames.elf", bad));
    EXPECT_TRUE(r.threw);
    EXPECT_NE(r.out.find("Internal error"), std::string::npos);

    // A section count far beyond the headers the file holds.
    bad = elf;
    bad[60] = 0xFF;
    bad[61] = 0x7F;
    r = RunPath(WriteTemp("manysections.elf", bad));
    EXPECT_TRUE(r.threw);

    // A .debug_info that claims to run past the file.
    bad = elf;
    uint64_t infoSizeAt = shoff + 64 + 32;
    for (int i = 0; i < 8; i++)
        bad[infoSizeAt + i] = i < 7 ? 0xFF : 0x0F;
    r = RunPath(WriteTemp("biginfo.elf", bad));
    EXPECT_TRUE(r.threw);
}

} // namespace
