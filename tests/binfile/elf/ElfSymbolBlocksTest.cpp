// The static symbol table read in blocks: crafted files whose tables span
// several blocks (both classes, both byte orders) give every label and
// module, and a table cut short by the end of the file gives the entries
// that lie wholly inside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binfile/ELFFile.h"
#include "binfile/Module.h"
#include "binfile/Symbol.h"
#include "foundation/NameTable.h"

namespace {

// What the crafted table holds at index i (1 .. count).
struct Entry {
    std::string name;
    uint8_t type; // STT_FUNC, STT_OBJECT or STT_FILE
    uint64_t value;
};

std::vector<Entry> Entries(int count)
{
    std::vector<Entry> entries;
    for (int i = 1; i <= count; ++i) {
        if (i % 100 == 0)
            entries.push_back({"m" + std::to_string(i) + ".c", 4, 0});
        else if (i % 50 == 25)
            entries.push_back({"again" + std::to_string(i), 2, 0x1000 + 16u * (i - 1)}); // address taken
        else
            entries.push_back({(i % 7 ? "f" : "d") + std::to_string(i), static_cast<uint8_t>(i % 7 ? 2 : 1),
                               0x1000 + 16u * i});
    }
    return entries;
}

// An ELF file of the class and byte order with sections null, .shstrtab,
// .strtab and .symtab, the symbol table last in the file. `symtabAt`
// receives its file offset.
std::vector<uint8_t> Image(const std::vector<Entry> &entries, bool is64, bool big, uint64_t &symtabAt)
{
    std::vector<uint8_t> image;
    auto put = [&](uint64_t offset, uint64_t value, int size) {
        if (image.size() < offset + size)
            image.resize(offset + size);
        for (int i = 0; i < size; ++i)
            image[offset + (big ? size - 1 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    const int word = is64 ? 8 : 4;
    const uint64_t shoff = 0x100, shentsize = is64 ? 64 : 40;
    const std::string shstrtab = std::string("\0.shstrtab\0.strtab\0.symtab\0", 27);
    std::string strtab(1, '\0');
    std::vector<uint64_t> nameAt;
    for (const Entry &e : entries) {
        nameAt.push_back(strtab.size());
        strtab += e.name;
        strtab += '\0';
    }
    const uint64_t shstrAt = shoff + 4 * shentsize;
    const uint64_t strAt = shstrAt + shstrtab.size();
    symtabAt = (strAt + strtab.size() + 7) & ~7ull;
    const uint64_t symSize = is64 ? 24 : 16;
    const uint64_t symtabSize = symSize * (entries.size() + 1);

    // File header.
    const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', static_cast<uint8_t>(is64 ? 2 : 1), static_cast<uint8_t>(big ? 2 : 1), 1};
    image.assign(ident, ident + 16);
    put(16, 3, 2);  // e_type ET_DYN
    put(18, 62, 2); // e_machine
    put(20, 1, 4);
    uint64_t at = 24;
    put(at, 0x1000, word), at += word; // e_entry
    put(at, 0, word), at += word;      // e_phoff
    put(at, shoff, word), at += word;  // e_shoff
    put(at, 0, 4), at += 4;
    put(at, is64 ? 64 : 52, 2), at += 2;
    put(at, is64 ? 56 : 32, 2), at += 2;
    put(at, 0, 2), at += 2; // e_phnum
    put(at, shentsize, 2), at += 2;
    put(at, 4, 2), at += 2; // e_shnum
    put(at, 1, 2);          // e_shstrndx

    // Section headers: name, type, flags, addr, offset, size, link, info, align, entsize.
    auto header = [&](int index, uint32_t name, uint32_t type, uint64_t offset, uint64_t size, uint32_t link,
                      uint64_t entsize) {
        uint64_t h = shoff + index * shentsize;
        put(h, name, 4);
        put(h + 4, type, 4);
        h += 8;
        put(h, 0, word), h += word; // flags
        put(h, 0, word), h += word; // addr
        put(h, offset, word), h += word;
        put(h, size, word), h += word;
        put(h, link, 4);
        put(h + 4, 1, 4);
        h += 8;
        put(h, 1, word), h += word;
        put(h, entsize, word);
    };
    header(0, 0, 0, 0, 0, 0, 0);
    header(1, 1, 3, shstrAt, shstrtab.size(), 0, 0);
    header(2, 11, 3, strAt, strtab.size(), 0, 0);
    header(3, 19, 2, symtabAt, symtabSize, 2, symSize);
    image.resize(symtabAt + symtabSize);
    std::memcpy(&image[shstrAt], shstrtab.data(), shstrtab.size());
    std::memcpy(&image[strAt], strtab.data(), strtab.size());

    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        uint64_t s = symtabAt + symSize * (i + 1);
        const uint64_t shndx = e.type == 4 ? 0xFFF1 : 1;
        put(s, nameAt[i], 4);
        if (is64) {
            image[s + 4] = static_cast<uint8_t>(0x10 | e.type);
            put(s + 6, shndx, 2);
            put(s + 8, e.value, 8);
        } else {
            put(s + 4, e.value, 4);
            image[s + 12] = static_cast<uint8_t>(0x10 | e.type);
            put(s + 14, shndx, 2);
        }
    }
    return image;
}

// The labels and modules the reader makes of an image.
struct Loaded {
    std::vector<std::string> labels; // "name@address/flags", in address order
    std::vector<std::string> modules;
};

Loaded Load(const std::vector<uint8_t> &image)
{
    char path[] = "/tmp/zav-elfsyms-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
    close(fd);
    Loaded loaded;
    {
        ELFFile file(path);
        EXPECT_TRUE(file.Open());
        file.CreateSections();
        file.BuildFileMap();
        for (AddrLocation *at = file.symbols.symbolsByAddress.First(); at; at = file.symbols.symbolsByAddress.Next(at))
            for (AddrLocation *r = at; r; r = r->chain) {
                const Label *label = static_cast<const Label *>(r->data);
                if (std::strcmp(label->NameText(), "_entry_") != 0)
                    loaded.labels.push_back(std::string(label->NameText()) + "@" +
                                            std::to_string(label->GetAddress().Value()) + "/" +
                                            std::to_string(label->flags));
            }
        for (Module *m : file.symbols.modules)
            loaded.modules.push_back(m->name.Text());
    }
    std::remove(path);
    return loaded;
}

// What the reader should make of the first `count` entries.
Loaded Expected(const std::vector<Entry> &entries, size_t count)
{
    Loaded expected;
    for (size_t i = 0; i < count; ++i) {
        const Entry &e = entries[i];
        if (e.type == 4)
            expected.modules.push_back(e.name);
        else if (e.name.compare(0, 5, "again") != 0)
            expected.labels.push_back(e.name + "@" + std::to_string(e.value) + "/" +
                                      std::to_string(e.type == 2 ? Label::kEntry : Label::kData));
    }
    return expected;
}

TEST(ElfSymbolBlocks, TablesSpanningSeveralBlocks)
{
    // 6000 entries: 144,024 bytes of 64-bit and 96,016 bytes of 32-bit
    // entries, more than one block either way.
    const std::vector<Entry> entries = Entries(6000);
    const Loaded expected = Expected(entries, entries.size());
    for (bool is64 : {true, false})
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(is64 ? "64" : "32") + (big ? " big-endian" : " little-endian"));
            uint64_t symtabAt = 0;
            Loaded loaded = Load(Image(entries, is64, big, symtabAt));
            EXPECT_EQ(expected.labels, loaded.labels);
            EXPECT_EQ(expected.modules, loaded.modules);
        }
}

TEST(ElfSymbolBlocks, TableCutShortByTheEndOfTheFile)
{
    const std::vector<Entry> entries = Entries(6000);
    uint64_t symtabAt = 0;
    const std::vector<uint8_t> whole = Image(entries, true, false, symtabAt);
    // Cut inside entry 4000 (table index 4000, after the null entry), and
    // right after entry 2730 (the end of the first block).
    for (uint64_t keep : {uint64_t(4000), uint64_t(2730)}) {
        for (uint64_t extra : {uint64_t(0), uint64_t(10)}) {
            SCOPED_TRACE("entries " + std::to_string(keep) + " and " + std::to_string(extra) + " bytes");
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + symtabAt + 24 * (keep + 1) + extra);
            Loaded loaded = Load(cut);
            Loaded expected = Expected(entries, keep);
            EXPECT_EQ(expected.labels, loaded.labels);
            EXPECT_EQ(expected.modules, loaded.modules);
        }
    }
}

} // namespace
