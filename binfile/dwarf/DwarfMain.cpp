// DwarfMain: opens an ELF file, prints its section table, finds the DWARF
// sections and runs the reader; the reader's globals and failure path.
#include "binfile/dwarf/DwarfMain.h"

#include <cstring>
#include <memory>

#include "binfile/ElfRecords.h"
#include "binfile/dwarf/ByteStream.h"
#include "binfile/dwarf/DwarfBuilders.h"
#include "binfile/dwarf/DwarfLog.h"
#include "binfile/dwarf/DwarfReader.h"
#include "binfile/dwarf/DwarfRelocations.h"
#include "binfile/dwarf/DwarfSectionTable.h"
#include "foundation/RegularFile.h"

// Defined here but never set in this file; DwarfMain only reads it through the builders and the
// reader.
ELFFile *DwarfCurrentFile;
bool DwarfDumpSwitch;
bool DwarfAbbrevDumpSwitch;
DwarfElfHeader DwarfHeader;
// Cleared and refilled on every DwarfMain call, one entry per section header in index order; for a
// relocatable object, sh_addr is afterwards overwritten with the address the section is placed at,
// not the file's.
std::vector<DwarfElfSection> DwarfSectionList;
std::vector<std::string> DwarfSectionNames;

void DwarfThrow(int code)
{
    throw code;
}

void DwarfFatal(ByteStream *stream)
{
    // A null stream prints offset 0; the throw that follows means control never returns to the
    // caller's read.
    printf("Internal error: Dwarf-2 current offset: 0x%lX\n",
           (unsigned long)(stream ? stream->Position() : 0));
    DwarfThrow(1);
}

namespace {

// Everything one call holds open; released also when the reading is
// abandoned by DwarfFatal's exception.
struct MainResources {
    FILE *file = nullptr;
    ByteStream *stream = nullptr;
    ~MainResources()
    {
        // A read that ended the reader inside a unit leaves the unit's
        // module behind; it belongs to a file that may be gone by the next
        // call.
        DwarfCurrentModule = nullptr;
        DwarfLogClose();
        ByteStream::Free(stream);
        if (file)
            fclose(file);
    }
};

// Parallel to the slots array in SlotFor, so both must list names in the same order.
const char *const kSlotNames[] = {
    ".debug_line", ".debug_info", ".debug_abbrev", ".debug_aranges", ".debug_str",
    ".debug_macinfo", ".debug_frame", ".eh_frame",
};

DwarfSectionInfo *SlotFor(DwarfSectionTable &t, const std::string &name)
{
    // .debug_frame and .eh_frame both fill the frame slot, so whichever comes later in the section
    // table is the one the reader uses.
    DwarfSectionInfo *slots[] = {&t.line, &t.info, &t.abbrev, &t.aranges, &t.str,
                                 &t.macinfo, &t.frame, &t.frame};
    for (size_t i = 0; i < sizeof kSlotNames / sizeof kSlotNames[0]; i++)
        if (name == kSlotNames[i])
            return slots[i];
    return nullptr;
}

// One section header at the stream's position, in the layout of the class.
DwarfElfSection ReadSectionHeader(ByteStream &s, bool class32)
{
    DwarfElfSection h;
    // sh_name, sh_type, sh_link and sh_info stay 32 bits in both classes; only the address-sized
    // fields change width.
    h.sh_name = (uint32_t)s.ReadU32();
    h.sh_type = (uint32_t)s.ReadU32();
    if (class32) {
        h.sh_flags = s.ReadU32();
        h.sh_addr = s.ReadU32();
        h.sh_offset = s.ReadU32();
        h.sh_size = s.ReadU32();
        h.sh_link = (uint32_t)s.ReadU32();
        h.sh_info = (uint32_t)s.ReadU32();
        h.sh_addralign = s.ReadU32();
        h.sh_entsize = s.ReadU32();
    } else {
        h.sh_flags = s.ReadU64();
        h.sh_addr = s.ReadU64();
        h.sh_offset = s.ReadU64();
        h.sh_size = s.ReadU64();
        h.sh_link = (uint32_t)s.ReadU32();
        h.sh_info = (uint32_t)s.ReadU32();
        h.sh_addralign = s.ReadU64();
        h.sh_entsize = s.ReadU64();
    }
    return h;
}

int Usage(const char *program)
{
    // %.256s caps the printed program name at 256 characters.
    fprintf(stderr, "usage: %.256s [-u] [-a] file.elf\n", program ? program : "");
    return 1;
}

} // namespace

int DwarfMain(int argc, const char *const *argv)
{
    // Options are taken only as "-u", then optionally "-a", and only the first two characters are
    // tested: "-ux" counts as -u, while "-a -u f" takes "-u" as the file path.
    const char *program = argc > 0 ? argv[0] : "";
    int next = 1;
    if (next >= argc || !argv[next])
        return Usage(program);
    const char *word = argv[next];
    if (word[0] == '-' && word[1] == 'u') {
        // Makes stdout unbuffered, so each printed line appears as soon as it is written.
        setvbuf(stdout, nullptr, _IONBF, 0);
        if (++next >= argc || !argv[next])
            return Usage(program);
        word = argv[next];
        if (word[0] == '-' && word[1] == 'a') {
            DwarfAbbrevDumpSwitch = true;
            if (++next >= argc || !argv[next])
                return Usage(program);
            word = argv[next];
        }
    } else if (word[0] == '-' && word[1] == 'a') {
        DwarfAbbrevDumpSwitch = true;
        if (++next >= argc || !argv[next])
            return Usage(program);
        word = argv[next];
    }
    const char *path = word;

    MainResources res;
    FileOpenResult opened;
    res.file = OpenRegularFile(path, "r", &opened);
    if (!res.file) {
        if (opened == FileOpenResult::NotRegular)
            fprintf(stderr, "%s: not a regular file\n", path);
        else
            perror(path);
        return 3;
    }
    // Zero-filled so that a file shorter than 16 bytes still gives defined class and byte-order
    // bytes below.
    uint8_t ident[16] = {};
    size_t got = fread(ident, 1, sizeof ident, res.file);
    if (got < 4 || memcmp(ident, "\x7F" "ELF", 4) != 0) {
        fprintf(stderr, "%s: not an ELF file\n", path);
        return 4;
    }
    fseek(res.file, 0, SEEK_END);
    long end = ftell(res.file);
    // A failed ftell (-1) gives size 0, so every later range check fails.
    uint64_t fileSize = end > 0 ? (uint64_t)end : 0;
    rewind(res.file);

    DwarfSectionTable table{};
    table.path = path;
    // Byte 5 equal to 1 (ELFDATA2LSB) selects little-endian; any other value is read as
    // big-endian. Likewise byte 4 equal to 1 (ELFCLASS32) below selects the 32-bit layout, and
    // anything else the 64-bit one.
    table.littleEndian = ident[5] == 1;
    // The default producer flags; a matching .comment section below replaces them instead of
    // adding to them.
    table.producerFlags = kProducerAbbrevRestart;

    // The stream spans the whole file, and any read outside it calls DwarfFatal, which throws.
    res.stream = ByteStream::Create(res.file, 0, fileSize, DwarfFatal);
    ByteStream &s = *res.stream;
    s.SetByteOrder(table.littleEndian);

    // The file header.
    DwarfElfHeader &h = DwarfHeader;
    h = DwarfElfHeader();
    memcpy(h.e_ident, ident, sizeof ident);
    const bool class32 = ident[4] == 1;
    // The fields after e_ident; e_entry, e_phoff and e_shoff are the only ones whose width depends
    // on the class.
    s.Seek(16);
    h.e_type = (uint16_t)s.ReadU16();
    h.e_machine = (uint16_t)s.ReadU16();
    h.e_version = (uint32_t)s.ReadU32();
    h.e_entry = class32 ? s.ReadU32() : s.ReadU64();
    h.e_phoff = class32 ? s.ReadU32() : s.ReadU64();
    h.e_shoff = class32 ? s.ReadU32() : s.ReadU64();
    h.e_flags = (uint32_t)s.ReadU32();
    h.e_ehsize = (uint16_t)s.ReadU16();
    h.e_phentsize = (uint16_t)s.ReadU16();
    h.e_phnum = (uint16_t)s.ReadU16();
    h.e_shentsize = (uint16_t)s.ReadU16();
    h.e_shnum = (uint16_t)s.ReadU16();
    h.e_shstrndx = (uint16_t)s.ReadU16();
    DwarfSectionList.clear();
    DwarfSectionNames.clear();

    printf("%s: %d sections starting at 0x%08llX\n", path, h.e_shnum, (unsigned long long)h.e_shoff);
    // With no section headers, only the count line is printed, and the globals are left empty.
    if (h.e_shnum == 0)
        return 0;

    // The section-name string table.
    const uint64_t strHeaderAt = h.e_shoff + (uint64_t)h.e_shstrndx * h.e_shentsize;
    s.Seek(strHeaderAt);
    DwarfElfSection strHeader = ReadSectionHeader(s, class32);
    printf("%s: section string table at 0x%08llX, 0x%lX bytes\n", path,
           (unsigned long long)strHeaderAt, (unsigned long)strHeader.sh_size);
    // Its size comes from the file: checked against the file before the
    // table is allocated.
    std::vector<char> names;
    // If the table does not fit in the file, names stays empty, every section name comes out
    // empty, no slot is filled, and the run ends at the "no .debug_info" message.
    if (s.CheckRange(strHeader.sh_offset, strHeader.sh_size)) {
        names.resize(strHeader.sh_size);
        s.Seek(strHeader.sh_offset);
        s.ReadBlock((uint8_t *)names.data(), names.size());
    }
    printf(" Offset:  [ix]  Address    Size    Offset  Name\n");

    // Standard section-header sizes: 40 bytes for ELF32, 64 for ELF64.
    const uint64_t headerSize = class32 ? 40 : 64;
    DwarfSectionList.reserve(h.e_shnum);
    DwarfSectionNames.reserve(h.e_shnum);
    for (uint32_t i = 0; i < h.e_shnum; i++) {
        s.Seek(h.e_shoff + i * headerSize);
        DwarfElfSection sh = ReadSectionHeader(s, class32);
        std::string name;
        // A name offset past the table gives an empty name; strnlen stops at the table's end when
        // no NUL follows.
        if (sh.sh_name < names.size())
            name.assign(names.data() + sh.sh_name, strnlen(names.data() + sh.sh_name, names.size() - sh.sh_name));
        DwarfSectionList.push_back(sh);
        DwarfSectionNames.push_back(name);
        printf("%08llX: [%2d] %08llX %08llX %08llX %s\n",
               (unsigned long long)(h.e_shoff + (uint64_t)i * h.e_shentsize), (int)i,
               (unsigned long long)sh.sh_addr, (unsigned long long)sh.sh_size,
               (unsigned long long)sh.sh_offset, name.c_str());

        // Drops everything from the first '$', so ".debug_info$x" fills the info slot; a name
        // without '$' is kept whole.
        std::string key = name.substr(0, name.find('$'));
        if (DwarfSectionInfo *slot = SlotFor(table, key)) {
            // A later section with the same key overwrites an earlier one.
            slot->index = (int32_t)i;
            slot->offset = sh.sh_offset;
            slot->size = sh.sh_size;
            slot->address = sh.sh_addr;
            slot->alignment = sh.sh_addralign;
        } else if (key == ".comment") {
            // Only the producer's first five bytes matter; the whole
            // section must still lie in the file.
            uint64_t here = s.Tell();
            if (s.CheckRange(sh.sh_offset, sh.sh_size) && sh.sh_size >= 5) {
                uint8_t head[5];
                s.Seek(sh.sh_offset);
                s.ReadBlock(head, sizeof head);
                // Only the first five bytes of .comment are compared, and only when the whole
                // section lies inside the file.
                if (memcmp(head, "ELXR ", 5) == 0)
                    table.producerFlags = kProducerAddressOffsets | kProducerAlignedUnits;
            }
            // Restores the stream to where it was before the .comment check.
            s.Seek(here);
        }
    }

    // Index 0 means the slot was never filled, because table was zero-initialised and section 0 is
    // never matched by a debug name.
    if (!table.info.index || !table.abbrev.index) {
        fprintf(stderr, "%s: no .debug_info section\n", path);
        return 0;
    }
    // In a relocatable object the debug sections are complete only with
    // their relocations applied.
    if (h.e_type == kEtRel) {
        // The addresses the ELF reader gives the object's sections, so that
        // the debug information names the code where the reader put it.
        uint64_t next = kElfObjectBase;
        // Starts at 1 to skip the null section; only allocated, non-empty sections get addresses.
        for (size_t i = 1; i < DwarfSectionList.size(); ++i) {
            DwarfElfSection &sh = DwarfSectionList[i];
            if (!(sh.sh_flags & kShfAlloc) || sh.sh_size == 0)
                continue;
            sh.sh_addr = PlaceElfObjectSection(next, sh.sh_size, sh.sh_addralign);
            // A zero address ends the placement, and later sections keep the addresses their
            // headers give.
            if (sh.sh_addr == 0)
                break;
        }
        table.relocatable = true;
        // When relocation fails, the reader is not run and the result is still 0.
        if (!DwarfApplyRelocations(table, res.file, fileSize))
            return 0;
    }
    // Run's result is ignored; res releases the file and stream on return and when DwarfFatal's
    // exception passes through.
    DwarfReader::Run(table, res.file);
    return 0;
}
