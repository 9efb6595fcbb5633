// Walks the .text of real x86_64 and i686 programs (tests/fixtures/x86) and
// requires every instruction length to equal objdump's, kept beside them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "processors/x86/Udis86.h"

namespace {

// ReadFile returns an empty vector when the file cannot be opened, and FindText then fails its
// 52-byte size check, so the assertion in WalkAndCompare reports the path instead of the test
// crashing.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

// Little-endian field of 1 to 8 bytes; false when it lies past the end.
bool Field(const std::vector<uint8_t>& file, uint64_t offset, unsigned size, uint64_t& value)
{
    if (offset > file.size() || file.size() - offset < size)
        return false;
    value = 0;
    for (unsigned i = 0; i < size; ++i)
        value |= uint64_t(file[offset + i]) << (8 * i);
    return true;
}

// The .text section of an ELF32 or ELF64 little-endian file: address and bytes.
bool FindText(const std::vector<uint8_t>& file, uint64_t& address, std::vector<uint8_t>& bytes)
{
    // 52 bytes is the size of an ELF32 header. Byte 5 must be 1, meaning little-endian data. A
    // class byte of 2 selects the 64-bit layout, and any other class value is read with the 32-bit
    // offsets.
    if (file.size() < 52 || std::memcmp(file.data(), "\x7f" "ELF", 4) != 0 || file[5] != 1)
        return false;
    bool is64 = file[4] == 2;
    uint64_t shoff, shentsize, shnum, shstrndx;
    // The same four header fields sit at different offsets in the two classes. For section header
    // offset, entry size, count and name-table index these are 0x28, 0x3a, 0x3c and 0x3e in ELF64,
    // and 0x20, 0x2e, 0x30 and 0x32 in ELF32. Addresses and offsets are 8 bytes wide in ELF64 and
    // 4 in ELF32.
    if (!Field(file, is64 ? 0x28 : 0x20, is64 ? 8 : 4, shoff) || !Field(file, is64 ? 0x3a : 0x2e, 2, shentsize) ||
        !Field(file, is64 ? 0x3c : 0x30, 2, shnum) || !Field(file, is64 ? 0x3e : 0x32, 2, shstrndx))
        return false;
    unsigned w = is64 ? 8 : 4;
    // Reads one section header's name offset, address, file offset and size. Each read goes
    // through Field, so any header lying past the end of the file yields false rather than an
    // out-of-range read.
    auto header = [&](uint64_t i, uint64_t& name, uint64_t& addr, uint64_t& off, uint64_t& size) {
        uint64_t at = shoff + i * shentsize;
        return shoff <= file.size() && Field(file, at, 4, name) && Field(file, at + (is64 ? 0x10 : 0x0c), w, addr) &&
               Field(file, at + (is64 ? 0x18 : 0x10), w, off) && Field(file, at + (is64 ? 0x20 : 0x14), w, size);
    };
    uint64_t name, addr, strOff, strSize;
    // The section-name string table must itself lie wholly inside the file before any name is
    // compared against it.
    if (shstrndx >= shnum || !header(shstrndx, name, addr, strOff, strSize) || strOff > file.size() ||
        file.size() - strOff < strSize)
        return false;
    for (uint64_t i = 0; i < shnum; ++i)
    {
        uint64_t off, size;
        if (!header(i, name, addr, off, size))
            return false;
        // Six bytes are compared so that the terminating NUL must match too; ".text.startup" is
        // therefore skipped. The strSize - name < 6 test keeps all six bytes inside the string
        // table.
        if (name >= strSize || strSize - name < 6 || std::memcmp(&file[strOff + name], ".text", 6) != 0)
            continue;
        // A .text whose bytes run past the end of the file fails the whole lookup rather than
        // moving on to a later section.
        if (off > file.size() || file.size() - off < size)
            return false;
        address = addr;
        bytes.assign(file.begin() + off, file.begin() + off + size);
        return true;
    }
    return false;
}

// objdump's instructions: address and length per line.
std::vector<std::pair<uint64_t, unsigned>> ReadLengths(const std::string& path)
{
    std::vector<std::pair<uint64_t, unsigned>> lengths;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return lengths;
    unsigned long long addr;
    unsigned len;
    // Each line is a hex address followed by a decimal length. Reading stops at the first line
    // that does not parse as both.
    while (std::fscanf(f, "%llx %u", &addr, &len) == 2)
        lengths.emplace_back(addr, len);
    std::fclose(f);
    return lengths;
}

void WalkAndCompare(const char* program, int mode)
{
    std::string base = std::string(ZAV_FIXTURES_DIR) + "/x86/" + program;
    std::vector<uint8_t> file = ReadFile(base);
    uint64_t address = 0;
    std::vector<uint8_t> text;
    ASSERT_TRUE(FindText(file, address, text)) << base;
    std::vector<std::pair<uint64_t, unsigned>> expected = ReadLengths(base + ".lengths");
    // An absent or empty lengths file would give an empty list, which would let the walk end at
    // once and pass; requiring more than 100 entries rules that out.
    ASSERT_GT(expected.size(), 100u) << base;

    ud_t u;
    ud_init(&u);
    size_t pos = 0, index = 0, bad = 0;
    while (pos < text.size() && index < expected.size())
    {
        // Mode, program counter and syntax are set again for every instruction, because each step
        // hands the decoder a fresh buffer starting at the current position.
        ud_set_mode(&u, uint8_t(mode));
        ud_set_pc(&u, address + pos);
        ud_set_syntax(&u, UD_SYN_INTEL);
        // The window is at most 32 bytes, which is more than the 15-byte instruction limit, and it
        // shrinks near the end of .text. For example, with 5 bytes left, avail is 5.
        size_t avail = text.size() - pos < 32 ? text.size() - pos : 32;
        ud_set_input_buffer(&u, text.data() + pos, avail);
        unsigned len = ud_disassemble(&u);
        const auto& want = expected[index];
        // Both address and length are compared. After one wrong length every later address is out
        // of step, so the walk gives up after 10 failures rather than flooding the log.
        if (want.first != address + pos || want.second != len)
        {
            ADD_FAILURE() << program << ": at 0x" << std::hex << address + pos << " length " << std::dec << len
                          << " (\"" << ud_insn_asm(&u) << "\"), objdump: 0x" << std::hex << want.first << " length "
                          << std::dec << want.second;
            if (++bad >= 10)
                return;
        }
        // A zero length (bytes that failed to decode) still advances one byte, so the loop always
        // makes progress.
        pos += len ? len : 1;
        ++index;
    }
    // Passing requires that the walk consumed .text exactly and used every objdump line, with
    // neither side left over.
    EXPECT_EQ(pos, text.size()) << program;
    EXPECT_EQ(index, expected.size()) << program;
}

TEST(X86ObjdumpLengths, X86_64ProgramText)
{
    WalkAndCompare("prog-x86_64", 64);
}

TEST(X86ObjdumpLengths, I686ProgramText)
{
    WalkAndCompare("prog-i686", 32);
}

}  // namespace
