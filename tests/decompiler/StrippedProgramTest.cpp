// Programs as they are shipped: the whole-file analysis of a stripped
// program (no static symbol table) finds main and most of the program's
// own functions, compared with the symbols of the same program before it
// was stripped; the start-up code of the C library leads to main on every
// processor; an untyped label in front of a function does not hide it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "binfile/ELFFile.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "tests/decompiler/WalkTestSupport.h"

namespace {

using namespace walktest;

// The functions a program defines, by address: the defined STT_FUNC
// symbols of its static symbol table (the C library's start-up and
// finalisation code included, its imports not).
std::map<uint64_t, std::string> Functions(BinaryFile &file)
{
    std::map<uint64_t, std::string> out;
    ELFFile *elf = dynamic_cast<ELFFile *>(&file);
    if (!elf)
        return out;
    const ElfSymbolTableInfo &tables = elf->StaticTables();
    const uint32_t stride = elf->Is32Bit() ? kElfSymbolSize32 : kElfSymbolSize64;
    ElfSymbol symbol;
    for (uint32_t at = 0; at + stride <= tables.symbolSize; at += stride) {
        elf->Seek(tables.symbolOffset + at);
        elf->ReadSymbol(symbol, tables);
        if ((symbol.st_info & 0xF) == kSttFunc && symbol.st_shndx != kShnUndef && symbol.st_value != 0)
            out.emplace(symbol.st_value, symbol.name.HasBuffer() ? symbol.name.Text() : "");
    }
    return out;
}

// The procedures the whole-file analysis makes, by entry address, with
// their names.
std::map<uint64_t, std::string> AnalyzedProcs(BinaryFile &file)
{
    std::map<uint64_t, std::string> out;
    ScopedMainFile services(&file);
    FileAnalyzer analyzer;
    analyzer.Analyze(&services);
    if (ProcList *procs = file.symbols.Procs())
        for (Proc *proc : procs->items)
            out.emplace(proc->Entry().Value(), proc->NameText());
    analyzer.walker.SetFile(nullptr);
    return out;
}

class StrippedProgram : public ::testing::TestWithParam<const char *> {};

TEST_P(StrippedProgram, MainAndMostOwnFunctionsAreProcedures)
{
    const std::string name = GetParam();
    std::unique_ptr<BinaryFile> full = LoadFixture(name.c_str());
    std::unique_ptr<BinaryFile> stripped = LoadFixture((name + "-stripped").c_str());
    ASSERT_TRUE(full && stripped);
    ASSERT_NE(stripped->processor, nullptr);
    const std::map<uint64_t, std::string> functions = Functions(*full);
    ASSERT_GE(functions.size(), 4u);
    const std::map<uint64_t, std::string> procs = AnalyzedProcs(*stripped);

    uint64_t mainAt = 0;
    size_t found = 0;
    std::string missing;
    for (const auto &[address, function] : functions) {
        if (function == "main")
            mainAt = address;
        if (procs.count(address))
            ++found;
        else
            missing += " " + function;
    }
    ASSERT_NE(mainAt, 0u);
    // The start-up code names main.
    ASSERT_TRUE(procs.count(mainAt)) << "main is no procedure";
    EXPECT_EQ(procs.at(mainAt), "main");
    EXPECT_GE(2 * found, functions.size()) << found << " of " << functions.size() << "; missing:" << missing;
}

INSTANTIATE_TEST_SUITE_P(Processors, StrippedProgram,
                         ::testing::Values("elf/prog-x86_64", "elf/prog-i686", "elf/prog-arm", "elf/prog-mips",
                                           "elf/prog-mipsel", "elf/prog-ppc", "elf/prog-m68k", "elf/startup-sparc"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// Without static symbols, the dynamic symbols name the functions a
// program exports (MIPS: "_ZN3zav6mangleEi", which main reaches by a tail
// jump only), and the import relocations its PLT stubs (x86-64, RELA).
TEST(StrippedProgram, DynamicSymbolsAndRelaImportsNameCode)
{
    std::unique_ptr<BinaryFile> mips = LoadFixture("elf/prog-mips-stripped");
    ASSERT_TRUE(mips);
    bool mangle = false;
    for (const auto &[address, name] : AnalyzedProcs(*mips))
        mangle = mangle || (address == 0x8a0 && name == "zav::mangle(int )");
    EXPECT_TRUE(mangle);

    std::unique_ptr<BinaryFile> x86_64 = LoadFixture("elf/prog-x86_64-stripped");
    ASSERT_TRUE(x86_64);
    const std::map<uint64_t, std::string> procs = AnalyzedProcs(*x86_64);
    // readelf -r: .rela.plt slots of printf and puts; objdump -d: their
    // PLT stubs at 0x6d0 and 0x6b0.
    ASSERT_EQ(procs.count(0x6d0), 1u);
    EXPECT_EQ(procs.at(0x6d0), "printf");
    ASSERT_EQ(procs.count(0x6b0), 1u);
    EXPECT_EQ(procs.at(0x6b0), "puts");
}

// An untyped label ("marker") comes first at the address of the function
// "work", which only a pointer reaches: the address is still walked as a
// function, and the function's own symbol names it (as MIPS's "_ftext"
// section start gives way to the first function of the text).
TEST(StrippedProgram, UntypedLabelBeforeAFunctionGivesWayToIt)
{
    std::unique_ptr<BinaryFile> file = LoadFixture("elf/untyped-label-x86_64");
    ASSERT_TRUE(file);
    const std::map<uint64_t, std::string> procs = AnalyzedProcs(*file);
    // readelf -s: marker (NOTYPE LOCAL) and work (FUNC GLOBAL) at 0x40008b.
    ASSERT_EQ(procs.count(0x40008b), 1u);
    EXPECT_EQ(procs.at(0x40008b), "work");
}

// A shared library has no entry point (e_entry 0, which is its ELF header
// in an executable first segment): nothing is walked from there, and the
// library's functions are procedures.
TEST(StrippedProgram, SharedLibraryIsNotWalkedFromItsHeader)
{
    std::unique_ptr<BinaryFile> file = LoadFixture("elf/lib-i686.so");
    ASSERT_TRUE(file);
    GrowableArray<Symbol *> entry;
    EXPECT_FALSE(file->symbols.FindSymbols("_entry_", entry) && !entry.IsEmpty());
    const std::map<uint64_t, std::string> procs = AnalyzedProcs(*file);
    ASSERT_FALSE(procs.empty());
    // The first code lies beyond the headers, .hash, .dynsym and .dynstr.
    EXPECT_GE(procs.begin()->first, 0x100u);
}

} // namespace
