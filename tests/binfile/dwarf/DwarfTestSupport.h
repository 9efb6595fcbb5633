// Test support for the DWARF reader: a writer of small ELF files with given
// sections, a byte builder for hand-made debug information, a runner of
// DwarfMain that captures what it prints, and an entry recorder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "binfile/dwarf/DwarfMain.h"
#include "binfile/dwarf/DwarfReader.h"

namespace dwarftest {

// Little- or big-endian bytes, LEB128 and strings.
struct Bytes {
    std::vector<uint8_t> b;
    bool little = true;
    Bytes &u8(uint64_t v) { b.push_back((uint8_t)v); return *this; }
    Bytes &un(uint64_t v, int n)
    {
        for (int i = 0; i < n; i++)
            b.push_back((uint8_t)(little ? v >> (8 * i) : v >> (8 * (n - 1 - i))));
        return *this;
    }
    Bytes &u16(uint64_t v) { return un(v, 2); }
    Bytes &u32(uint64_t v) { return un(v, 4); }
    Bytes &u64(uint64_t v) { return un(v, 8); }
    Bytes &uleb(uint64_t v)
    {
        do {
            uint8_t byte = v & 0x7F;
            v >>= 7;
            b.push_back(byte | (v ? 0x80 : 0));
        } while (v);
        return *this;
    }
    Bytes &str(const std::string &s)
    {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
    Bytes &raw(const std::vector<uint8_t> &more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    size_t size() const { return b.size(); }
};

struct ElfSection {
    std::string name;
    std::vector<uint8_t> data;
    uint64_t address = 0;
    uint64_t align = 1;
};

// A 64-bit little-endian ELF file: header, the sections' bytes, the section
// name table and the section headers (null section first, names last).
inline std::vector<uint8_t> BuildElf(const std::vector<ElfSection> &sections, bool noSections = false)
{
    Bytes out;
    out.raw({0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<uint64_t> offsets;
    Bytes body;
    for (const ElfSection &s : sections) {
        offsets.push_back(64 + body.size());
        body.raw(s.data);
    }
    Bytes names;
    names.u8(0);
    std::vector<uint32_t> nameAt;
    for (const ElfSection &s : sections) {
        nameAt.push_back((uint32_t)names.size());
        names.str(s.name);
    }
    uint32_t shstrName = (uint32_t)names.size();
    names.str(".shstrtab");
    uint64_t namesAt = 64 + body.size();
    body.raw(names.b);
    uint64_t shoff = 64 + body.size();
    uint16_t count = noSections ? 0 : (uint16_t)(sections.size() + 2);
    out.u16(1).u16(62).u32(1).u64(0).u64(0).u64(shoff).u32(0);
    out.u16(64).u16(56).u16(0).u16(64).u16(count).u16((uint16_t)(sections.size() + 1));
    out.raw(body.b);
    out.raw(std::vector<uint8_t>(64, 0));
    for (size_t i = 0; i < sections.size(); i++)
        out.u32(nameAt[i]).u32(1).u64(0).u64(sections[i].address).u64(offsets[i])
            .u64(sections[i].data.size()).u32(0).u32(0).u64(sections[i].align).u64(0);
    out.u32(shstrName).u32(3).u64(0).u64(0).u64(namesAt).u64(names.size()).u32(0).u32(0).u64(1).u64(0);
    return out.b;
}

inline std::string WriteTemp(const std::string &name, const std::vector<uint8_t> &bytes)
{
    std::string path = ::testing::TempDir() + "dwarf-" + name;
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return path;
}

inline std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One entry as the reader met it.
struct SeenEntry {
    uint64_t offset;
    uint32_t depth;
    uint32_t tag;
    DwarfAttributes attrs;   // meaningful for entries other than null ones
    bool operator==(const SeenEntry &o) const
    {
        return offset == o.offset && depth == o.depth && tag == o.tag;
    }
};

inline std::vector<SeenEntry> &Seen()
{
    static std::vector<SeenEntry> seen;
    return seen;
}

inline void Record(const DwarfReader &r, uint32_t tag)
{
    SeenEntry e{};
    e.offset = r.entryOffset;
    e.depth = r.OpenCount();
    e.tag = tag;
    if (tag)
        e.attrs = r.attrs;
    Seen().push_back(e);
}

// What one DwarfMain call did.
struct RunResult {
    int code = -1;
    bool threw = false;
    std::string out, err;
};

// Runs DwarfMain as the ELF reader does (the exception caught), recording
// every entry and capturing standard output and standard error.
inline RunResult Run(std::vector<const char *> args)
{
    RunResult r;
    Seen().clear();
    gDwarfEntryObserver = Record;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
        r.code = DwarfMain((int)args.size(), args.data());
    } catch (int) {
        r.threw = true;
    }
    fflush(stdout);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    gDwarfEntryObserver = nullptr;
    return r;
}

inline RunResult RunPath(const std::string &path)
{
    return Run({"zav", path.c_str()});
}

} // namespace dwarftest
