// DwarfRelocations: applying a relocatable object's relocations to copies of
// its debug sections before the reader reads them.
#include "binfile/dwarf/DwarfRelocations.h"

#include <cstring>
#include <unistd.h>
#include <vector>

#include "binfile/ElfRecords.h"
#include "binfile/dwarf/ByteLoad.h"
#include "binfile/dwarf/DwarfMain.h"
#include "binfile/dwarf/DwarfSectionTable.h"
#include "foundation/Trace.h"

namespace {

// Entry sizes above this are taken as damage: the record's own size serves.
constexpr uint64_t kMaxEntrySize = 0x10000;

// What a relocation type does to its place: nothing, or write the symbol's
// value plus the addend (minus the place's address for a PC-relative one)
// in `width` bytes.
struct RelocationRow {
    uint16_t machine;  // e_machine
    uint32_t type;     // r_type
    uint8_t width;     // bytes written; 0: the relocation does nothing
    bool pcRelative;   // S + A - P instead of S + A
};

// The relocation types compilers put into debug sections: absolute data
// words of 32 and 64 bits, and the PC-relative words of .eh_frame.
const RelocationRow kRelocationRows[] = {
    {kEm386, 0, 0, false},      // R_386_NONE
    {kEm386, 1, 4, false},      // R_386_32
    {kEm386, 2, 4, true},       // R_386_PC32
    {kEmX86_64, 0, 0, false},   // R_X86_64_NONE
    {kEmX86_64, 1, 8, false},   // R_X86_64_64
    {kEmX86_64, 2, 4, true},    // R_X86_64_PC32
    {kEmX86_64, 10, 4, false},  // R_X86_64_32
    {kEmX86_64, 11, 4, false},  // R_X86_64_32S
    {kEmX86_64, 24, 8, true},   // R_X86_64_PC64
    {kEmPpc, 0, 0, false},      // R_PPC_NONE
    {kEmPpc, 1, 4, false},      // R_PPC_ADDR32
    {kEmPpc, 24, 4, false},     // R_PPC_UADDR32
    {kEmPpc, 26, 4, true},      // R_PPC_REL32
    {kEmPpc64, 0, 0, false},          // R_PPC64_NONE
    {kEmPpc64, 1, 4, false},          // R_PPC64_ADDR32
    {kEmPpc64, 24, 4, false},         // R_PPC64_UADDR32
    {kEmPpc64, 26, 4, true},          // R_PPC64_REL32
    {kEmPpc64, 38, 8, false},         // R_PPC64_ADDR64
    {kEmPpc64, 43, 8, false},         // R_PPC64_UADDR64
    {kEmPpc64, 44, 8, true},          // R_PPC64_REL64
    {kEmSparc, 0, 0, false},    // R_SPARC_NONE
    {kEmSparc, 3, 4, false},    // R_SPARC_32
    {kEmSparc, 6, 4, true},     // R_SPARC_DISP32
    {kEmSparc, 23, 4, false},   // R_SPARC_UA32
    {kEmSparc, 32, 8, false},   // R_SPARC_64
    {kEmSparc, 46, 8, true},    // R_SPARC_DISP64
    {kEmSparc, 54, 8, false},   // R_SPARC_UA64
    {kEmArm, 0, 0, false},      // R_ARM_NONE
    {kEmArm, 2, 4, false},      // R_ARM_ABS32
    {kEmArm, 3, 4, true},       // R_ARM_REL32
    {kEmMips, 0, 0, false},     // R_MIPS_NONE
    {kEmMips, 2, 4, false},     // R_MIPS_32
    {kEmMips, 18, 8, false},    // R_MIPS_64
    {kEmMips, 248, 4, true},    // R_MIPS_PC32
    {kEm68k, 0, 0, false},      // R_68K_NONE
    {kEm68k, 1, 4, false},      // R_68K_32
    {kEm68k, 4, 4, true},       // R_68K_PC32
};

// The machine whose rows a file uses (the SPARC and MIPS variants share
// theirs).
uint16_t RowMachine(uint16_t machine)
{
    switch (machine) {
    case kEmSparc32Plus:
    case kEmSparcV9:
        return kEmSparc;
    case kEmMipsRs4Be:
        return kEmMips;
    default:
        return machine;
    }
}

// The rows of one machine (a handful), found once per file.
std::vector<const RelocationRow *> RowsOf(uint16_t machine)
{
    std::vector<const RelocationRow *> rows;
    for (const RelocationRow &row : kRelocationRows)
        if (row.machine == machine)
            rows.push_back(&row);
    return rows;
}

const RelocationRow *FindRow(const std::vector<const RelocationRow *> &rows, uint32_t type)
{
    for (const RelocationRow *row : rows)
        if (row->type == type)
            return row;
    return nullptr;
}

// Bytes of the file range [offset, offset + size), cut at the end of the
// file (so never more than the file holds).
std::vector<uint8_t> ReadRange(FILE *file, uint64_t fileSize, uint64_t offset, uint64_t size)
{
    std::vector<uint8_t> out;
    if (offset >= fileSize)
        return out;
    if (size > fileSize - offset)
        size = fileSize - offset;
    out.resize((size_t)size);
    const int fd = fileno(file);
    uint64_t got = 0;
    while (got < size && offset + got <= (uint64_t)INT64_MAX) {
        ssize_t n = pread(fd, out.data() + got, (size_t)(size - got), (off_t)(offset + got));
        if (n <= 0)
            break;
        got += (uint64_t)n;
    }
    out.resize((size_t)got);
    return out;
}

uint64_t Load(const uint8_t *p, unsigned width, bool little)
{
    return width == 8 ? LoadU64(little, p) : width == 4 ? LoadU32(little, p) : LoadU16(little, p);
}

void Store(uint8_t *p, unsigned width, bool little, uint64_t value)
{
    for (unsigned i = 0; i < width; i++)
        p[little ? i : width - 1 - i] = (uint8_t)(value >> (8 * i));
}

// One relocation entry as the file's class and processor encode it.
struct Relocation {
    uint64_t offset;
    uint32_t type;
    uint32_t symbol;
    uint64_t addend;
    bool composite;  // a MIPS64 entry with a second or third type: not read here
};

Relocation Decode(const uint8_t *p, bool class32, bool little, bool rela, uint16_t machine)
{
    Relocation r{};
    const unsigned word = class32 ? 4 : 8;
    r.offset = Load(p, word, little);
    if (class32) {
        uint32_t info = (uint32_t)LoadU32(little, p + 4);
        r.type = info & 0xFF;
        r.symbol = info >> 8;
    } else if (machine == kEmMips) {
        // MIPS64: r_sym (4 bytes), r_ssym, r_type3, r_type2, r_type.
        r.symbol = (uint32_t)LoadU32(little, p + 8);
        r.type = p[15];
        r.composite = p[13] != 0 || p[14] != 0;
    } else {
        uint64_t info = LoadU64(little, p + 8);
        r.type = (uint32_t)info;
        r.symbol = (uint32_t)(info >> 32);
        if (machine == kEmSparc)
            r.type &= 0xFF;  // the upper bits carry R_SPARC_OLO10's data
    }
    if (rela)
        r.addend = Load(p + 2 * word, word, little);
    return r;
}

void TraceUnread(const char *path, uint32_t type, const std::string &section)
{
    char text[512];
    snprintf(text, sizeof text, "%.300s: relocation type %u in %.100s is not known: debug information not read\n",
             path ? path : "", (unsigned)type, section.c_str());
    Trace(text);
}

void TraceTooLarge(const char *path)
{
    char text[512];
    snprintf(text, sizeof text, "%.300s: relocation sections larger than the file: debug information not read\n",
             path ? path : "");
    Trace(text);
}

} // namespace

int DwarfFindLocSection()
{
    int prefixed = -1;
    for (size_t i = 0; i < DwarfSectionNames.size() && i < DwarfSectionList.size(); i++) {
        const std::string &name = DwarfSectionNames[i];
        if (name == ".debug_loc")
            return (int)i;
        if (prefixed < 0 && name.compare(0, 10, ".debug_loc") == 0)
            prefixed = (int)i;
    }
    return prefixed;
}

bool DwarfApplyRelocations(DwarfSectionTable &table, FILE *file, uint64_t fileSize)
{
    const DwarfElfHeader &h = DwarfHeader;
    const std::vector<DwarfElfSection> &sections = DwarfSectionList;
    const bool class32 = h.e_ident[kEiClass] == kElfClass32;
    const bool little = table.littleEndian;
    const uint16_t machine = RowMachine(h.e_machine);
    const std::vector<const RelocationRow *> rows = RowsOf(machine);
    const uint64_t count = sections.size();

    // The sections the reader reads. Index 0 is the null section: never a
    // target.
    std::vector<bool> target(count, false);
    const DwarfSectionInfo *slots[] = {&table.info, &table.abbrev, &table.str, &table.macinfo,
                                       &table.frame, &table.line, &table.aranges};
    for (const DwarfSectionInfo *slot : slots)
        if (slot->index > 0 && (uint64_t)slot->index < count)
            target[slot->index] = true;
    const int loc = DwarfFindLocSection();
    if (loc > 0)
        target[loc] = true;

    // What the file may make this read: every relocation section once,
    // each debug section once and the symbol table a few times in a sound
    // object. A damaged one (thousands of headers naming the whole file)
    // is stopped there instead of being read over and over.
    uint64_t budget = 4 * fileSize + 0x10000;
    auto read = [&](uint64_t offset, uint64_t size) {
        std::vector<uint8_t> bytes;
        if (budget > 0)
            bytes = ReadRange(file, fileSize, offset, size < budget ? size : budget);
        budget -= bytes.size();
        return bytes;
    };

    const uint64_t symbolSize = class32 ? 16 : 24;
    std::vector<uint8_t> symbols;      // the symbol table last read
    uint64_t symbolsLink = 0;          // its section index; 0 for none
    bool ok = true;
    for (uint64_t r = 0; r < count && ok; r++) {
        const DwarfElfSection &rel = sections[r];
        const bool rela = rel.sh_type == kShtRela;
        if ((!rela && rel.sh_type != kShtRel) || rel.sh_info >= count || !target[rel.sh_info])
            continue;
        const int32_t at = (int32_t)rel.sh_info;
        const DwarfElfSection &place = sections[at];
        // The copy is made once, even when several sections relocate it.
        auto copy = table.relocated.find(at);
        if (copy == table.relocated.end())
            copy = table.relocated.emplace(at, read(place.sh_offset, place.sh_size)).first;
        std::vector<uint8_t> &bytes = copy->second;

        // The symbol table the relocations name (all of them name the same
        // one in an object from a compiler).
        uint64_t symbolStride = symbolSize;
        const bool haveSymbols = rel.sh_link < count && rel.sh_link != 0 &&
                                 (sections[rel.sh_link].sh_type == kShtSymtab ||
                                  sections[rel.sh_link].sh_type == kShtDynsym);
        if (!haveSymbols) {
            symbols.clear();
            symbolsLink = 0;
        } else {
            const DwarfElfSection &symtab = sections[rel.sh_link];
            if (symbolsLink != rel.sh_link) {
                symbols = read(symtab.sh_offset, symtab.sh_size);
                symbolsLink = rel.sh_link;
            }
            if (symtab.sh_entsize > symbolSize && symtab.sh_entsize <= kMaxEntrySize)
                symbolStride = symtab.sh_entsize;
        }

        const uint64_t word = class32 ? 4 : 8;
        const uint64_t record = rela ? 3 * word : 2 * word;
        const uint64_t stride = rel.sh_entsize >= record && rel.sh_entsize <= kMaxEntrySize ? rel.sh_entsize : record;
        const std::vector<uint8_t> entries = read(rel.sh_offset, rel.sh_size);
        if (budget == 0) {
            TraceTooLarge(table.path);
            ok = false;
            break;
        }
        for (uint64_t e = 0; e < entries.size() && entries.size() - e >= record; e += stride) {
            const Relocation x = Decode(entries.data() + e, class32, little, rela, machine);
            const RelocationRow *row = x.composite ? nullptr : FindRow(rows, x.type);
            if (!row) {
                TraceUnread(table.path, x.type, DwarfSectionNames[r]);
                ok = false;
                break;
            }
            if (row->width == 0)
                continue;
            // The place must lie inside the section's bytes.
            if (x.offset > bytes.size() || bytes.size() - x.offset < row->width)
                continue;
            uint64_t value = 0;  // S: symbol 0 stands for no symbol
            if (x.symbol != 0) {
                const uint64_t symbolAt = (uint64_t)x.symbol * symbolStride;
                if (x.symbol > symbols.size() / symbolStride || symbols.size() - symbolAt < symbolSize)
                    continue;
                const uint8_t *s = symbols.data() + symbolAt;
                const uint16_t shndx = (uint16_t)LoadU16(little, s + (class32 ? 14 : 6));
                const uint64_t stValue = class32 ? LoadU32(little, s + 4) : LoadU64(little, s + 8);
                if (shndx == kShnUndef || shndx == kShnCommon)  // common: st_value is an alignment
                    value = 0;
                else if (shndx == kShnAbs)
                    value = stValue;
                else
                    value = stValue + (shndx < count ? sections[shndx].sh_addr : 0);
            }
            uint8_t *p = bytes.data() + x.offset;
            const uint64_t addend = rela ? x.addend : Load(p, row->width, little);
            value += addend;
            if (row->pcRelative)
                value -= place.sh_addr + x.offset;
            Store(p, row->width, little, value);
        }
    }
    if (!ok)
        table.relocated.clear();
    return ok;
}

ByteStream *DwarfOpenSectionStream(const DwarfSectionTable &table, FILE *file, int32_t index, uint64_t offset,
                                   uint64_t size, ByteStream::ErrorCallback onError)
{
    auto copy = table.relocated.find(index);
    if (index > 0 && copy != table.relocated.end())
        return ByteStream::CreateOverBytes(copy->second.data(), copy->second.size(), offset, size, onError);
    return ByteStream::Create(file, offset, size, onError);
}
