// Tests of the import stubs' names: the ELF reader against objdump's stub
// names on programs of every processor (FILE.plt and the .objdump
// listings; readelf's dynamic symbols for MIPS lazy-binding stubs, which
// objdump leaves unnamed), and the stub matchers on hand-made code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "binfile/ELFFile.h"
#include "binfile/ElfPltStubs.h"
#include "binfile/ElfRecords.h"
#include "binfile/Symbol.h"
#include "tests/binfile/elf/ElfTestSupport.h"

namespace {

std::string Fixture(const std::string &name) { return std::string(ZAV_FIXTURES_DIR) + "/" + name; }

using Stubs = std::vector<std::pair<uint64_t, std::string>>;

// objdump's stub names in a listing: "ADDRESS <NAME@plt>:" lines, and the
// linker's symbols of PowerPC position-independent stubs
// ("00000000.plt_pic32.NAME@@VERSION", "00008000.got2.plt_pic32.NAME").
Stubs ObjdumpStubs(const std::string &path)
{
    Stubs out;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        const size_t open = text.find(" <");
        if (open == std::string::npos || text.size() < 2 || text.compare(text.size() - 2, 2, ">:") != 0 ||
            text.find_first_not_of("0123456789abcdef") != open)
            continue;
        std::string name = text.substr(open + 2, text.size() - open - 4);
        const size_t pic = name.find(".plt_pic32.") != std::string::npos ? name.find(".plt_pic32.")
                                                                          : name.find(".plt_call32.");
        if (pic != std::string::npos)
            name = name.substr(name.find('.', pic + 1) + 1);
        else if (name.size() < 4 || name.compare(name.size() - 4, 4, "@plt") != 0)
            continue;
        name = name.substr(0, name.find('@'));
        out.emplace_back(std::stoull(text.substr(0, open), nullptr, 16), name);
    }
    return out;
}

// readelf's undefined dynamic functions with a value: MIPS lazy-binding
// stubs ("  7: 00400b00  0 FUNC  GLOBAL DEFAULT  UND printf@GLIBC_2.0 (3)").
Stubs ReadelfStubs(const std::string &path)
{
    Stubs out;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        std::string number, value, size, type, bind, visibility, index, name;
        if (!(fields >> number >> value >> size >> type >> bind >> visibility >> index >> name))
            continue;
        if (type != "FUNC" || index != "UND" || std::stoull(value, nullptr, 16) == 0)
            continue;
        out.emplace_back(std::stoull(value, nullptr, 16), name.substr(0, name.find('@')));
    }
    return out;
}

// The names of the labels at an address.
std::vector<std::string> LabelsAt(ELFFile &file, uint64_t address, bool &entry)
{
    std::vector<std::string> names;
    entry = false;
    for (AddrLocation *at = file.symbols.FindSymbolAt(Address(address)); at; at = at->chain) {
        const Symbol *symbol = static_cast<const Symbol *>(at->data);
        if (symbol && symbol->kind == kSymLabel) {
            names.emplace_back(symbol->NameText());
            entry = entry || (static_cast<const Label *>(symbol)->flags & Label::kEntry);
        }
    }
    return names;
}

struct StubFixture {
    const char *file;
    const char *listing; // beside the file: objdump's (.plt, .objdump) or readelf's (.dynsym)
    size_t stubs;        // stubs the listing names
};

class ElfStubNames : public ::testing::TestWithParam<StubFixture> {};

// Every stub objdump names carries a procedure label of the import's bare
// name (no "@plt", no version) and no other label.
TEST_P(ElfStubNames, MatchTheReferenceTools)
{
    const StubFixture &f = GetParam();
    const std::string listing = Fixture(std::string(f.file) + f.listing);
    const Stubs expected = std::strcmp(f.listing, ".dynsym") == 0 ? ReadelfStubs(listing) : ObjdumpStubs(listing);
    ASSERT_EQ(f.stubs, expected.size()) << listing;
    auto file = LoadElfFile(Fixture(f.file));
    for (const auto &[address, name] : expected) {
        bool entry = false;
        const std::vector<std::string> labels = LabelsAt(*file, address, entry);
        ASSERT_EQ(1u, labels.size()) << f.file << " at " << std::hex << address;
        EXPECT_EQ(name, labels[0]) << f.file << " at " << std::hex << address;
        EXPECT_TRUE(entry) << f.file << " " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ElfStubNames,
    ::testing::Values(StubFixture{"elf/prog-i686", ".plt", 6},          // jmp *ABS
                      StubFixture{"x86/prog-i686", ".plt", 6},          // jmp *D(%ebx), .plt.got too
                      StubFixture{"switch/i686-pie-O0", ".plt", 2},
                      StubFixture{"elf/prog-x86_64", ".plt", 6},        // jmp *D(%rip)
                      StubFixture{"dfcalls/calls-x86_64-O0", ".objdump", 1},
                      StubFixture{"dfcalls/calls-arm-O0", ".objdump", 4}, // add ip, pc; add ip, ip; ldr pc
                      StubFixture{"elf/prog-arm", ".plt", 8},
                      StubFixture{"switch/arm-O0", ".plt", 4},
                      StubFixture{"dfcalls/calls-ppc-O2", ".objdump", 3}, // lis r11; lwz r11; mtctr; bctr
                      StubFixture{"elf/prog-ppc", ".plt", 7},
                      StubFixture{"switch/ppc-O0", ".plt", 3},          // through r30: GOT and .got2
                      // Through r30 at the .got2 piece of the caller's object: the
                      // linker's stub symbols name them.
                      StubFixture{"callargs/passing-ppc-O0", ".objdump", 9},
                      StubFixture{"callargs/passing-ppc-O2", ".objdump", 8},
                      StubFixture{"elf/prog-m68k", ".plt", 7},          // jmp ([%pc, D])
                      StubFixture{"m68k/sample-default-O2", ".plt", 6},
                      StubFixture{"switch/m68k-O0", ".plt", 2},
                      StubFixture{"elf/prog-sparc64", ".plt", 7},       // the slot is the stub
                      StubFixture{"mips/plt-be", ".plt", 3},            // lui t7; lw t9; jr t9; addiu t8
                      StubFixture{"mips/plt-el", ".plt", 3},
                      StubFixture{"dfcalls/calls-mips-O0", ".dynsym", 2}, // lw t9, -0x7ff0(gp); ...; li t8, N
                      StubFixture{"mips/prog-el", ".dynsym", 3},
                      StubFixture{"switch/mips-O0", ".dynsym", 1}),
    [](const ::testing::TestParamInfo<StubFixture> &info) {
        std::string name = info.param.file;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// --- The matchers on hand-made code ---------------------------------------

struct MatcherCase {
    const char *what;
    PltTarget target;
    uint64_t address;
    std::vector<uint8_t> code;
    std::vector<PltStub> expected;
};

PltTarget Target(uint16_t machine, bool is32, bool big, std::vector<uint64_t> bases = {})
{
    PltTarget target;
    target.machine = machine;
    target.is32 = is32;
    target.codeBigEndian = big;
    target.bases = std::move(bases);
    return target;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, bool big)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(big ? w >> (24 - 8 * i) : w >> (8 * i)));
    return out;
}

PltStub Slot(uint64_t address, uint64_t slot) { return PltStub{address, PltSlotKind::kAddress, slot}; }
PltStub Symbol(uint64_t address, uint64_t index) { return PltStub{address, PltSlotKind::kDynamicSymbol, index}; }

TEST(ElfPltStubMatchers, Forms)
{
    const std::vector<MatcherCase> cases = {
        {"i386 jmp *D(%ebx) behind endbr32, one candidate per base", Target(kEm386, true, false, {0x4000, 0x5000}),
         0x1000, {0xF3, 0x0F, 0x1E, 0xFB, 0xFF, 0xA3, 0x0C, 0x00, 0x00, 0x00}, {Slot(0x1000, 0x400C), Slot(0x1000, 0x500C)}},
        {"i386 jmp *D(%ebx) without a base", Target(kEm386, true, false), 0x1000, {0xFF, 0xA3, 0x0C, 0, 0, 0}, {}},
        {"x86-64 endbr64; bnd jmp *D(%rip), negative D", Target(kEmX86_64, false, false), 0x2000,
         {0xF3, 0x0F, 0x1E, 0xFA, 0xF2, 0xFF, 0x25, 0xF0, 0xFF, 0xFF, 0xFF}, {Slot(0x2000, 0x2000 + 11 - 0x10)}},
        {"x86 jump cut by the section's end", Target(kEm386, true, false), 0x1000, {0xFF, 0x25, 0x00, 0x20, 0x00}, {}},
        {"ARM short form", Target(kEmArm, true, false), 0x102DC, Words({0xE28FC600, 0xE28CCA01, 0xE5BCFD2C}, false),
         {Slot(0x102DC, 0x102DC + 8 + 0x1000 + 0xD2C)}},
        {"ARM long form, downward load, big-endian code", Target(kEmArm, true, true), 0x8000,
         Words({0xE28FC601, 0xE28CCA01, 0xE28CCA02, 0xE53CF010}, true), {Slot(0x8000, 0x8000 + 8 + 0x100000 + 0x3000 - 0x10)}},
        {"ARM form whose load lies past the end", Target(kEmArm, true, false), 0x8000, Words({0xE28FC600, 0xE28CCA01}, false), {}},
        {"MIPS non-PIC entry, negative low half", Target(kEmMips, true, true), 0x400780,
         Words({0x3C0F0042, 0x8DF9F7C0, 0x03200008, 0x25F8F7C0}, true), {Slot(0x400780, 0x41F7C0)}},
        {"MIPS lazy stub, small index", Target(kEmMips, true, false), 0x400AF0,
         Words({0x8F998010, 0x03E07825, 0x0320F809, 0x24180008}, false), {Symbol(0x400AF0, 8)}},
        {"MIPS lazy stub, large index (lui; ori)", Target(kEmMips, true, true), 0x400AF0,
         Words({0x8F998010, 0x03E07821, 0x3C180001, 0x0320F809, 0x37180002}, true), {Symbol(0x400AF0, 0x10002)}},
        {"MIPS lazy stub, negative addiu", Target(kEmMips, true, true), 0x400AF0,
         Words({0x8F998010, 0x03E07825, 0x0320F809, 0x2418FFFF}, true), {}},
        {"PowerPC absolute", Target(kEmPpc, true, true), 0x10000870,
         Words({0x3D601000, 0x816B2004, 0x7D6903A6, 0x4E800420}, true), {Slot(0x10000870, 0x10002004)}},
        {"PowerPC through r30, both bases", Target(kEmPpc, true, true, {0x1FFF4, 0x27ED4}), 0x8E0,
         Words({0x817E8130, 0x7D6903A6, 0x4E800420}, true), {Slot(0x8E0, 0x1FFF4 - 0x7ED0), Slot(0x8E0, 0x20004)}},
        {"PowerPC wraps at 32 bits", Target(kEmPpc, true, true), 0x100,
         Words({0x3D60FFFF, 0x816B8000, 0x7D6903A6, 0x4E800420}, true), {Slot(0x100, 0xFFFE8000)}},
        {"m68k jmp ([%pc, D])", Target(kEm68k, true, true), 0x8000040C,
         {0x4E, 0xFB, 0x01, 0x71, 0x00, 0x00, 0x3C, 0x02}, {Slot(0x8000040C, 0x80004010)}},
        {"m68k ColdFire move.l; move.l; rts", Target(kEm68k, true, true), 0x1000,
         {0x20, 0x3C, 0x00, 0x00, 0x10, 0x00, 0x2E, 0xFB, 0x08, 0xFA, 0x4E, 0x75}, {Slot(0x1000, 0x2002)}},
        {"SPARC: nothing looked for", Target(kEmSparcV9, false, true), 0x1000, Words({0x03000028, 0x306FFFDF}, true), {}},
    };
    for (const MatcherCase &c : cases) {
        std::vector<PltStub> found;
        FindPltStubs(c.target, c.address, c.code.data(), c.code.size(), found);
        ASSERT_EQ(c.expected.size(), found.size()) << c.what;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(c.expected[i].address, found[i].address) << c.what;
            EXPECT_EQ(c.expected[i].kind, found[i].kind) << c.what;
            EXPECT_EQ(c.expected[i].value, found[i].value) << c.what;
        }
    }
}

TEST(ElfPltStubMatchers, SectionsLookedAt)
{
    EXPECT_TRUE(PltSectionMayHoldStubs(kEm386, ".plt"));
    EXPECT_TRUE(PltSectionMayHoldStubs(kEmX86_64, ".plt.sec"));
    EXPECT_TRUE(PltSectionMayHoldStubs(kEm386, ".plt.got"));
    // A tail call through a slot in x86 code is no stub.
    EXPECT_FALSE(PltSectionMayHoldStubs(kEmX86_64, ".text"));
    EXPECT_FALSE(PltSectionMayHoldStubs(kEm386, nullptr));
    // PowerPC puts its stubs at the end of .text.
    EXPECT_TRUE(PltSectionMayHoldStubs(kEmPpc, ".text"));
}

// A lazy-binding stub whose index lies past the dynamic symbol table, and
// one whose slot names nothing, name nothing (and read nothing outside
// the file).
TEST(ElfPltStubs, IndexesAndSlotsFromTheFileAreChecked)
{
    const std::string source = Fixture("dfcalls/calls-mips-O0");
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // .MIPS.stubs at file offset 0xAF0: two stubs of four words; the
    // printf stub's "li t8, 7" is at 0xB0C.
    ASSERT_GT(bytes.size(), 0xB10u);
    ASSERT_EQ(0x24, static_cast<uint8_t>(bytes[0xB0C]));
    ASSERT_EQ(0x18, static_cast<uint8_t>(bytes[0xB0D]));
    for (uint16_t index : {0x7FFF, 0x0000}) {
        bytes[0xB0E] = static_cast<char>(index >> 8);
        bytes[0xB0F] = static_cast<char>(index);
        const std::string path = testing::TempDir() + "stub-index.elf";
        {
            std::ofstream out(path, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        auto file = LoadElfFile(path);
        bool entry = false;
        // Index 0 names the empty null symbol: no label from the stub,
        // only the static table's versioned name.
        const std::vector<std::string> labels = LabelsAt(*file, 0x400B00, entry);
        ASSERT_EQ(1u, labels.size()) << index;
        EXPECT_EQ("printf@GLIBC_2.0", labels[0]) << index;
        std::remove(path.c_str());
    }
}

} // namespace
