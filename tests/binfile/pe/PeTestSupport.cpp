// Helpers of the PE reader tests.
#include "PeTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "binfile/FormatDetection.h"
#include "binfile/Symbol.h"
#include "foundation/NameTable.h"

// Fixtures are read from the pe folder under the fixtures directory.
std::string PeFixture(const char *name) { return std::string(ZAV_FIXTURES_DIR) + "/pe/" + name; }

std::vector<uint8_t> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterators copy every byte unchanged, whitespace included; a path that
    // cannot be opened yields an empty vector, which callers assert against.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WriteTemp(const char *name, const std::vector<uint8_t> &bytes)
{
    // Reusing a name truncates and replaces the earlier file; the path is returned without
    // checking whether the write succeeded.
    std::string path = testing::TempDir() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::unique_ptr<BinaryFile> LoadFile(const std::string &path)
{
    // A null result is returned as is; for an opened file the four loading steps always run in
    // this fixed order.
    std::unique_ptr<BinaryFile> file(OpenBinaryFile(path.c_str(), nullptr));
    if (file) {
        file->CreateSections();
        file->SortSections();
        file->LoadLibraryNames();
        file->BuildFileMap();
    }
    return file;
}

std::string MapText(BinaryFile &file)
{
    std::string text;
    char line[400];
    // Prints one line per file map region: file offset, size and flags in hex, start address, then
    // name and view command separated by '|', the form the map expectations match.
    for (int i = 0; i < file.fileMap.Count(); ++i) {
        const Section *r = file.fileMap.At(i);
        // Text longer than the 400-byte buffer is truncated by snprintf.
        snprintf(line, sizeof line, "%x %x %x %" PRIx64 " %s|%s\n", r->fileOffset, r->size, r->flags, r->start.Value(),
                 r->name.Text(), r->viewCommand.Text());
        text += line;
    }
    return text;
}

std::string SectionText(BinaryFile &file)
{
    std::string text;
    char line[400];
    for (int i = 0; i < file.SectionCount(); ++i) {
        const Section *s = file.SectionAt(i);
        snprintf(line, sizeof line, "%s %x %x %x %" PRIx64 "\n", s->name.Text(), s->fileOffset, s->size, s->flags,
                 s->start.Value());
        text += line;
    }
    return text;
}

std::string VariableText(BinaryFile &file)
{
    std::string text;
    char line[600];
    const PagedAddrTable &table = file.symbols.variablesByAddress;
    // Visits every address in table order and, within each, every variable chained at that
    // address; the size is -1 for a variable without a location.
    for (AddrLocation *entry = table.First(); entry; entry = table.Next(entry)) {
        for (AddrLocation *record = entry; record; record = record->chain) {
            const Variable *v = static_cast<const Variable *>(record->data);
            const Location *location = v->locations.Count() ? v->locations.At(0)->location : nullptr;
            snprintf(line, sizeof line, "%" PRIx64 " %s %d\n", entry->address.Value(), v->NameText(),
                     location ? location->size : -1);
            text += line;
        }
    }
    return text;
}

std::string LabelsAt(BinaryFile &file, uint64_t address)
{
    std::string text;
    // Only label symbols chained at the address are kept, joined by commas; no label gives an
    // empty string.
    for (AddrLocation *record = file.symbols.FindSymbolAt(Address(address)); record; record = record->chain) {
        const Symbol *s = static_cast<const Symbol *>(record->data);
        if (s->kind != kSymLabel)
            continue;
        if (!text.empty())
            text += ",";
        text += s->NameText();
    }
    return text;
}
