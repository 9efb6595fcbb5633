// The passes over address ranges, call-frame information and macro
// information on hand-made sections: what they read and print, and hostile
// lengths (past the section, wrapping, shorter than their own fields) that
// must end the pass promptly.
#include <gtest/gtest.h>

#include "DwarfSymbolsTestSupport.h"
#include "binfile/dwarf/DwarfLog.h"

using namespace dwarftest;

namespace {

Die Unit(std::vector<Attr> more = {})
{
    std::vector<Attr> attrs = {AName("a.c")};
    attrs.insert(attrs.end(), more.begin(), more.end());
    return D(DW_TAG_compile_unit, attrs);
}

// Loads the unit with one more section; the file offset of that section.
struct WithSection {
    std::unique_ptr<Loaded> loaded;
    uint64_t offset;
};

WithSection LoadWithSection(const std::string &name, const std::string &section, const std::vector<uint8_t> &bytes,
                            std::vector<Attr> unitAttrs = {})
{
    static StandInCpu cpu(7, 8);
    UnitWriter w;
    w.AddUnit(Unit(unitAttrs));
    WithSection r;
    r.offset = 64 + w.Info().size() + w.Abbrev().size();
    r.loaded = LoadSections(name, w.Sections({{section, bytes}}), &cpu);
    return r;
}

// A CIE (version 1, no augmentation, code alignment 1, data alignment -8,
// return address r16, DW_CFA_def_cfa r7+8) and an FDE referring to it.
Bytes Cie()
{
    Bytes b;
    b.u32(14).u32(0xFFFFFFFF).u8(1).str("").uleb(1).u8(0x78).uleb(16).u8(0x0c).uleb(7).uleb(8).u8(0).u8(0);
    return b;
}

TEST(DwarfFrames, CieFirstAndFdesAreReadWithoutMessage)
{
    Bytes frame = Cie();
    // FDE: CIE offset 0, location 0x1000, range 0x20, advance_loc 4, def_cfa_offset 16.
    frame.u32(4 + 16 + 3).u32(0).u64(0x1000).u64(0x20).u8(0x44).u8(0x0e).uleb(16);
    auto r = LoadWithSection("frame-good", ".debug_frame", frame.b);
    EXPECT_FALSE(r.loaded->run.threw);
    EXPECT_EQ(r.loaded->run.out.find("Invalid FDE"), std::string::npos);
}

TEST(DwarfFrames, ImpossibleLengthsAndCieOffsetsEndThePass)
{
    struct Case {
        const char *name;
        const char *section;
        std::vector<uint8_t> bytes;
        std::string message;   // empty: none
    };
    Bytes pastLength = Cie();
    pastLength.u32(0x1000).u32(0);
    Bytes pastId = Cie();
    pastId.u32(4 + 16).u32(0x5000).u64(0).u64(0);
    Bytes wide;
    wide.u32(0xFFFFFFFF).u64(0xFFFFFFFFFFFFFFF0ull);
    Bytes eh;   // .eh_frame: records with identifier 0 are FDEs; a 0 terminator
    eh.u32(4 + 16).u32(0).u64(0x2000).u64(0x10).u32(0);
    // A record shorter than its identifier: the identifier runs into the
    // next record's length and names no CIE.
    Bytes shortRecord;
    shortRecord.u32(2).u16(0);
    shortRecord.raw(Cie().b);
    const std::vector<Case> cases = {
        {"frame-past-length", ".debug_frame", pastLength.b, "Invalid FDE length 1000 at offset %x\n"},
        {"frame-past-id", ".debug_frame", pastId.b, "Invalid FDE ID 5000 at offset %x\n"},
        {"frame-wide", ".debug_frame", wide.b, "Invalid FDE length fffffffffffffff0 at offset %x\n"},
        {"frame-eh", ".eh_frame", eh.b, ""},
        {"frame-short", ".debug_frame", shortRecord.b, "Invalid FDE ID e0000 at offset %x\n"},
    };
    const uint64_t at[] = {18 + 4, 18 + 4, 12, 0, 4};
    for (size_t i = 0; i < cases.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        auto r = LoadWithSection(c.name, c.section, c.bytes);
        EXPECT_FALSE(r.loaded->run.threw);
        if (c.message.empty()) {
            EXPECT_EQ(r.loaded->run.out.find("Invalid FDE"), std::string::npos);
        } else {
            char text[128];
            snprintf(text, sizeof text, c.message.c_str(), (unsigned)(r.offset + at[i]));
            EXPECT_NE(r.loaded->run.out.find(text), std::string::npos) << r.loaded->run.out;
        }
    }
}

TEST(DwarfFrames, ArangeSetsAndHostileLengths)
{
    // A version 3 set is skipped whole; a version 2 set with one tuple.
    Bytes good;
    good.u32(2 + 4 + 4 + 16).u16(3).u32(0).u8(8).u8(0).raw(std::vector<uint8_t>(16, 0xEE));
    good.u32(2 + 4 + 2 + 4 + 32).u16(2).u32(0).u8(8).u8(0).u32(0).u64(0x1000).u64(0x20).u64(0).u64(0);
    auto a = LoadWithSection("aranges-good", ".debug_aranges", good.b);
    EXPECT_FALSE(a.loaded->run.threw);
    // Sets too short for their version, or whose end wraps the offset
    // space, end the pass; the units are read all the same.
    Bytes tooShort;
    tooShort.u32(1).u16(3).u32(0);
    Bytes wraps;
    wraps.u32(0xFFFFFFFF).u64(0xFFFFFFFFFFFFFFFAull).u16(2);
    Bytes oddSize;   // address size 2: no tuples, skipped
    oddSize.u32(12).u16(2).u32(0).u8(2).u8(0).u32(0);
    for (auto &c : std::vector<std::pair<const char *, Bytes>>{{"aranges-short", tooShort}, {"aranges-wrap", wraps},
                                                              {"aranges-odd", oddSize}}) {
        SCOPED_TRACE(c.first);
        auto r = LoadWithSection(c.first, ".debug_aranges", c.second.b);
        EXPECT_FALSE(r.loaded->run.threw);
        EXPECT_EQ(r.loaded->Symbols().modules.Count(), 1);
    }
}

TEST(DwarfFrames, MacroInformationIsReadAndShown)
{
    Bytes mac;
    mac.u8(3).uleb(0).uleb(1);           // start_file 1
    mac.u8(1).uleb(3).str("PI 3.14");    // define
    mac.u8(2).uleb(9).str("PI");         // undef
    mac.u8(0xFF).uleb(1).str("ext");     // vendor extension
    mac.u8(7).uleb(1).str("odd");        // unknown type
    mac.u8(4);                           // end_file
    mac.u8(0);
    std::string log = ::testing::TempDir() + "dwarf-mac.out";
    DwarfLogSetPath(log.c_str());
    UnitWriter w;
    w.AddUnit(Unit({AData4(DW_AT_macro_info, 0)}));
    std::string path = WriteTemp("macinfo", BuildElf(w.Sections({{".debug_macinfo", mac.b}})));
    DwarfDumpSwitch = true;
    RunResult run = RunPath(path);
    DwarfDumpSwitch = false;
    DwarfLogSetPath(nullptr);
    EXPECT_FALSE(run.threw);
    std::vector<uint8_t> bytes = ReadFile(log);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("       3 (00000003): DW_MACINFO_define: 'PI 3.14'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("       9 (00000009): DW_MACINFO_undef: 'PI'\n"), std::string::npos);
    EXPECT_NE(text.find("DW_MACINFO_start_file: 1 (0x1)\n"), std::string::npos);
    EXPECT_NE(text.find("DW_MACINFO_vendor_ext: 'ext'\n"), std::string::npos);
    EXPECT_NE(text.find("Unknown MACINFO: 0x7 (7)\n"), std::string::npos);
    EXPECT_NE(text.find("DW_MACINFO_end_file\n"), std::string::npos);

    // Without .debug_macinfo nothing is read and nothing stops.
    UnitWriter v;
    v.AddUnit(Unit({AData4(DW_AT_macro_info, 0x40)}));
    RunResult none = RunPath(WriteTemp("macinfo-none", BuildElf(v.Sections())));
    EXPECT_FALSE(none.threw);
    // Entries without their terminator end with the section's budget.
    Bytes endless;
    for (int i = 0; i < 50; i++)
        endless.u8(4);
    UnitWriter u;
    u.AddUnit(Unit({AData4(DW_AT_macro_info, 0)}));
    RunResult cut = RunPath(WriteTemp("macinfo-cut", BuildElf(u.Sections({{".debug_macinfo", endless.b}}))));
    EXPECT_FALSE(cut.threw);
}

} // namespace
