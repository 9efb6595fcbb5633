// Regression inputs found by the fuzz targets (fuzz/): each fixture in
// tests/fixtures/hostile is loaded the way the target that found it did,
// and must load without a sanitizer report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/ELFFile.h"
#include "binfile/FormatDetection.h"

namespace {

std::vector<uint8_t> ReadFixture(const std::string &name)
{
    std::ifstream in(std::string(ZAV_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A temporary file holding some bytes, removed at the end.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t> &bytes)
    {
        char name[] = "/tmp/zav-hostile-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0)
            return;
        if (bytes.empty() || write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
            path_ = name;
        close(fd);
    }
    ~TempFile()
    {
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    const char *Path() const { return path_.c_str(); }

private:
    std::string path_;
};

// Opens the bytes as "open" does: format detection, sections, library
// names and the file map (which runs the DWARF reader on ELF files).
void Load(const std::vector<uint8_t> &bytes)
{
    TempFile temp(bytes);
    std::unique_ptr<BinaryFile> file(OpenBinaryFile(temp.Path(), nullptr));
    ASSERT_TRUE(file);
    file->CreateSections();
    file->SortSections();
    file->LoadLibraryNames();
    file->BuildFileMap();
}

// Loads the bytes with the ELF reader, as the DWARF fuzz target does.
void LoadElf(const std::vector<uint8_t> &bytes)
{
    TempFile temp(bytes);
    ELFFile file(temp.Path());
    ASSERT_TRUE(file.Open());
    file.CreateSections();
    file.SortSections();
    file.BuildFileMap();
}

// The little-endian 32-bit ELF image with the size of its .debug_info
// section header changed.
void SetDebugInfoSize(std::vector<uint8_t> &image, uint32_t size)
{
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(image[at] | image[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const uint32_t shoff = u32(0x20), shentsize = u16(0x2E), shnum = u16(0x30), shstrndx = u16(0x32);
    const uint32_t names = u32(shoff + shstrndx * shentsize + 0x10);
    for (uint32_t i = 0; i < shnum; ++i) {
        const size_t header = shoff + i * shentsize;
        const char *name = reinterpret_cast<const char *>(&image[names + u32(header)]);
        if (!std::strcmp(name, ".debug_info")) {
            std::memcpy(&image[header + 0x14], &size, 4);
            return;
        }
    }
    FAIL() << "no .debug_info";
}

// A file whose DWARF read ends inside a unit (its .debug_info cut in the
// middle of the first unit) left that unit's module as the reader's
// current module; once the file was closed, the next file's unit without
// a compile-unit entry ended by sorting the freed module's line tables.
TEST(HostileInput, DwarfReadEndedInsideAUnitLeavesNoModuleBehind)
{
    std::vector<uint8_t> cut = ReadFixture("dwarf/i686-d2.elf");
    ASSERT_FALSE(cut.empty());
    SetDebugInfoSize(cut, 0x40);
    Load(cut);
    Load(ReadFixture("hostile/dwarf-unit-without-module.elf"));
}

// A subprogram whose referenced entry (specification or abstract origin)
// cannot be read: that read ends the reader, and the function already made
// for the entry was lost (the leak checker at exit shows it).
TEST(HostileInput, DwarfSubprogramWhoseReferenceEndsTheReadLeaksNothing)
{
    const std::vector<uint8_t> image = ReadFixture("hostile/dwarf-subprogram-reference-cut-short.elf");
    ASSERT_FALSE(image.empty());
    LoadElf(image);
}

} // namespace
