// The PE reader on MinGW programs, DLLs and an object file; expected values
// recorded from `objdump -p -h` of the same files (the *.objdump.txt beside
// the fixtures).
#include <gtest/gtest.h>

#include <cstring>

#include "PeTestSupport.h"
#include "binfile/PECoffFile.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"

namespace {

PECoffFile *AsPe(const std::unique_ptr<BinaryFile> &file)
{
    return dynamic_cast<PECoffFile *>(file.get());
}

} // namespace

// Names, headers and the entry label of each fixture.
TEST(PECoffFile, HeadersAndEntry)
{
    struct Case {
        const char *file, *cpu;
        uint16_t magic;
        uint64_t imageBase, entry;
        int sections;
    } cases[] = {
        {"hello32.exe", "x86", 0x10B, 0x400000, 0x401064, 7},
        {"hello64.exe", "x86_64", 0x20B, 0x140000000, 0x14000106D, 8},
        {"testdll32.dll", "x86", 0x10B, 0x6AA00000, 0x6AA01017, 6},
        {"testdll64.dll", "x86_64", 0x20B, 0x323180000, 0x323181009, 6},
        {"hello32-stripped.exe", "x86", 0x10B, 0x400000, 0x401064, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        auto file = LoadFile(PeFixture(c.file));
        PECoffFile *pe = AsPe(file);
        ASSERT_TRUE(pe);
        EXPECT_STREQ(pe->GetCpuName(), c.cpu);
        EXPECT_STREQ(pe->GetFormatName(), "PECOFF");
        EXPECT_STREQ(pe->GetModelName(), "32"); // PE32+ too
        EXPECT_STREQ(pe->formatName.Text(), "PE COFF");
        EXPECT_EQ(pe->optionalHeader.magic, c.magic);
        EXPECT_EQ(pe->ImageBase(), c.imageBase);
        EXPECT_EQ(pe->sectionHeaderCount, c.sections);
        EXPECT_EQ(LabelsAt(*pe, c.entry).substr(0, 7), "_entry_"); // made before the COFF symbols' labels
    }
}

TEST(PECoffFile, SectionsMatchObjdump)
{
    auto file = LoadFile(PeFixture("hello32.exe"));
    ASSERT_TRUE(file);
    // name, raw-data pointer, raw-data size, flags, address; .bss has no file bytes.
    EXPECT_EQ(SectionText(*file), ".text 400 5e00 5 401000\n"
                                  ".data 6200 200 3 407000\n"
                                  ".rdata 6400 600 1 408000\n"
                                  ".eh_fram 6a00 1000 1 409000\n"
                                  ".bss 0 0 3 40a000\n"
                                  ".idata 7a00 400 3 40b000\n"
                                  ".reloc 7e00 400 1 40c000\n");
    file = LoadFile(PeFixture("hello64.exe"));
    ASSERT_TRUE(file);
    EXPECT_EQ(SectionText(*file), ".text 400 5800 5 140001000\n"
                                  ".data 5c00 200 3 140007000\n"
                                  ".rdata 5e00 600 1 140008000\n"
                                  ".pdata 6400 400 1 140009000\n"
                                  ".xdata 6800 400 1 14000a000\n"
                                  ".bss 0 0 3 14000b000\n"
                                  ".idata 6c00 600 3 14000c000\n"
                                  ".reloc 7200 200 1 14000d000\n");
}

// Long section names "/4" and "/18" of an object file come from its
// string table. Every section of an object sits at 0 in the file: each
// gets an address of its own, at its alignment, from 0x10000000 on, and
// the external symbols slots behind them.
TEST(PECoffFile, BareCoffObjectFile)
{
    auto file = LoadFile(PeFixture("hello32.obj"));
    PECoffFile *pe = AsPe(file);
    ASSERT_TRUE(pe);
    EXPECT_FALSE(pe->hasMzHeader);
    EXPECT_TRUE(pe->isObject);
    EXPECT_EQ(pe->coffHeaderOffset, 0u);
    EXPECT_STREQ(pe->GetCpuName(), "x86");
    EXPECT_EQ(SectionText(*pe), ".text 104 94 5 10000000\n"
                                ".data 198 1c 3 100000a0\n"
                                ".bss 0 0 3 100000bc\n"
                                ".rdata 1b4 30 1 100000bc\n"
                                ".text.startup 1e4 a0 5 100000f0\n"
                                ".rdata$zzz 284 14 1 10000190\n"
                                "(externals) 7d2 1c 21 100001b0\n");
    // No optional header: no MS-DOS regions, and no entry point.
    std::string map = MapText(*pe);
    EXPECT_EQ(map.find("MSDOS Header"), std::string::npos);
    EXPECT_NE(map.find("0 14 10 0 COFF Header|pe-dump -h\n"), std::string::npos) << map;
    EXPECT_EQ(LabelsAt(*pe, 0), "");
    // The external symbols are labelled although the static section
    // symbols come after them, and so is the static function "_printf"
    // (storage class 3, type 0x20); "_main" lies in .text.startup.
    EXPECT_EQ(LabelsAt(*pe, 0x10000000), "_printf");
    EXPECT_EQ(LabelsAt(*pe, 0x10000031), "_classify");
    EXPECT_EQ(LabelsAt(*pe, 0x100000f0), "_main");
    EXPECT_EQ(LabelsAt(*pe, 0x100000a0), "_names");
}

// The relocations of MinGW objects (i386: dir32, DISP32; x86-64: REL32)
// are applied to the bytes every read sees: each field designates the
// section it names (plus the addend the field held) or the slot of the
// external symbol, a variable "__imp__" + the C name.
TEST(PECoffFile, ObjectRelocations)
{
    struct Case {
        const char *file;
        const char *section; // holding the field
        uint32_t offset;     // of the field in that section
        bool relative;       // designates the end of the field + its value
        const char *target;  // a variable's name, or a section's name
        uint32_t addend;     // into that section
    } cases[] = {
        {"coff-i686-O2.obj", ".text", 0x11, false, "__imp____acrt_iob_func", 0},
        {"coff-i686-O2.obj", ".text", 0x25, true, "__imp____mingw_vfprintf", 0},
        {"coff-i686-O2.obj", ".text", 0x3b, false, ".rdata", 0},
        {"coff-i686-O2.obj", ".text", 0xad, true, "__imp__strlen", 0},
        {"coff-x86_64-O2.obj", ".text", 0x29, true, "__imp____acrt_iob_func", 0},
        {"coff-x86_64-O2.obj", ".text", 0x103, true, ".text.unlikely", 0},
        {"coff-x86_64-O2.obj", ".text", 0x16b, true, ".rdata", 3},
        {"coff-x86_64-O2.obj", ".text", 0x17e, true, "__imp__exit", 0},
        {"coff-x86_64-O2.obj", ".text", 0x1a6, true, "__imp__isspace", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.target);
        auto file = LoadFile(std::string(ZAV_FIXTURES_DIR) + "/imports/" + c.file);
        PECoffFile *pe = AsPe(file);
        ASSERT_TRUE(pe);
        ASSERT_TRUE(pe->isObject);
        const Section *holder = nullptr;
        const Section *named = nullptr;
        for (int i = 0; i < pe->SectionCount(); ++i) {
            if (std::strcmp(pe->SectionAt(i)->name.Text(), c.section) == 0)
                holder = pe->SectionAt(i);
            if (std::strcmp(pe->SectionAt(i)->name.Text(), c.target) == 0)
                named = pe->SectionAt(i);
        }
        ASSERT_TRUE(holder);
        ASSERT_TRUE(pe->Seek(holder->fileOffset + c.offset));
        const uint32_t field = pe->ReadU32();
        const uint64_t designated =
            c.relative ? uint32_t(holder->start.Value() + c.offset + 4 + field) : uint64_t(field);
        if (named) {
            EXPECT_EQ(designated, named->start.Value() + c.addend);
        } else {
            const Variable *slot = pe->symbols.FindVariableByLocation(Address(designated));
            ASSERT_TRUE(slot) << std::hex << designated;
            EXPECT_STREQ(slot->NameText(), c.target);
        }
    }
}

// An x86-64 object is taken by the PE reader as an i386 one is.
TEST(PECoffFile, Amd64ObjectFile)
{
    const std::string path = std::string(ZAV_FIXTURES_DIR) + "/imports/coff-x86_64-O0.obj";
    BinaryFile probe(path.c_str());
    EXPECT_TRUE(PECoffFile::Probe(probe));
    auto file = LoadFile(path);
    PECoffFile *pe = AsPe(file);
    ASSERT_TRUE(pe);
    EXPECT_STREQ(pe->GetCpuName(), "x86_64");
    EXPECT_TRUE(pe->isObject);
    EXPECT_EQ(LabelsAt(*pe, 0x10000000), "printf");
}

TEST(PECoffFile, CoffSymbolLabels)
{
    auto file = LoadFile(PeFixture("hello32.exe"));
    ASSERT_TRUE(file);
    // [19] ___acrt_iob_func, section 1 + 0xa0, after the static ".text" [7].
    EXPECT_EQ(LabelsAt(*file, 0x4010a0), "___acrt_iob_func");
    // [5] _main, section 1 + 0x5c14, comes before the static ".text" and is
    // labelled all the same.
    EXPECT_EQ(LabelsAt(*file, 0x406c14), "_main");
    // The stripped copy has no symbol table.
    file = LoadFile(PeFixture("hello32-stripped.exe"));
    ASSERT_TRUE(file);
    EXPECT_EQ(MapText(*file).find("COFF Symbol Table"), std::string::npos);
    EXPECT_EQ(LabelsAt(*file, 0x4010a0), "");
}

// The certificate directory's first word is a file offset: the region
// lies at 0x8200 (behind the sections), not at the address that the same
// number would name inside .rdata.
TEST(PECoffFile, CertificateDirectory)
{
    auto file = LoadFile(PeFixture("hello32-signed.exe"));
    ASSERT_TRUE(file);
    std::string map = MapText(*file);
    EXPECT_NE(map.find("8200 5b8 10 0 Certificate Table|pe-dump -c\n"), std::string::npos) << map;
    EXPECT_EQ(map.find("6600 5b8"), std::string::npos) << map;
}
