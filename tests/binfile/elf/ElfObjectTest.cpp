// Relocatable ELF objects: sections laid out, undefined symbols given
// slots, relocations applied to the bytes every read sees; and the stubs
// through which a shared library calls its own exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "binfile/ELFFile.h"
#include "binfile/Section.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "tests/binfile/elf/ElfTestSupport.h"

namespace {

std::string Fixture(const char *dir, const char *name)
{
    return std::string(ZAV_FIXTURES_DIR) + "/" + dir + "/" + name;
}

const Section *SectionNamed(const ELFFile &file, const char *name)
{
    for (int i = 0; i < file.SectionCount(); ++i)
        if (std::strcmp(file.SectionAt(i)->name.Text(), name) == 0)
            return file.SectionAt(i);
    return nullptr;
}

// The name of the symbol at an address (a label or a variable), and whether
// it is an import stub.
std::string NameAt(const ELFFile &file, uint64_t address, bool &stub)
{
    stub = false;
    const AddrLocation *at = file.symbols.FindSymbolAt(Address(address));
    const Symbol *symbol = at ? static_cast<const Symbol *>(at->data) : nullptr;
    if (!symbol)
        return "";
    stub = symbol->kind == kSymLabel && (static_cast<const Label *>(symbol)->flags & Label::kImportStub);
    return symbol->NameText() ? symbol->NameText() : "";
}

} // namespace

// Each relocated field (read against objdump -dr of the fixture) designates
// its symbol: a call the function's import stub, a data reference the
// variable of its slot, a reference to the object's own data the address of
// that section's symbol.
TEST(ElfObject, RelocatedFieldsNameTheirSymbols)
{
    enum Decode { kRel32, kAbs32, kArmBranch, kMipsJump };
    struct Case {
        const char *file;
        uint32_t offset; // of the field (ARM, MIPS: of the instruction) in .text
        Decode decode;
        const char *name; // at the designated address
        bool stub;
    } cases[] = {
        {"objects-x86_64.o", 0x0a, kRel32, "strlen", true},   // R_X86_64_PLT32
        {"objects-x86_64.o", 0x10, kRel32, "limit", false},   // R_X86_64_PC32
        {"objects-x86_64.o", 0x23, kRel32, "exit", true},
        {"objects-x86_64.o", 0x52, kAbs32, "names", false},   // R_X86_64_32S .rodata
        {"objects-i686.o", 0x10, kRel32, "strlen", true},     // R_386_PC32 after E8
        {"objects-i686.o", 0x16, kAbs32, "limit", false},     // R_386_32
        {"objects-i686.o", 0x74, kRel32, "printf", true},
        {"objects-arm.o", 0x0c, kArmBranch, "strlen", true},  // R_ARM_CALL
        {"objects-arm.o", 0x2c, kAbs32, "limit", false},      // R_ARM_ABS32
        {"objects-arm.o", 0x80, kArmBranch, "printf", true},  // R_ARM_JUMP24
        {"objects-mipsel.o", 0x0c, kMipsJump, "strlen", true}, // R_MIPS_26
        {"objects-mipsel.o", 0x30, kMipsJump, "exit", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.name);
        auto file = LoadElfFile(Fixture("elfobj", c.file));
        const Section *text = SectionNamed(*file, ".text");
        ASSERT_TRUE(text);
        EXPECT_GE(text->start.Value(), 0x10000000u);
        ASSERT_TRUE(file->Seek(text->fileOffset + c.offset));
        const uint32_t field = file->ReadU32();
        const uint64_t place = text->start.Value() + c.offset;
        uint64_t designated = 0;
        switch (c.decode) {
        case kRel32: designated = uint32_t(place + 4 + field); break;
        case kAbs32: designated = field; break;
        case kArmBranch:
            designated = uint32_t(place + 8 + (uint32_t(int32_t(field << 8) >> 8) << 2));
            break;
        case kMipsJump: designated = ((place + 4) & 0xF0000000u) | ((field & 0x3FFFFFF) << 2); break;
        }
        bool stub = false;
        EXPECT_EQ(NameAt(*file, designated, stub), c.name) << std::hex << designated;
        EXPECT_EQ(stub, c.stub);
    }
}

// Position-independent objects. i386: "add $_GLOBAL_OFFSET_TABLE_, %ebx" after
// the pc thunk leaves 0 in ebx (the GOT's stand-in), so each GOTOFF field
// is its symbol's address; a load of an external's address from its GOT
// slot becomes a lea of that address.
TEST(ElfObject, PositionIndependentCode)
{
    auto file = LoadElfFile(Fixture("elfobj", "objects-i686-pic.o"));
    const Section *text = SectionNamed(*file, ".text");
    ASSERT_TRUE(text);
    auto wordAt = [&](uint32_t offset) {
        EXPECT_TRUE(file->Seek(text->fileOffset + offset));
        return file->ReadU32();
    };
    // The thunk returns 6 (the add's address); 6 plus the field is 0.
    EXPECT_EQ(uint32_t(text->start.Value() + 6 + wordAt(0x08)), 0u);
    bool stub = true;
    EXPECT_EQ(NameAt(*file, wordAt(0x6a), stub), "names"); // GOTOFF .data.rel.ro.local
    EXPECT_FALSE(stub);
    EXPECT_EQ(NameAt(*file, wordAt(0x22), stub), "limit"); // GOT32X
    ASSERT_TRUE(file->Seek(text->fileOffset + 0x20));
    EXPECT_EQ(file->ReadByte(), 0x8D); // was mov (8B)

    // x86-64: "mov limit@GOTPCREL(%rip), %rdx" becomes "lea limit(%rip), %rdx".
    auto wide = LoadElfFile(Fixture("elfobj", "objects-x86_64-pic.o"));
    const Section *wideText = SectionNamed(*wide, ".text");
    ASSERT_TRUE(wideText);
    ASSERT_TRUE(wide->Seek(wideText->fileOffset + 0x0f));
    EXPECT_EQ(wide->ReadByte(), 0x8D);
    ASSERT_TRUE(wide->Seek(wideText->fileOffset + 0x11));
    const uint32_t displacement = wide->ReadU32();
    EXPECT_EQ(NameAt(*wide, uint32_t(wideText->start.Value() + 0x15 + displacement), stub), "limit");

    // MIPS: the object gets the GOT a linker would make. "lui gp,
    // %hi(_gp_disp); addiu gp, gp, %lo(_gp_disp)" add up to gp less the
    // lui's address; "lw t9, %call16(strlen)(gp)" reads strlen's slot, "lw
    // v1, %got(limit)(gp)" limit's.
    auto mips = LoadElfFile(Fixture("elfobj", "objects-mipsel-pic.o"));
    const Section *mipsText = SectionNamed(*mips, ".text");
    ASSERT_TRUE(mipsText);
    EXPECT_EQ(mips->gpValue.Value(), kElfMipsObjectGp);
    auto mipsWord = [&](uint32_t offset) {
        EXPECT_TRUE(mips->Seek(mipsText->fileOffset + offset));
        return mips->ReadU32();
    };
    const uint32_t hi = mipsWord(0x00), lo = mipsWord(0x04);
    EXPECT_EQ(uint32_t(mipsText->start.Value() + ((hi & 0xFFFF) << 16) + uint32_t(int32_t(int16_t(lo & 0xFFFF)))),
              uint32_t(kElfMipsObjectGp));
    const struct {
        uint32_t offset; // of the lw
        const char *name;
        bool stub;
    } loads[] = {{0x1c, "strlen", true}, {0x30, "limit", false}, {0x48, "exit", true}};
    for (const auto &load : loads) {
        SCOPED_TRACE(load.name);
        const uint32_t lw = mipsWord(load.offset);
        EXPECT_EQ(lw >> 26, 0x23u); // still a load, of the slot's word
        uint64_t word = 0;
        ASSERT_TRUE(mips->ObjectGotWord(kElfMipsObjectGp + int64_t(int16_t(lw & 0xFFFF)), word));
        EXPECT_EQ(NameAt(*mips, word, stub), load.name);
        EXPECT_EQ(stub, load.stub);
    }
}

// MIPS lui/lw pairs (HI16, LO16) join into the address of their symbol.
TEST(ElfObject, MipsHighAndLowHalves)
{
    auto file = LoadElfFile(Fixture("elfobj", "objects-mipsel.o"));
    const Section *text = SectionNamed(*file, ".text");
    ASSERT_TRUE(text);
    ASSERT_TRUE(file->Seek(text->fileOffset + 0x14)); // lui v1,%hi(limit)
    const uint32_t hi = file->ReadU32();
    ASSERT_TRUE(file->Seek(text->fileOffset + 0x20)); // lw v1,%lo(limit)(v1)
    const uint32_t lo = file->ReadU32();
    const uint32_t address = ((hi & 0xFFFF) << 16) + uint32_t(int32_t(int16_t(lo & 0xFFFF)));
    bool stub = true;
    EXPECT_EQ(NameAt(*file, address, stub), "limit");
    EXPECT_FALSE(stub);
}

// A library calling its own export through its PLT: the stub passes its
// callers on to the export and starts no procedure of its own.
TEST(ElfObject, StubsOfOwnExports)
{
    const struct {
        const char *file;
        uint64_t stub, exported;
    } cases[] = {
        {"libownexports-x86_64.so", 0x1030, 0x1110},
        {"libownexports-i686.so", 0x1030, 0x1150},
        {"libownexports-arm.so", 0x288, 0x3C4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        auto file = LoadElfFile(Fixture("ownexports", c.file));
        Address entry;
        ASSERT_TRUE(file->symbols.OwnExportOfStub(Address(c.stub), entry));
        EXPECT_EQ(entry.Value(), c.exported);
        bool stub = false;
        EXPECT_EQ(NameAt(*file, c.stub, stub), "sum_z");
        EXPECT_TRUE(stub);
        const AddrLocation *at = file->symbols.FindSymbolAt(Address(c.stub));
        EXPECT_FALSE(static_cast<const Label *>(at->data)->flags & Label::kEntry);
        // The export itself is no stub of anything.
        EXPECT_FALSE(file->symbols.OwnExportOfStub(Address(c.exported), entry));
    }
}
