// Helpers of the Mach-O tests.
#include "tests/binfile/macho/MachTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

std::string MachFixture(const char *name) { return std::string(ZAV_FIXTURES_DIR) + "/macho/" + name; }

std::vector<uint8_t> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes when `out` is destroyed on return, so the bytes are flushed before the caller
// opens the path; one tag always yields one path, so a later call with that tag overwrites the
// file.
std::string WriteTemp(const char *tag, const std::vector<uint8_t> &bytes)
{
    std::string path = testing::TempDir() + "zav-macho-" + tag;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Sections are created, then sorted, before libraries and the file map, which rely on the section
// list.
void LoadMacFile(BinaryFile &file)
{
    file.Open();
    file.CreateSections();
    file.SortSections();
    file.LoadLibraryNames();
    file.BuildFileMap();
}

std::multimap<uint64_t, std::string> Labels(const BinaryFile &file)
{
    std::multimap<uint64_t, std::string> out;
    for (AddrLocation *entry = file.symbols.symbolsByAddress.First(); entry;
         entry = file.symbols.symbolsByAddress.Next(entry)) {
        // Several symbols can share one address through `chain`, so each chained record is
        // visited, not only the first.
        for (AddrLocation *record = entry; record; record = record->chain) {
            const Symbol *symbol = static_cast<const Symbol *>(record->data);
            if (symbol && symbol->kind == kSymLabel)
                out.emplace(record->address.Value(), symbol->NameText());
        }
    }
    return out;
}

void Put32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value, bool bigEndian)
{
    // A value that would not fit whole is dropped, so offset 62 of a 64-byte buffer writes
    // nothing.
    if (offset + 4 > bytes.size())
        return;
    // For 0x11223344, big-endian stores 11 22 33 44 and little-endian 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i));
}

uint32_t Get32(const std::vector<uint8_t> &bytes, size_t offset, bool bigEndian)
{
    uint32_t value = 0;
    // Bytes past the end count as zero, so a read near the end keeps only the bytes that exist.
    for (int i = 0; i < 4 && offset + i < bytes.size(); ++i)
        value |= static_cast<uint32_t>(bytes[offset + i]) << (bigEndian ? 24 - 8 * i : 8 * i);
    return value;
}
