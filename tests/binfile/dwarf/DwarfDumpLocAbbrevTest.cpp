// The dump log's location-list section ("Start of debug loc") and its
// abbreviation tables (written with "-a"): exact text on hand-made files,
// counts on a real compiler's file, and hostile location lists that end
// promptly with the lists read so far shown.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "DwarfSymbolsTestSupport.h"
#include "binfile/dwarf/DwarfConstants.h"
#include "binfile/dwarf/DwarfOpcodes.h"
#include "binfile/dwarf/DwarfLog.h"

using namespace dwarftest;

namespace {

const std::string kDir = std::string(ZAV_FIXTURES_DIR) + "/dwarf/";
const uint8_t kBreg4 = DW_OP_breg0 + 4;
const uint8_t kReg1 = DW_OP_reg0 + 1;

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

std::string F(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string F(const char *format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// .debug_loc of an ELF64 file: begin and end are 8 bytes each.
struct Loc {
    Bytes b;
    Loc &Range(uint64_t begin, uint64_t end, std::vector<uint8_t> expr)
    {
        b.u64(begin).u64(end).u16(expr.size()).raw(expr);
        return *this;
    }
    Loc &Base(uint64_t base)
    {
        b.u64(UINT64_MAX).u64(base);
        return *this;
    }
    Loc &End()
    {
        b.u64(0).u64(0);
        return *this;
    }
};

// One subprogram whose frame base is the list at the given offset.
UnitWriter FrameBaseUnit(uint32_t listOffset)
{
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("loc.c")},
                {D(DW_TAG_subprogram,
                   {AName("f"), AAddr(DW_AT_low_pc, 0x1000), AAddr(DW_AT_high_pc, 0x1100),
                    AData4(DW_AT_frame_base, listOffset)},
                   {D(DW_TAG_variable, {AName("local"), ABlock(DW_AT_location, {DW_OP_fbreg, 0x60})})})}));
    return w;
}

class DwarfDumpLocAbbrev : public ::testing::Test {
protected:
    void SetUp() override
    {
        logPath = ::testing::TempDir() + "dwarf-loc-d2.out";
        unlink(logPath.c_str());
        // "-a" is never cleared by the reader: a usage test may have left it set.
        DwarfAbbrevDumpSwitch = false;
        DwarfLogSetPath(logPath.c_str());
    }
    void TearDown() override
    {
        DwarfDumpSwitch = false;
        DwarfAbbrevDumpSwitch = false;
        DwarfLogSetPath(nullptr);
    }
    // Loads the file with the dump switch set; "-a" adds the abbreviation
    // tables. Leaves the file's symbols in `symbols`.
    std::string Dump(const std::string &path, bool abbrevs = false)
    {
        symbols.reset(new ELFFile(path.c_str()));
        symbols->processor = &cpu;
        DwarfCurrentFile = symbols.get();
        DwarfDumpSwitch = true;
        run = abbrevs ? dwarftest::Run({"zav", "-a", path.c_str()}) : RunPath(path);
        DwarfDumpSwitch = false;
        DwarfAbbrevDumpSwitch = false;
        DwarfCurrentFile = nullptr;
        return ReadText(logPath);
    }
    std::string DumpSections(const std::string &name, const std::vector<ElfSection> &sections, bool abbrevs = false)
    {
        return Dump(WriteTemp(name, BuildElf(sections)), abbrevs);
    }
    std::string logPath;
    // Its stack pointer is DWARF register 4, which the lists' frame bases name.
    StandInCpu cpu{4, 8};
    std::unique_ptr<ELFFile> symbols;
    RunResult run;
};

// The location-list section of the log: everything before the next pass.
std::string LocPart(const std::string &log)
{
    size_t end = log.find("\n===================================================\n");
    return log.substr(0, end);
}

TEST_F(DwarfDumpLocAbbrev, LocationListsAsRead)
{
    Loc loc;
    loc.Range(0x1000, 0x1010, {kBreg4, 0x08, DW_OP_deref}).End();       // at 0 and 21
    loc.Base(0x400000).Range(0x30, 0x40, {DW_OP_reg0}).Range(0x40, 0x48, {}).End();  // 37, 53, 72, 90
    UnitWriter w = FrameBaseUnit(0);
    const unsigned long at = 64 + w.Info().size() + w.Abbrev().size();
    std::string log = DumpSections("loc-dump", w.Sections({{".debug_loc", loc.b.b}}));
    ASSERT_FALSE(run.threw);
    // A base-address selection writes its offset only; the entry after it
    // follows on the same line.
    std::string expected = "\n======== Start of debug loc =================\n" +
                           F("%08lX: 00001000 - 00001010  OP_breg r4+8 OP_deref\n", at) +
                           F("%08lX: 00000000 - 00000000 \n", at + 21) +
                           F("%08lX: ", at + 37) +
                           F("%08lX: 00000030 - 00000040  OP_reg0\n", at + 53) +
                           F("%08lX: 00000040 - 00000048 \n", at + 72) +
                           F("%08lX: 00000000 - 00000000 \n", at + 90);
    EXPECT_EQ(LocPart(log), expected);
}

TEST_F(DwarfDumpLocAbbrev, NoLocationSectionNoHeading)
{
    std::string log = DumpSections("loc-none", FrameBaseUnit(0).Sections());
    EXPECT_EQ(Count(log, "Start of debug loc"), 0);
    EXPECT_EQ(Count(log, "Compilation unit info length: "), 1);
}

TEST_F(DwarfDumpLocAbbrev, HostileListsEndPromptly)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> loc;
        int rangeLines;     // "begin - end" lines in the log
        bool warning;       // the list ran past the section
        bool frameBase;     // the subprogram's frame base came from the list
    };
    auto bytes = [](Loc l) { return l.b.b; };
    std::vector<Case> cases = {
        // A range that wraps (end below begin) and one that ends at 0 are
        // kept as read; the list needs no end entry.
        {"wrapping", bytes(Loc().Range(0x2000, 0x1000, {kBreg4, 4}).Range(0xFFFFFFFFFFFFFFF0, 0, {kReg1})), 2,
         false, true},
        {"no-end", bytes(Loc().Range(0x10, 0x20, {kBreg4, 4})), 1, false, true},
        // An expression length past the section: the line is ended, the
        // warning written and the table dropped.
        {"expr-past-end", [] { Loc l; l.Range(0x10, 0x20, {kBreg4, 4}).b.u64(0x20).u64(0x30).u16(0xFFFF).u8(0x50);
                               return l.b.b; }(), 2, true, false},
        {"length-cut", [] { Loc l; l.b.u64(0x10).u64(0x20).u8(0x02); return l.b.b; }(), 1, true, false},
        // Entries that need more bytes than remain are not read.
        {"tail", [] { Loc l; l.Range(0x10, 0x20, {kBreg4, 4}); l.b.u32(7); return l.b.b; }(), 1, false, true},
        // Nothing but base selections: nothing is stored.
        {"bases-only", [] { Loc l; for (int i = 0; i < 4096; i++) l.Base(i); return l.b.b; }(), 0, false, false},
        // An expression looping back on itself through DW_OP_skip.
        {"skip-loop", bytes(Loc().Range(0x10, 0x20, {DW_OP_skip, 0xFD, 0xFF}).End()), 1 + 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string log = DumpSections(std::string("loc-") + c.name, FrameBaseUnit(0).Sections({{".debug_loc", c.loc}}));
        EXPECT_FALSE(run.threw);
        std::string part = LocPart(log);
        EXPECT_EQ(Count(part, " - "), c.rangeLines);
        EXPECT_EQ(Count(part, "WARNING: location list runs past the end of the section\n"), c.warning ? 1 : 0);
        // The log goes on with the units whatever the lists held.
        EXPECT_EQ(Count(log, "======== End of debug table program"), 1);
        Function *f = FindFunction(symbols->symbols, "f");
        ASSERT_NE(f, nullptr);
        // fbreg -32 from a frame base at the stack pointer at entry plus
        // 4 (from the list) or, without one, at the canonical frame
        // address (the stand-in pushes no return address): -28 or -32.
        EXPECT_EQ(FirstLocText(Local(f, "local")), c.frameBase ? "6 4 -28 0x0" : "6 4 -32 0x0");
    }
}

TEST_F(DwarfDumpLocAbbrev, GoldenLocationListsMatchReadelf)
{
    // The entries and their offsets as readelf --debug-dump=loc lists them
    // (the section is at file offset 0x9AA). The log shows begin and end
    // as read; readelf adds the unit's base address 0x4000E8 (its ranges
    // 4000E8-4000FB, 4000FD-400110, 4000EA-40010D, 40010F-400110).
    std::string log = Dump(kDir + "x86_64-d2.elf");
    std::string expected = "\n======== Start of debug loc =================\n"
                           "000009AA: 00000000 - 00000013  OP_reg5\n"
                           "000009BD: 00000015 - 00000028  OP_reg5\n"
                           "000009D0: 00000000 - 00000000 \n"
                           "000009E0: 00000002 - 00000025  OP_reg1\n"
                           "000009F3: 00000027 - 00000028  OP_reg0\n"
                           "00000A06: 00000000 - 00000000 \n";
    EXPECT_EQ(LocPart(log), expected);
}

TEST_F(DwarfDumpLocAbbrev, LocationListsOfThirtyTwoBitFixtures)
{
    // One line per entry at the offsets readelf --debug-dump=loc lists
    // (4-byte begin and end), each with its expression.
    struct Fixture {
        const char *name;
        unsigned long section;   // file offset of .debug_loc
        std::vector<unsigned long> offsets;
        std::vector<const char *> expressions;   // "" for an end-of-list entry
    };
    const std::vector<Fixture> fixtures = {
        {"i686-d2.elf", 0x91F,
         {0x00, 0x0c, 0x18, 0x24, 0x2c, 0x38, 0x44, 0x50, 0x5c, 0x64, 0x70, 0x7b, 0x86, 0x8e, 0x9a, 0xa2, 0xad, 0xb8,
          0xc0, 0xcc, 0xd8, 0xe4, 0xf0},
         {" OP_breg r4+4", " OP_breg r4+8", " OP_breg r5+8", "", " OP_breg r4+4", " OP_breg r4+8", " OP_breg r5+8",
          " OP_breg r4+4", "", " OP_fbreg fp+0", " OP_reg0", " OP_reg0", "", " OP_fbreg fp+4", "", " OP_reg1",
          " OP_reg0", "", " OP_breg r4+4", " OP_breg r4+8", " OP_breg r5+8", " OP_breg r4+4", ""}},
        {"mips-d2.elf", 0xA30,
         {0x00, 0x0c, 0x18, 0x20, 0x2b, 0x36, 0x3e, 0x49, 0x54, 0x5f},
         {" OP_breg r29+0", " OP_breg r29+24", "", " OP_reg4", " OP_reg4", "", " OP_reg6", " OP_reg2", " OP_reg6", ""}},
        {"arm-d2.elf", 0x938,
         {0x00, 0x0c, 0x18, 0x20, 0x2b, 0x36, 0x41, 0x49, 0x54, 0x5f, 0x67, 0x72, 0x7d, 0x88, 0x90, 0x9b},
         {" OP_breg r13+0", " OP_breg r13+8", "", " OP_reg0", " OP_reg0", " OP_reg0", "", " OP_reg1", " OP_reg1", "",
          " OP_reg2", " OP_reg0", " OP_reg2", "", " OP_reg0", ""}},
    };
    for (const Fixture &fx : fixtures) {
        SCOPED_TRACE(fx.name);
        std::string part = LocPart(Dump(kDir + fx.name));
        EXPECT_FALSE(run.threw);
        std::vector<std::string> lines;
        for (size_t at = part.find(": "); at != std::string::npos; at = part.find(": ", at + 1)) {
            size_t begin = part.rfind('\n', at) + 1;
            lines.push_back(part.substr(begin, part.find('\n', at) - begin));
        }
        ASSERT_EQ(lines.size(), fx.offsets.size());
        for (size_t i = 0; i < lines.size(); i++) {
            // "OFFSET: BEGIN    - END      " then the expression.
            EXPECT_EQ(lines[i].substr(0, 10), F("%08lX: ", fx.section + fx.offsets[i])) << i;
            EXPECT_EQ(lines[i].substr(30), fx.expressions[i]) << i;
            if (!*fx.expressions[i]) {
                EXPECT_EQ(lines[i].substr(10), "00000000 - 00000000 ") << i;
            }
        }
    }
}

TEST_F(DwarfDumpLocAbbrev, AbbreviationTableWithOption)
{
    UnitWriter w;
    w.AddUnit(D(DW_TAG_compile_unit, {AName("abbr.c"), AUdata(DW_AT_language, 1)},
                {D(DW_TAG_base_type, {AName("int"), AUdata(DW_AT_byte_size, 4)})}));
    const std::vector<uint8_t> abbrev = w.Abbrev();
    const unsigned long base = 64 + w.Info().size();
    // Code 1 at 0: tag, children, two pairs, 0 0 (1 + 1 + 1 + 2 * 2 + 2 = 9 bytes).
    const unsigned long second = 9;
    std::string log = DumpSections("abbr-dump", w.Sections(), true);
    ASSERT_FALSE(run.threw);
    std::string expected = F("\n%08lX:============== Debug Abbreviation Table\n\n", base) +
                           F("%08lX:\t[   1] at section offset 0x00000000\n", base) +
                           "\tATTR : 0x00000011:\tFORM  0x00000001\n"
                           "\tATTR : 0x00000003:\tFORM  0x00000008\n"
                           "\tATTR : 0x00000013:\tFORM  0x0000000F\n" +
                           F("%08lX:\t[   2] at section offset 0x%08lX\n", base + second, second) +
                           "\tATTR : 0x00000024:\tFORM  0x00000000\n"
                           "\tATTR : 0x00000003:\tFORM  0x00000008\n"
                           "\tATTR : 0x0000000B:\tFORM  0x0000000F\n" +
                           F("\n%08lX: ==========================================\n\n", base + abbrev.size()) +
                           F("\n%08lX: Debug Abbreviation Table: 3 entries\n\n", base + abbrev.size()) +
                           F("%08lX:\t[   1] at section offset 0x00000000\n", base) +
                           F("%08lX:\t[   2] at section offset 0x%08lX\n", base + second, second) +
                           F("\n%08lX: ==========================================\n\n", base + abbrev.size());
    // The table follows the unit header and precedes the entries.
    size_t header = log.find("Address size of target: 8\n\n");
    ASSERT_NE(header, std::string::npos);
    size_t from = header + strlen("Address size of target: 8\n\n");
    EXPECT_EQ(log.substr(from, expected.size()), expected);
    EXPECT_NE(log.find("TAG_compile_unit (Lev.  0", from + expected.size()), std::string::npos);
}

TEST_F(DwarfDumpLocAbbrev, AbbreviationTablesOfAFixture)
{
    // readelf --debug-dump=abbrev: 40 abbreviations in the two units'
    // tables (codes 1 to n each), 185 attribute/form pairs.
    std::string with = Dump(kDir + "x86_64-d2.elf", true);
    EXPECT_EQ(Count(with, "============== Debug Abbreviation Table\n"), 2);
    EXPECT_EQ(Count(with, ": Debug Abbreviation Table: "), 2);
    EXPECT_EQ(Count(with, "] at section offset 0x"), 2 * 40);
    EXPECT_EQ(Count(with, "\tATTR : "), 40 + 185);
    // The first unit's code 1: compile_unit with children, then producer in strp.
    EXPECT_EQ(Count(with, "\t[   1] at section offset 0x00000000\n\tATTR : 0x00000011:\tFORM  0x00000001\n"
                          "\tATTR : 0x00000025:\tFORM  0x0000000E\n"), 1);
    // The tables take nothing from the rest of the log.
    std::string without = Dump(kDir + "x86_64-d2.elf");
    EXPECT_EQ(Count(without, "Debug Abbreviation Table"), 0);
    EXPECT_EQ(Count(without, "\tATTR : "), 0);
    EXPECT_EQ(Count(with, "TAG_"), Count(without, "TAG_"));
    EXPECT_EQ(Count(with, "\tAT_"), Count(without, "\tAT_"));
}

TEST_F(DwarfDumpLocAbbrev, SparseAbbreviationCodesListOnlyTheDefinedOnes)
{
    // Codes 1 and 0x8000: the entry count is 0x8001, the index lists two
    // codes; each of many units pointing at the table lists it again.
    Bytes abbrev;
    abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
    const unsigned long second = abbrev.size();
    abbrev.uleb(0x8000).uleb(DW_TAG_base_type).u8(0).uleb(0).uleb(0).uleb(0);
    Bytes info;
    const int units = 200;
    for (int i = 0; i < units; i++)
        info.u32(2 + 4 + 1 + 1 + 2).u16(2).u32(0).u8(8).uleb(1).str("a");
    const unsigned long base = 64 + info.size();
    std::string log = DumpSections("abbr-sparse", {{".debug_info", info.b}, {".debug_abbrev", abbrev.b}}, true);
    ASSERT_FALSE(run.threw);
    EXPECT_EQ(Count(log, ": Debug Abbreviation Table: 32769 entries\n\n" +
                             F("%08lX:\t[   1] at section offset 0x00000000\n", base) +
                             F("%08lX:\t[32768] at section offset 0x%08lX\n\n", base + second, second)),
              units);
    EXPECT_EQ(Count(log, "] at section offset 0x"), 4 * units);
}

TEST_F(DwarfDumpLocAbbrev, OptionWithoutDumpSwitchWritesNothing)
{
    auto l = LoadWith(kDir + "x86_64-d2.elf", &cpu);
    RunResult r = dwarftest::Run({"zav", "-a", (kDir + "x86_64-d2.elf").c_str()});
    EXPECT_EQ(r.code, 0);
    struct stat st;
    EXPECT_NE(stat(logPath.c_str(), &st), 0);
}

} // namespace
