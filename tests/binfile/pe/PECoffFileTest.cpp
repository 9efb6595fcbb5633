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
                                ".data 198 1c 3 10000094\n"
                                ".bss 0 0 3 100000b0\n"
                                ".rdata 1b4 30 1 100000b0\n"
                                ".text.startup 1e4 a0 5 100000e0\n"
                                ".rdata$zzz 284 14 1 10000180\n"
                                "(externals) 62d 18 21 100001a0\n");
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
    EXPECT_EQ(LabelsAt(*pe, 0x100000e0), "_main");
    EXPECT_EQ(LabelsAt(*pe, 0x10000094), "_names");
    EXPECT_EQ(LabelsAt(*pe, 0x100000ac), "_counter");
}

// The relocations of MinGW objects (i386: dir32, DISP32; x86-64: REL32)
// are applied to the bytes every read sees: each field designates the
// section it names (plus the addend the field held) or the slot of the
// external symbol: the import slot "__imp__" + the C name for a pointer
// read through (a variable), the function's C name for one called
// directly (an import stub, never "__imp__strlen(s)").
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
        {"coff-i686-O2.obj", ".text", 0x25, true, "__mingw_vfprintf", 0},
        {"coff-i686-O2.obj", ".text", 0x3b, false, ".rdata", 0},
        {"coff-i686-O2.obj", ".text", 0xad, true, "strlen", 0},
        {"coff-x86_64-O2.obj", ".text", 0x29, true, "__imp____acrt_iob_func", 0},
        {"coff-x86_64-O2.obj", ".text", 0x103, true, ".text.unlikely", 0},
        {"coff-x86_64-O2.obj", ".text", 0x16b, true, ".rdata", 3},
        {"coff-x86_64-O2.obj", ".text", 0x17e, true, "exit", 0},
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
        } else if (std::strncmp(c.target, "__imp__", 7) == 0) {
            const Variable *slot = pe->symbols.FindVariableByLocation(Address(designated));
            ASSERT_TRUE(slot) << std::hex << designated;
            EXPECT_STREQ(slot->NameText(), c.target);
        } else {
            const AddrLocation *at = pe->symbols.FindSymbolAt(Address(designated));
            const Symbol *symbol = at ? static_cast<const Symbol *>(at->data) : nullptr;
            ASSERT_TRUE(symbol && symbol->kind == kSymLabel) << std::hex << designated;
            EXPECT_STREQ(symbol->NameText(), c.target);
            EXPECT_TRUE(static_cast<const Label *>(symbol)->flags & Label::kImportStub);
            EXPECT_FALSE(pe->symbols.FindVariableByLocation(Address(designated)));
        }
    }
}

// A file's static variables (storage class 3, no function, in a section
// of data) name their addresses: the field of a relocation against the
// section symbol ".data" designates "_verbose", which the symbol table puts
// at .data + 0; a linked program's statics ("_p.0", "_fpi.0") likewise. A
// variable's label is data, never a procedure entry; the section symbols
// and a static function keep what they were.
TEST(PECoffFile, StaticVariables)
{
    struct Case {
        const char *file;
        uint32_t field;      // offset in .text of an absolute (0) or relative (1) field
        bool relative;
        uint64_t address;    // or the address itself, when there is no field
        const char *name;
    } cases[] = {
        {"imports/coff-i686-O0.obj", 0x121, false, 0, "_verbose"},
        {"imports/coff-x86_64-O0.obj", 0x16d, true, 0, "verbose"},
        {"pe/hello32.exe", 0, false, 0x407020, "_p.0"},
        {"pe/hello32.exe", 0, false, 0x407024, "_fpi.0"},
        {"pe/hello32.exe", 0, false, 0x40a968, "_dtoa_CS_init"},
        {"pe/hello64.exe", 0, false, 0, "fpi.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.name);
        auto file = LoadFile(std::string(ZAV_FIXTURES_DIR) + "/" + c.file);
        PECoffFile *pe = AsPe(file);
        ASSERT_TRUE(pe);
        uint64_t address = c.address;
        if (c.field != 0) {
            const Section *text = pe->SectionAt(0);
            ASSERT_STREQ(text->name.Text(), ".text");
            ASSERT_TRUE(pe->Seek(text->fileOffset + c.field));
            const uint32_t field = pe->ReadU32();
            address = c.relative ? uint32_t(text->start.Value() + c.field + 4 + field) : uint64_t(field);
        }
        GrowableArray<Symbol *> found;
        ASSERT_TRUE(pe->symbols.FindSymbols(c.name, found));
        ASSERT_EQ(found.Count(), 1);
        const Symbol *symbol = found.At(0);
        ASSERT_EQ(symbol->kind, kSymLabel);
        if (address != 0)
            EXPECT_EQ(symbol->GetAddress().Value(), address);
        EXPECT_EQ(static_cast<const Label *>(symbol)->flags & (Label::kData | Label::kEntry), Label::kData);
    }
    auto file = LoadFile(std::string(ZAV_FIXTURES_DIR) + "/imports/coff-i686-O0.obj");
    GrowableArray<Symbol *> found;
    EXPECT_FALSE(file->symbols.FindSymbols(".data", found));
    EXPECT_FALSE(file->symbols.FindSymbols(".rdata$zzz", found));
    ASSERT_TRUE(file->symbols.FindSymbols("_printf", found));
    EXPECT_TRUE(static_cast<const Label *>(found.At(0))->flags & Label::kEntry);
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

TEST(PECoffFile, ImportedLibrariesAndSlots)
{
    auto file = LoadFile(PeFixture("hello32.exe"));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->sharedLibs.Count(), 2);
    EXPECT_STREQ(file->sharedLibs.At(0)->Text(), "KERNEL32.dll");
    EXPECT_STREQ(file->sharedLibs.At(1)->Text(), "msvcrt.dll");
    // One 4-byte slot per named import, from each DLL's first thunk on.
    EXPECT_EQ(VariableText(*file), "40b0bc __imp__DeleteCriticalSection 4\n"
                                   "40b0c0 __imp__EnterCriticalSection 4\n"
                                   "40b0c4 __imp__ExitProcess 4\n"
                                   "40b0c8 __imp__GetModuleHandleW 4\n"
                                   "40b0cc __imp__GetProcAddress 4\n"
                                   "40b0d0 __imp__GetTickCount 4\n"
                                   "40b0d4 __imp__InitializeCriticalSection 4\n"
                                   "40b0d8 __imp__IsDBCSLeadByteEx 4\n"
                                   "40b0dc __imp__LeaveCriticalSection 4\n"
                                   "40b0e0 __imp__MultiByteToWideChar 4\n"
                                   "40b0e4 __imp__Sleep 4\n"
                                   "40b0e8 __imp__WideCharToMultiByte 4\n"
                                   "40b0f0 __imp____mb_cur_max 4\n"
                                   "40b0f4 __imp___errno 4\n"
                                   "40b0f8 __imp___iob 4\n"
                                   "40b0fc __imp___lock 4\n"
                                   "40b100 __imp___unlock 4\n"
                                   "40b104 __imp__atexit 4\n"
                                   "40b108 __imp__atoi 4\n"
                                   "40b10c __imp__fputc 4\n"
                                   "40b110 __imp__free 4\n"
                                   "40b114 __imp__localeconv 4\n"
                                   "40b118 __imp__malloc 4\n"
                                   "40b11c __imp__memcpy 4\n"
                                   "40b120 __imp__memset 4\n"
                                   "40b124 __imp__setlocale 4\n"
                                   "40b128 __imp__strchr 4\n"
                                   "40b12c __imp__strerror 4\n"
                                   "40b130 __imp__strlen 4\n"
                                   "40b134 __imp__wcslen 4\n");
    Variable *exitProcess = file->symbols.FindVariableByName("__imp__ExitProcess");
    ASSERT_TRUE(exitProcess);
    EXPECT_EQ(exitProcess->GetAddress(), Address(0x40b0c4));

    // PE32+: 8-byte slots.
    file = LoadFile(PeFixture("hello64.exe"));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->sharedLibs.Count(), 2);
    std::string vars = VariableText(*file);
    EXPECT_NE(vars.find("14000c120 __imp__DeleteCriticalSection 8\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("14000c130 __imp__ExitProcess 8\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("14000c1f0 __imp__wcslen 8\n"), std::string::npos) << vars;
    // A DLL whose import directory holds only the closing descriptor.
    file = LoadFile(PeFixture("testdll32.dll"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->sharedLibs.Count(), 0);
    EXPECT_EQ(VariableText(*file), "");
}

// The whole file map of a DLL: headers, sections, export tables and strings
// (regions only, no symbols), the symbol and string tables and the gaps.
TEST(PECoffFile, DllFileMap)
{
    auto file = LoadFile(PeFixture("testdll32.dll"));
    ASSERT_TRUE(file);
    EXPECT_EQ(MapText(*file), "0 40 10 0 MSDOS Header|pe-dump -h\n"
                              "40 40 0 0  (undefined)|\n"
                              "80 4 10 0 PE Magic (\"PE\\0\\0\")|\n"
                              "84 14 10 0 COFF Header|pe-dump -h\n"
                              "98 e0 10 0 COFF Optional Header|pe-dump -h\n"
                              "178 f0 10 0 Section Headers|pe-dump -h\n"
                              "268 198 0 0  (undefined)|\n"
                              "400 30 5 6aa01000 .text|\n"
                              "430 1d0 5 6aa01030  (undefined)|\n"
                              "600 4 3 6aa02000 .data|\n"
                              "604 1fc 3 6aa02004  (undefined)|\n"
                              "800 14 1 6aa03000 .rdata|\n"
                              "814 1ec 1 6aa03014  (undefined)|\n"
                              "a00 28 11 6aa04000 Export Table|pe-dump -e\n"
                              "a28 c 11 6aa04028 Export Address Table|\n"
                              "a34 c 11 6aa04034 Export Name Pointers|\n"
                              "a40 6 11 6aa04040 Export Ordinal Table|\n"
                              "a46 2f 11 6aa04046 Export Data Strings|\n"
                              "a75 18b 1 6aa04075  (undefined)|\n"
                              "c00 14 13 6aa05000 Import Table|pe-dump -i\n"
                              "c14 1ec 3 6aa05014  (undefined)|\n"
                              "e00 1d0 13 6aa06000 Resource Table|pe-dump -r\n"
                              "fd0 30 3 6aa061d0  (undefined)|\n"
                              "1000 438 10 0 COFF Symbol Table|pe-dump -t\n"
                              "1438 3be 10 0 COFF String Table|pe-dump -s\n");
    // Exports make no symbols.
    GrowableArray<Symbol *> found;
    EXPECT_FALSE(file->symbols.LookupName("add_numbers", found));

    // Building the map again changes nothing.
    std::string before = MapText(*file);
    file->BuildFileMap();
    EXPECT_EQ(MapText(*file), before);
}

// The export strings of the 64-bit DLL: "scale" has no "@4" there.
TEST(PECoffFile, ExportStrings64)
{
    auto file = LoadFile(PeFixture("testdll64.dll"));
    ASSERT_TRUE(file);
    std::string map = MapText(*file);
    EXPECT_NE(map.find("a28 c 11 323184028 Export Address Table|\n"), std::string::npos) << map;
    EXPECT_NE(map.find("a46 2d 11 323184046 Export Data Strings|\n"), std::string::npos) << map;
}

TEST(PECoffFile, ImportStringRegions)
{
    auto file = LoadFile(PeFixture("hello32.exe"));
    ASSERT_TRUE(file);
    std::string map = MapText(*file);
    // The hint/name pairs (b13c..b2e5), then each DLL name, padded to even.
    EXPECT_NE(map.find("7a00 bc 13 40b000 Import Table|pe-dump -i\n"
                       "7abc 80 13 40b0bc IAT Index|pe-dump -I\n"
                       "7b3c 1a9 13 40b13c Import Data (Hints, Strings)|\n"),
              std::string::npos)
        << map;
    EXPECT_NE(map.find("7d14 e 13 40b314 Import Data (Hints, Strings)|\n"), std::string::npos) << map;
    EXPECT_NE(map.find("7d6c c 13 40b36c Import Data (Hints, Strings)|\n"), std::string::npos) << map;
    // A section without file bytes sits at the end of the file.
    EXPECT_NE(map.find("bbd5 9d0 3 40a000 .bss|\n"), std::string::npos) << map;
}

// Labels come from external symbols whose section is named by a static
// symbol anywhere in the table.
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
