// Instruction lengths over the .text of compiled m68k programs agree with the
// lengths the m68k binutils disassembler gives (lists made by the fixtures'
// regenerate script).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "processors/m68k/M68kDecoder.h"

namespace {

// Address and contents of the .text section of one fixture file.
struct Section {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

uint32_t Be32(const std::vector<uint8_t> &f, size_t at)
{
    // Reads a big-endian 32-bit value; callers check the range first.
    return (uint32_t(f[at]) << 24) | (uint32_t(f[at + 1]) << 16) | (uint32_t(f[at + 2]) << 8) | f[at + 3];
}
uint16_t Be16(const std::vector<uint8_t> &f, size_t at) { return static_cast<uint16_t>((f[at] << 8) | f[at + 1]); }

// Finds .text in a big-endian 32-bit ELF file; false when it has none.
bool ReadText(const std::string &path, Section &text)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Needs at least the 52-byte 32-bit ELF header, the 0x7f magic, class 1 (32-bit) and data 2
    // (big-endian).
    if (f.size() < 52 || f[0] != 0x7f || f[4] != 1 || f[5] != 2)
        return false;
    uint32_t shoff = Be32(f, 32);
    // Header offsets: section entry size at 46, count at 48, section-name table index at 50.
    uint16_t shentsize = Be16(f, 46), shnum = Be16(f, 48), shstrndx = Be16(f, 50);
    // Each entry needs at least 40 bytes, so the name, address, offset and size fields at 0, 12,
    // 16 and 20 can be read.
    if (shentsize < 40 || shstrndx >= shnum)
        return false;
    // The product is done in 64 bits, so a large count times the entry size cannot wrap before it
    // is compared with the file size.
    if (shoff > f.size() || uint64_t(shnum) * shentsize > f.size() - shoff)
        return false;
    size_t strtab = shoff + size_t(shstrndx) * shentsize;
    uint32_t strOff = Be32(f, strtab + 16), strSize = Be32(f, strtab + 20);
    if (strOff > f.size() || strSize > f.size() - strOff)
        return false;
    for (unsigned i = 0; i < shnum; ++i) {
        size_t sh = shoff + size_t(i) * shentsize;
        uint32_t name = Be32(f, sh), addr = Be32(f, sh + 12), off = Be32(f, sh + 16), size = Be32(f, sh + 20);
        // strnlen stops at the end of the name table, so a name without a terminator is never read
        // past it.
        if (name >= strSize ||
            std::string(reinterpret_cast<const char *>(&f[strOff + name]),
                        strnlen(reinterpret_cast<const char *>(&f[strOff + name]), strSize - name)) != ".text")
            continue;
        if (off > f.size() || size > f.size() - off)
            return false;
        // Takes the first section named .text.
        text.address = addr;
        text.bytes.assign(f.begin() + off, f.begin() + off + size);
        return true;
    }
    return false;
}

// Decodes at each address listed in the fixture's .lengths file and compares the length against
// the binutils length.
void CompareLengths(const char *name)
{
    std::string base = std::string(ZAV_FIXTURES_DIR) + "/m68k/" + name;
    Section text;
    ASSERT_TRUE(ReadText(base, text)) << base;
    std::ifstream list(base + ".lengths");
    ASSERT_TRUE(list.good()) << base << ".lengths";
    std::string line;
    int compared = 0, mismatches = 0;
    while (std::getline(list, line)) {
        unsigned long addr = 0;
        int expected = 0;
        // Each line holds a hex address and a decimal length. Lines in any other form are skipped.
        if (sscanf(line.c_str(), "%lx %d", &addr, &expected) != 2)
            continue;
        // A listed address outside .text ends the test, because the offset would be wrong.
        ASSERT_GE(addr, text.address);
        size_t off = addr - text.address;
        ASSERT_LT(off, text.bytes.size());
        char buf[128];
        int got = m68k_disassemble(text.bytes.data() + off, text.bytes.size() - off, static_cast<uint32_t>(addr), buf,
                                   sizeof buf);
        ++compared;
        // Counts every mismatch but reports only the first 20.
        if (got != expected && ++mismatches <= 20)
            ADD_FAILURE() << name << " at " << std::hex << addr << std::dec << ": length " << got << " (" << buf
                          << "), objdump " << expected;
    }
    // Fails if fewer than 301 lines were checked, so a short or mostly unreadable list cannot
    // pass.
    EXPECT_GT(compared, 300);
    EXPECT_EQ(mismatches, 0);
}

TEST(M68kFixtures, LengthsMatchObjdump68030Os) { CompareLengths("sample-68030-Os"); }
TEST(M68kFixtures, LengthsMatchObjdumpDefaultO2) { CompareLengths("sample-default-O2"); }

} // namespace
