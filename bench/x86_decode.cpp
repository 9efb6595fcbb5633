// Decoding speed of the udis86-style calls with text: walks the .text section
// of a large x86_64 ELF program the way the x86 processor decodes, one
// instruction per call with its own mode, pc and 32-byte input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "processors/x86/Udis86.h"

namespace {

// The .text bytes and address of an ELF64 little-endian file, found through
// its section headers (every offset and size checked against the file).
struct TextSection
{
    // A copy of the section's bytes; it stays empty when no file could be loaded.
    std::vector<uint8_t> bytes;
    // The section's sh_addr, the address of its first byte.
    uint64_t address = 0;
};

// Copies sizeof(T) raw bytes, so no alignment is needed. offset is compared with the size first,
// so file.size() - offset cannot wrap. For example, in a 100-byte file a uint32_t at 98 fails,
// because only 2 bytes remain.
template <typename T>
bool ReadAt(const std::vector<uint8_t>& file, uint64_t offset, T& value)
{
    if (offset > file.size() || file.size() - offset < sizeof(T))
        return false;
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return true;
}

bool LoadElfText(const char* path, TextSection& text)
{
    // The whole file is read into memory in 64 KiB chunks.
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> file;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
        file.insert(file.end(), buf, buf + n);
    std::fclose(f);
    // Requires at least the 64 bytes of an ELF64 header, the ELF magic, class 2 (64-bit) and data
    // encoding 1 (little-endian).
    if (file.size() < 64 || std::memcmp(file.data(), "\x7f" "ELF", 4) != 0 || file[4] != 2 || file[5] != 1)
        return false;
    uint64_t shoff = 0;
    uint16_t shentsize = 0, shnum = 0, shstrndx = 0;
    // Reads e_shoff, e_shentsize, e_shnum and e_shstrndx. An entry size under 64 cannot hold the
    // fields read below, and shstrndx >= shnum also rejects a file with no sections.
    if (!ReadAt(file, 0x28, shoff) || !ReadAt(file, 0x3a, shentsize) || !ReadAt(file, 0x3c, shnum) ||
        !ReadAt(file, 0x3e, shstrndx) || shentsize < 64 || shstrndx >= shnum)
        return false;
    // Reads sh_name, sh_addr, sh_offset and sh_size of entry i. The at >= shoff test rejects an
    // entry offset that wrapped around.
    auto header = [&](unsigned i, uint32_t& name, uint64_t& addr, uint64_t& off, uint64_t& size) {
        if (shoff > file.size())
            return false;
        uint64_t at = shoff + uint64_t(i) * shentsize;
        return at >= shoff && ReadAt(file, at, name) && ReadAt(file, at + 0x10, addr) &&
               ReadAt(file, at + 0x18, off) && ReadAt(file, at + 0x20, size);
    };
    uint32_t name;
    uint64_t addr, strOff, strSize;
    // The section-name string table must lie wholly inside the file.
    if (!header(shstrndx, name, addr, strOff, strSize) || strOff > file.size() || file.size() - strOff < strSize)
        return false;
    for (unsigned i = 0; i < shnum; ++i)
    {
        uint64_t off, size;
        if (!header(i, name, addr, off, size))
            return false;
        // Compares six bytes, the terminator included, so only a name exactly ".text" matches;
        // ".text.startup" does not.
        if (name >= strSize || strSize - name < 6 || std::memcmp(file.data() + strOff + name, ".text", 6) != 0)
            continue;
        if (off > file.size() || file.size() - off < size)
            return false;
        // The first section with that name wins, and text is changed only on success.
        text.bytes.assign(file.begin() + off, file.begin() + off + size);
        text.address = addr;
        return true;
    }
    // A file without a .text section fails.
    return false;
}

const TextSection& Program()
{
    // Loaded once per process and shared by every run of the benchmark.
    static TextSection text;
    static bool loaded = false;
    if (!loaded)
    {
        loaded = true;
        const char* env = std::getenv("ZAV_BENCH_ELF");
        // ZAV_BENCH_ELF is tried first when set, and a null entry is skipped. The first file that
        // loads wins.
        const char* candidates[] = {env, "/usr/bin/cmake", "/usr/bin/gdb", "/usr/bin/bash"};
        for (const char* path : candidates)
            if (path && LoadElfText(path, text))
                break;
    }
    return text;
}

void BM_X86DecodeWithText(benchmark::State& state)
{
    const TextSection& text = Program();
    if (text.bytes.empty())
    {
        state.SkipWithError("no x86_64 ELF program with a .text section found (set ZAV_BENCH_ELF)");
        return;
    }
    // One decoder state is reused for all instructions.
    ud_t u;
    ud_init(&u);
    uint64_t instructions = 0;
    size_t textChars = 0;
    for (auto _ : state)
    {
        size_t pos = 0;
        const size_t size = text.bytes.size();
        while (pos < size)
        {
            // Mode, pc, syntax and input are set again for each instruction, and that cost is
            // included in the timing.
            ud_set_mode(&u, 64);
            ud_set_pc(&u, text.address + pos);
            ud_set_syntax(&u, UD_SYN_INTEL);
            // Gives at most 32 bytes of input, and near the end only what remains (5 bytes if 5
            // are left).
            size_t avail = size - pos < 32 ? size - pos : 32;
            ud_set_input_buffer(&u, text.bytes.data() + pos, avail);
            unsigned len = ud_disassemble(&u);
            // Taking the length of the text makes the formatted output count.
            textChars += std::strlen(ud_insn_asm(&u));
            // A zero length still advances one byte, so the loop always moves forward and ends.
            pos += len ? len : 1;
            // Counts decode calls, zero-length ones included.
            ++instructions;
        }
    }
    benchmark::DoNotOptimize(textChars);
    // The rate is reported in instructions over all iterations.
    state.SetItemsProcessed(int64_t(instructions));
    // The size of the .text section decoded in each iteration.
    state.counters["text_bytes"] = double(text.bytes.size());
}
BENCHMARK(BM_X86DecodeWithText)->Unit(benchmark::kMillisecond);

}  // namespace
