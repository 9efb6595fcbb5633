// ELFFile: reading an ELF file's headers, segments, sections, dynamic
// section, symbols and imports.
#include "binfile/ELFFile.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "binfile/ElfNames.h"
#include "binfile/ElfPltStubs.h"
#include "binfile/Section.h"
#include "binfile/SectionMap.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Module.h"
#include "binfile/Demangler.h"
#include "binfile/dwarf/DwarfMain.h"
#include "foundation/DebugOptions.h"
#include "ircore/Location.h"

namespace {

// Whether a relocation of this type and machine sets its word to the
// load address plus the addend (the RELA machines only).
bool IsRelativeRelocation(uint16_t machine, uint32_t type)
{
    switch (machine) {
    case kEmPpc:
    case kEm68k:
    case kEmSparc:
    case kEmSparc32Plus:
    case kEmSparcV9:
        return type == 22;
    case kEmX86_64:
        return type == 8;
    default:
        return false;
    }
}

// The import that a PowerPC linker's stub symbol names ("XXXXXXXX.plt_call32.NAME",
// "XXXXXXXX.plt_pic32.NAME", "XXXXXXXX.got2.plt_pic32.NAME", eight hex digits
// of the addend first), or null for any other name.
const char *PpcStubImportName(const char *name)
{
    for (int i = 0; i < 8; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return nullptr;
    const char *rest = name + 8;
    if (*rest++ != '.')
        return nullptr;
    if (std::strncmp(rest, "got2.", 5) == 0)
        rest += 5;
    static const char *const kinds[] = {"plt_pic32.", "plt_call32."};
    for (const char *kind : kinds) {
        const size_t n = std::strlen(kind);
        if (std::strncmp(rest, kind, n) == 0 && rest[n] && rest[n] != '@')
            return rest + n;
    }
    return nullptr;
}

// Spare NUL bytes loaded behind every string table.
constexpr uint32_t kSpareBytes = 4;

// Bytes of the symbol table read at a time.
constexpr uint64_t kSymbolBlockBytes = 64 * 1024;

// Offsets and sizes this reader handles are 32-bit values.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFull;

// A field of n bytes in the file's byte order.
uint64_t FieldAt(const uint8_t *bytes, int n, bool bigEndian)
{
    uint64_t value = 0;
    if (bigEndian) {
        for (int i = 0; i < n; ++i)
            value = (value << 8) | bytes[i];
    } else {
        for (int i = n - 1; i >= 0; --i)
            value = (value << 8) | bytes[i];
    }
    return value;
}

uint32_t Clamp32(uint64_t value) { return value > kMaxOffset ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

// ARM mapping symbols ("$a", "$t", "$d", optionally followed by "." and
// more) mark where ARM code, Thumb code and data begin. They are not names:
// taken as labels they would hide the function that starts at the same
// address (the GNU assembler puts "$a" in front of every function).
bool IsArmMappingSymbol(const char *name)
{
    return name[0] == '$' && (name[1] == 'a' || name[1] == 't' || name[1] == 'd') &&
           (name[2] == '\0' || name[2] == '.');
}

} // namespace

ELFFile::ELFFile(const char *path) : BinaryFile(path)
{
    formatName = "ELF32";
    dynamicTables_.symbolSize = 0xFFFFFFFFu;
    DwarfDumpSwitch = false;
}

ELFFile::~ELFFile() {}

bool ELFFile::Probe(BinaryFile &probe)
{
    if (!probe.Open())
        return false;
    unsigned char ident[kElfIdentSize] = {};
    probe.Seek(0);
    if (probe.Read(ident, sizeof ident) < 4)
        return false;
    return ident[0] == 0x7F && ident[1] == 'E' && ident[2] == 'L' && ident[3] == 'F';
}

BinaryFile *ELFFile::Create(const char *path, Project *project)
{
    ELFFile *reader = new ELFFile(path);
    reader->project = project;
    return reader;
}

bool ELFFile::Open()
{
    if (!BinaryFile::Open())
        return false;
    ReadHeaders();
    return true;
}

const char *ELFFile::GetCpuName() { return ElfCpuName(header_.e_machine, bigEndian != 0); }

const char *ELFFile::GetFormatName() { return "ELF"; }

const char *ELFFile::GetModelName() { return is32_ ? "32" : "64"; }

bool ELFFile::InFile(uint64_t offset, uint64_t size) const
{
    return offset <= fileSize && size <= fileSize - offset;
}

bool ELFFile::SeekTo(uint64_t offset)
{
    if (offset > fileSize)
        return false;
    Seek(static_cast<uint32_t>(offset));
    return true;
}

uint64_t ELFFile::ReadWord() { return is32_ ? ReadU32() : ReadU64(); }

const char *ELFFile::NameText(const ElfTextBuffer &table, uint64_t size, uint64_t offset)
{
    if (table.empty() || offset >= size || offset >= table.size())
        return nullptr;
    const char *start = table.data() + offset;
    // The table carries NULs behind its loaded bytes, so this ends inside it.
    if (!std::memchr(start, 0, table.size() - offset))
        return nullptr;
    return start;
}

bool ELFFile::NameAt(const ElfTextBuffer &table, uint64_t size, uint64_t offset, String &out)
{
    const char *text = NameText(table, size, offset);
    if (!text)
        return false;
    out.Assign(text);
    return true;
}

bool ELFFile::LoadTable(uint64_t offset, uint64_t size, ElfTextBuffer &out)
{
    out.clear();
    if (size == 0 || offset >= fileSize)
        return false;
    uint64_t available = fileSize - offset;
    uint64_t count = size < available ? size : available;
    // The bytes are read straight into the buffer: only what the read does
    // not fill, and the spare bytes, are cleared.
    out.resize(static_cast<size_t>(count) + kSpareBytes);
    SeekTo(offset);
    uint32_t got = Read(out.data(), static_cast<uint32_t>(count));
    if (got > count)
        got = static_cast<uint32_t>(count);
    std::memset(out.data() + got, 0, static_cast<size_t>(count - got) + kSpareBytes);
    return true;
}

void ELFFile::LoadStrings(ElfSymbolTableInfo &tables)
{
    if (tables.stringSize == 0)
        return;
    auto strings = std::make_shared<ElfTextBuffer>();
    if (LoadTable(tables.stringOffset, tables.stringSize, *strings))
        tables.strings = std::move(strings);
    else
        tables.strings.reset();
}

void ELFFile::ReadFileHeader(ElfHeader &h)
{
    SeekTo(0);
    std::memset(h.e_ident, 0, sizeof h.e_ident);
    Read(h.e_ident, kElfIdentSize);
    SetBigEndian(h.e_ident[kEiData] == kElfDataMsb ? 1 : 0);
    is32_ = h.e_ident[kEiClass] != kElfClass64;
    h.e_type = ReadU16();
    h.e_machine = ReadU16();
    h.e_version = ReadU32();
    h.e_entry = ReadWord();
    h.e_phoff = ReadWord();
    h.e_shoff = ReadWord();
    h.e_flags = ReadU32();
    h.e_ehsize = ReadU16();
    h.e_phentsize = ReadU16();
    h.e_phnum = ReadU16();
    h.e_shentsize = ReadU16();
    h.e_shnum = ReadU16();
    h.e_shstrndx = ReadU16();
}

void ELFFile::ReadProgramHeader(ElfProgramHeader &ph)
{
    ph.p_type = ReadU32();
    if (is32_) {
        ph.p_offset = ReadU32();
        ph.p_vaddr = ReadU32();
        ph.p_paddr = ReadU32();
        ph.p_filesz = ReadU32();
        ph.p_memsz = ReadU32();
        ph.p_flags = ReadU32();
        ph.p_align = ReadU32();
    } else {
        ph.p_flags = ReadU32();
        ph.p_offset = ReadU64();
        ph.p_vaddr = ReadU64();
        ph.p_paddr = ReadU64();
        ph.p_filesz = ReadU64();
        ph.p_memsz = ReadU64();
        ph.p_align = static_cast<uint32_t>(ReadU64());
    }
}

void ELFFile::ReadSectionHeader(ElfSectionHeader &sh)
{
    sh.sh_name = ReadU32();
    sh.sh_type = ReadU32();
    sh.sh_flags = static_cast<uint32_t>(ReadWord());
    sh.sh_addr = ReadWord();
    sh.sh_offset = ReadWord();
    sh.sh_size = ReadWord();
    sh.sh_link = ReadU32();
    sh.sh_info = ReadU32();
    sh.sh_addralign = static_cast<uint32_t>(ReadWord());
    sh.sh_entsize = static_cast<uint32_t>(ReadWord());
}

void ELFFile::DecodeSymbol(const uint8_t *record, ElfSymbol &symbol) const
{
    const bool big = bigEndian != 0;
    symbol.st_name = FieldAt(record, 4, big);
    if (is32_) {
        symbol.st_value = FieldAt(record + 4, 4, big);
        symbol.st_size = FieldAt(record + 8, 4, big);
        symbol.st_info = record[12];
        symbol.st_other = record[13];
        symbol.st_shndx = static_cast<uint16_t>(FieldAt(record + 14, 2, big));
    } else {
        symbol.st_info = record[4];
        symbol.st_other = record[5];
        symbol.st_shndx = static_cast<uint16_t>(FieldAt(record + 6, 2, big));
        symbol.st_value = FieldAt(record + 8, 8, big);
        symbol.st_size = FieldAt(record + 16, 8, big);
    }
}

void ELFFile::ReadSymbol(ElfSymbol &symbol, const ElfSymbolTableInfo &tables)
{
    // Bytes past the end of the file read as zeros.
    uint8_t record[kElfSymbolSize64] = {};
    Read(record, is32_ ? kElfSymbolSize32 : kElfSymbolSize64);
    DecodeSymbol(record, symbol);
    symbol.name.Clear();
    NameAt(tables.Text(), tables.stringSize, symbol.st_name, symbol.name);
}

void ELFFile::ReadRelocation(ElfRelocation &relocation)
{
    relocation.r_offset = ReadWord();
    if (is32_) {
        uint32_t info = ReadU32();
        relocation.type = info & 0xFF;
        relocation.symbol = info >> 8;
    } else {
        uint64_t info = ReadU64();
        relocation.type = static_cast<uint32_t>(info);
        relocation.symbol = static_cast<uint32_t>(info >> 32);
    }
}

void ELFFile::Report(Inconsistency kind)
{
    if (reported_ & kind)
        return;
    reported_ |= kind;
    const char *text = "";
    switch (kind) {
    case kSectionHeadersPastEnd: text = "section headers past the end of the file; using program headers"; break;
    case kSectionHeaderSize: text = "section header size is not the class's; using program headers"; break;
    case kSectionHeadersContradict: text = "section headers that contradict the file; using program headers"; break;
    case kSectionPastEnd: text = "section larger than the file; left out of the address space"; break;
    case kSectionOverHeaders: text = "section overlapping the headers; left out of the address space"; break;
    case kProgramHeadersPastEnd: text = "program headers past the end of the file; using those that fit"; break;
    case kProgramHeaderSize: text = "program header size is not the class's; program headers left out"; break;
    case kSegmentPastEnd: text = "segment larger than the file; cut at the end of the file"; break;
    }
    std::fprintf(stderr, "%s: %s\n", path.Text(), text);
    std::fflush(stderr);
}

void ELFFile::ReadHeaders()
{
    if (headersRead_)
        return;
    ReadFileHeader(header_);
    if (!is32_)
        formatName = "ELF64";

    const uint64_t phSize = is32_ ? kElfProgramHeaderSize32 : kElfProgramHeaderSize64;
    const uint64_t shSize = is32_ ? kElfSectionHeaderSize32 : kElfSectionHeaderSize64;
    const uint64_t headerSize = is32_ ? kElfHeaderSize32 : kElfHeaderSize64;

    // The section header table is taken whole or not at all: one cut short,
    // of entries of another size or over the file header holds garbage
    // (read as sections of code, it once made procedures of data).
    bool sections = header_.e_shnum > 0;
    if (sections && !InFile(header_.e_shoff, header_.e_shnum * shSize)) {
        Report(kSectionHeadersPastEnd);
        sections = false;
    } else if (sections && header_.e_shentsize != shSize) {
        Report(kSectionHeaderSize);
        sections = false;
    } else if (sections && header_.e_shoff < headerSize) {
        Report(kSectionHeadersContradict);
        sections = false;
    }

    // The section-name table's header.
    uint64_t namesOffset = 0, namesSize = 0;
    uint64_t at = header_.e_shoff + static_cast<uint64_t>(header_.e_shstrndx) * shSize;
    if (sections && header_.e_shstrndx < header_.e_shnum) {
        ElfSectionHeader names;
        SeekTo(at);
        ReadSectionHeader(names);
        if (names.sh_size != 0 && names.sh_offset != 0) {
            namesOffset = names.sh_offset;
            namesSize = names.sh_size;
        }
    }

    // Program headers, back to back; entries beyond the end of the file are
    // not taken.
    if (header_.e_phnum > 0 && header_.e_phentsize != phSize) {
        Report(kProgramHeaderSize);
    } else if (header_.e_phnum > 0) {
        if (!InFile(header_.e_phoff, header_.e_phnum * phSize))
            Report(kProgramHeadersPastEnd);
        if (header_.e_phoff < fileSize) {
            uint64_t count = (fileSize - header_.e_phoff) / phSize;
            if (count > header_.e_phnum)
                count = header_.e_phnum;
            programHeaders_.resize(static_cast<size_t>(count));
            SeekTo(header_.e_phoff);
            for (ElfProgramHeader &ph : programHeaders_)
                ReadProgramHeader(ph);
        }
    }

    if (namesSize != 0 && LoadTable(namesOffset, namesSize, sectionNames_))
        sectionNamesSize_ = sectionNames_.size() - kSpareBytes;

    // Section headers, back to back.
    if (sections) {
        sectionHeaders_.resize(header_.e_shnum);
        SeekTo(header_.e_shoff);
        for (ElfSectionHeader &sh : sectionHeaders_)
            ReadSectionHeader(sh);
        if (!CheckSectionHeaders()) {
            sectionHeaders_.clear();
            sectionNames_.clear();
            sectionNamesSize_ = 0;
        }
    }
    for (size_t i = 0; i < sectionHeaders_.size(); ++i) {
        ElfSectionHeader &sh = sectionHeaders_[i];
        NameAt(sectionNames_, sectionNamesSize_, sh.sh_name, sh.name);
        if (sh.sh_type == kShtDynsym)
            dynamicSymbolSection_ = static_cast<int>(i);
        if (!sh.name.HasBuffer())
            continue;
        if (sh.sh_type == kShtSymtab && sh.name == ".symtab") {
            staticTables_.symbolOffset = Clamp32(sh.sh_offset);
            staticTables_.symbolSize = Clamp32(sh.sh_size);
        } else if (sh.sh_type == kShtStrtab && sh.name == ".strtab") {
            staticTables_.stringOffset = Clamp32(sh.sh_offset);
            staticTables_.stringSize = Clamp32(sh.sh_size);
        }
    }
    symbolEntrySize_ = is32_ ? kElfSymbolSize32 : kElfSymbolSize64;
    if (header_.e_type == kEtRel)
        LayOutObject();
    headersRead_ = true;
}

bool ELFFile::CheckSectionHeaders()
{
    const uint64_t shSize = is32_ ? kElfSectionHeaderSize32 : kElfSectionHeaderSize64;
    const uint64_t headerSize = is32_ ? kElfHeaderSize32 : kElfHeaderSize64;
    const uint64_t tableEnd = header_.e_shoff + header_.e_shnum * shSize;
    // Entry 0 is the null section (its size and link may carry the
    // section count and the name-table index of a file with very many
    // sections), and the name-table index names a string table (0xFFFF:
    // the index is in entry 0's link). A table read from elsewhere in the
    // file (a shifted offset) has links past its end in most entries; a
    // bad link here and there is only the section's own fault.
    const ElfSectionHeader &null = sectionHeaders_[0];
    bool sound = null.sh_type == kShtNull && null.sh_flags == 0 && null.sh_addr == 0 && null.sh_offset == 0;
    const uint32_t names = header_.e_shstrndx;
    if (names != 0 && names != 0xFFFF && (names >= sectionHeaders_.size() || sectionHeaders_[names].sh_type != kShtStrtab))
        sound = false;
    size_t badLinks = 0;
    for (size_t i = 1; i < sectionHeaders_.size(); ++i)
        badLinks += sectionHeaders_[i].sh_link >= sectionHeaders_.size();
    if (badLinks * 2 > sectionHeaders_.size())
        sound = false;
    if (!sound) {
        Report(kSectionHeadersContradict);
        return false;
    }
    for (size_t i = 1; i < sectionHeaders_.size(); ++i) {
        ElfSectionHeader &sh = sectionHeaders_[i];
        if (sh.sh_type == kShtNull || sh.sh_type == kShtNobits || sh.sh_size == 0)
            continue;
        if (!InFile(sh.sh_offset, sh.sh_size)) {
            sh.leftOut = true;
            Report(kSectionPastEnd);
        } else if (sh.sh_offset < headerSize ||
                   (sh.sh_offset < tableEnd && sh.sh_offset + sh.sh_size > header_.e_shoff)) {
            sh.leftOut = true;
            Report(kSectionOverHeaders);
        }
    }
    return true;
}

const ElfSectionHeader *ELFFile::FindSectionHeaderAtOffset(uint64_t offset) const
{
    // A SHT_NOBITS section holds no file bytes: its offset names none.
    for (size_t i = sectionHeaders_.size(); i-- > 0;)
        if (sectionHeaders_[i].sh_offset == offset && sectionHeaders_[i].sh_type != kShtNobits)
            return &sectionHeaders_[i];
    return nullptr;
}

uint32_t ELFFile::SectionFlagsOf(const ElfSectionHeader &sh)
{
    uint32_t flags = 0;
    if (sh.sh_flags & kShfAlloc)
        flags |= kSectRead;
    if (sh.sh_flags & kShfWrite)
        flags |= kSectWrite;
    if (sh.sh_flags & kShfExecInstr)
        flags |= kSectExecute;
    return flags;
}

void ELFFile::CreateSections()
{
    ReadHeaders();

    // Every segment becomes a section; a segment that occupies more memory
    // than file bytes gets a zero-fill section for the rest.
    for (const ElfProgramHeader &ph : programHeaders_) {
        uint32_t flags = 0;
        if (ph.p_flags & kPfR)
            flags |= kSectRead;
        if (ph.p_flags & kPfW)
            flags |= kSectWrite;
        if (ph.p_flags & kPfX)
            flags |= kSectExecute;
        // The file bytes of a segment end at the end of the file.
        uint64_t offset = ph.p_offset < fileSize ? ph.p_offset : fileSize;
        uint64_t fileBytes = ph.p_filesz;
        if (fileBytes > 0 && !InFile(ph.p_offset, fileBytes))
            Report(kSegmentPastEnd);
        if (fileBytes > fileSize - offset)
            fileBytes = fileSize - offset;
        Section *section = new Section(this, static_cast<uint32_t>(offset), static_cast<uint32_t>(fileBytes));
        section->name = ElfSegmentTypeName(ph.p_type);
        section->flags = flags;
        if (flags != 0)
            section->start = Address(ph.p_vaddr);
        AddSection(section);
        // The zero-fill part begins where the file bytes end (earlier than
        // p_filesz in a file cut short: the missing bytes read as zeros).
        if (flags != 0 && fileBytes < ph.p_memsz) {
            uint64_t tail = ph.p_memsz - fileBytes;
            Section *zero = new Section(this, static_cast<uint32_t>(offset + fileBytes), Clamp32(tail));
            zero->name = ElfSegmentTypeName(ph.p_type);
            zero->flags = flags | kSectZeroFill;
            zero->start = Address(ph.p_vaddr + fileBytes);
            AddSection(zero);
        }
    }

    // Allocated sections that no segment covers.
    const bool object = header_.e_type == kEtRel;
    for (const ElfSectionHeader &sh : sectionHeaders_) {
        uint32_t flags = SectionFlagsOf(sh);
        if (sh.sh_size == 0 || flags == 0 || sh.leftOut)
            continue;
        const uint64_t address = SectionAddress(static_cast<size_t>(&sh - sectionHeaders_.data()));
        // An object's section that got no address (past the layout's end)
        // is left out.
        if (object && address == 0)
            continue;
        if (sh.sh_type == kShtNobits) {
            // Occupies addresses only: no file bytes are read for it. (An
            // object's sections each have addresses of their own.)
            Section *first = object ? nullptr : FindSectionByOffset(Clamp32(sh.sh_offset));
            if (first && first == FindSectionByOffset(Clamp32(sh.sh_offset + sh.sh_size - 1)))
                continue;
            Section *section = new Section(this, Clamp32(sh.sh_offset), Clamp32(sh.sh_size));
            section->name = sh.name.Text();
            section->flags = flags | kSectZeroFill;
            section->start = Address(address);
            AddSection(section);
            continue;
        }
        if (!InFile(sh.sh_offset, 1))
            continue;
        uint64_t size = sh.sh_size;
        if (size > fileSize - sh.sh_offset)
            size = fileSize - sh.sh_offset;
        uint32_t first = static_cast<uint32_t>(sh.sh_offset);
        uint32_t last = static_cast<uint32_t>(sh.sh_offset + size - 1);
        Section *holder = FindSectionByOffset(first);
        if (holder && holder == FindSectionByOffset(last) && !object)
            continue;
        Section *section = new Section(this, first, static_cast<uint32_t>(size));
        section->name = sh.name.Text();
        section->flags = flags;
        section->start = Address(address);
        AddSection(section);
    }

    if (object && !HasPatches())
        ApplyObjectRelocations();
    ReadDynamicSection();
}

void ELFFile::ReadDynamicSection()
{
    const uint64_t entrySize = is32_ ? 8 : 16;
    uint64_t gotAddress = 0;
    bool haveGot = false;
    uint64_t hashOffset = 0;
    bool haveHash = false;
    // DT_INIT and DT_FINI, and the function tables by kind: preinit,
    // init, fini (address, size).
    uint64_t init = 0, fini = 0;
    uint64_t tables[3][2] = {};
    startup_ = StartupFunctions();
    pltGot_ = ppcGot_ = 0;
    havePltGot_ = havePpcGot_ = false;
    mipsLocalGotNo_ = mipsGotSym_ = mipsSymTabNo_ = 0;
    haveMipsLocalGotNo_ = haveMipsGotSym_ = haveMipsSymTabNo_ = false;
    const bool mips = header_.e_machine == kEmMips || header_.e_machine == kEmMipsRs4Be;

    for (const ElfProgramHeader &ph : programHeaders_) {
        if (ph.p_type != kPtDynamic)
            continue;
        uint64_t end = ph.p_offset + ph.p_filesz;
        if (end < ph.p_offset || end > fileSize)
            end = fileSize;
        for (uint64_t at = ph.p_offset; at < end && end - at >= entrySize; at += entrySize) {
            SeekTo(at);
            uint64_t tag = ReadWord();
            uint64_t value = ReadWord();
            if (tag == kDtNull)
                break;
            Section *holder = nullptr;
            switch (tag) {
            case kDtPpcGot:
                if (header_.e_machine == kEmPpc) {
                    ppcGot_ = value;
                    havePpcGot_ = true;
                }
                break;
            case kDtMipsLocalGotNo:
                if (mips) {
                    mipsLocalGotNo_ = value;
                    haveMipsLocalGotNo_ = true;
                }
                break;
            case kDtMipsGotSym:
                if (mips) {
                    mipsGotSym_ = value;
                    haveMipsGotSym_ = true;
                }
                break;
            case kDtMipsSymTabNo:
                if (mips) {
                    mipsSymTabNo_ = value;
                    haveMipsSymTabNo_ = true;
                }
                break;
            case kDtPltGot:
                pltGot_ = value;
                havePltGot_ = true;
                if (FindSectionByAddress(Address(value))) {
                    gotAddress = value;
                    haveGot = true;
                }
                break;
            case kDtHash:
            case kDtStrTab:
            case kDtSymTab:
                holder = FindSectionByAddress(Address(value));
                if (!holder)
                    break;
                if (tag == kDtHash) {
                    hashOffset = holder->FileOffsetOf(Address(value));
                    haveHash = true;
                } else if (tag == kDtStrTab) {
                    dynamicTables_.stringOffset = holder->FileOffsetOf(Address(value));
                } else {
                    dynamicTables_.symbolOffset = holder->FileOffsetOf(Address(value));
                }
                break;
            case kDtStrSz:
                dynamicTables_.stringSize = Clamp32(value);
                break;
            case kDtInit: init = value; break;
            case kDtFini: fini = value; break;
            case kDtPreinitArray: tables[0][0] = value; break;
            case kDtPreinitArraySz: tables[0][1] = value; break;
            case kDtInitArray: tables[1][0] = value; break;
            case kDtInitArraySz: tables[1][1] = value; break;
            case kDtFiniArray: tables[2][0] = value; break;
            case kDtFiniArraySz: tables[2][1] = value; break;
            case kDtSymEnt:
                // An entry size smaller than the record would make entries
                // overlap; such a value is not taken.
                if (value >= (is32_ ? kElfSymbolSize32 : kElfSymbolSize64) && value <= 0x10000)
                    symbolEntrySize_ = static_cast<uint32_t>(value);
                break;
            default:
                break;
            }
        }
    }
    if (symbolEntrySize_ == 0)
        symbolEntrySize_ = is32_ ? kElfSymbolSize32 : kElfSymbolSize64;
    for (uint64_t function : {init, fini})
        if (function != 0)
            startup_.functions.push_back(function);
    for (const auto &table : tables)
        if (table[0] != 0 && table[1] != 0)
            startup_.tables.emplace_back(table[0], table[1]);
    if (haveHash && InFile(hashOffset, 8)) {
        SeekTo(hashOffset + 4); // nbucket, then nchain
        uint64_t nchain = ReadU32();
        dynamicTables_.symbolSize = Clamp32(nchain * symbolEntrySize_);
    } else if (dynamicSymbolSection_ >= 0) {
        // Only a DT_GNU_HASH table (the default of today's linkers), which
        // gives no symbol count: the section header of the dynamic symbol
        // table tells its size, when it describes the table DT_SYMTAB names.
        const ElfSectionHeader &dynsym = sectionHeaders_[static_cast<size_t>(dynamicSymbolSection_)];
        if (dynsym.sh_offset == dynamicTables_.symbolOffset)
            dynamicTables_.symbolSize = Clamp32(dynsym.sh_size);
    }
    // An i386 program that calls nothing through the PLT (freestanding
    // position-independent code) names no PLT GOT in its dynamic section
    // (one it names outside every section stays unused),
    // yet its code reaches data and jump tables from the GOT pointer:
    // the start of .got.plt, where _GLOBAL_OFFSET_TABLE_ stands.
    if (!haveGot && !havePltGot_ && header_.e_machine == kEm386) {
        bool dynamic = false;
        for (const ElfProgramHeader &ph : programHeaders_)
            dynamic = dynamic || ph.p_type == kPtDynamic;
        for (const ElfSectionHeader &sh : sectionHeaders_)
            if (dynamic && !haveGot && !sh.leftOut && sh.name.Buffer() && sh.name == ".got.plt" &&
                FindSectionByAddress(Address(sh.sh_addr))) {
                gotAddress = sh.sh_addr;
                haveGot = true;
            }
    }
    if (haveGot) {
        gotFlag = 1;
        gpValue = Address(gotAddress + kElfGpOffset);
    }
}

bool ELFFile::ReadMappedWord(uint64_t address, uint32_t size, uint64_t &word)
{
    Section *section = FindSectionByAddress(Address(address));
    if (!section || !section->IsMapped() || (section->flags & kSectZeroFill))
        return false;
    const uint64_t into = address - section->start.Value();
    if (into > section->size || section->size - into < size)
        return false;
    const uint64_t offset = section->FileOffsetOf(Address(address));
    if (!InFile(offset, size))
        return false;
    uint8_t bytes[8] = {};
    const uint32_t saved = Tell();
    SeekTo(offset);
    const uint32_t got = Read(bytes, size);
    Seek(saved);
    if (got != size)
        return false;
    word = FieldAt(bytes, static_cast<int>(size), bigEndian != 0);
    return true;
}

bool ELFFile::ObjectGotWord(uint64_t address, uint64_t &word) const
{
    const uint64_t first = kElfMipsObjectGp - 0x7FF0;
    if (objectGot_.empty() || address < first || (address - first) % 4 != 0 ||
        (address - first) / 4 >= objectGot_.size())
        return false;
    word = objectGot_[static_cast<size_t>((address - first) / 4)];
    return true;
}

bool ELFFile::FixedGotWord(uint64_t address, uint32_t size, uint64_t &word)
{
    ReadHeaders();
    const uint32_t wordSize = is32_ ? 4 : 8;
    if (size != wordSize)
        return false;
    const bool mips = header_.e_machine == kEmMips || header_.e_machine == kEmMipsRs4Be;
    if (mips && !objectGot_.empty())
        return ObjectGotWord(address, word);
    if (mips && havePltGot_ && haveMipsLocalGotNo_) {
        if (address < pltGot_ || (address - pltGot_) % wordSize != 0)
            return false;
        const uint64_t index = (address - pltGot_) / wordSize;
        // Entry 0 is the lazy resolver's, entry 1 the module pointer: the
        // loader's words.
        if (index < 2 || !ReadMappedWord(address, size, word))
            return false;
        if (index < mipsLocalGotNo_)
            return true;
        // A global entry: that of dynamic symbol GOTSYM + (index - LOCAL_GOTNO).
        if (!haveMipsGotSym_ || !haveMipsSymTabNo_ || mipsSymTabNo_ < mipsGotSym_ ||
            index - mipsLocalGotNo_ >= mipsSymTabNo_ - mipsGotSym_)
            return false;
        const uint64_t symbolIndex = mipsGotSym_ + (index - mipsLocalGotNo_);
        if (symbolEntrySize_ == 0 || dynamicTables_.symbolOffset == 0 ||
            symbolIndex >= dynamicTables_.symbolSize / symbolEntrySize_)
            return false;
        const uint64_t at = dynamicTables_.symbolOffset + symbolIndex * symbolEntrySize_;
        const uint32_t recordSize = is32_ ? kElfSymbolSize32 : kElfSymbolSize64;
        if (!InFile(at, recordSize))
            return false;
        uint8_t record[kElfSymbolSize64] = {};
        const uint32_t saved = Tell();
        SeekTo(at);
        const uint32_t got = Read(record, recordSize);
        Seek(saved);
        if (got != recordSize)
            return false;
        ElfSymbol symbol;
        DecodeSymbol(record, symbol);
        if (symbol.st_shndx != kShnUndef)
            return true;
        // An import whose value is the stub that calls go through.
        return symbol.st_value != 0 && word == symbol.st_value && InCodeSection(word);
    }
    for (const ElfSectionHeader &sh : sectionHeaders_) {
        if (sh.sh_type != kShtProgbits || !(sh.sh_flags & kShfAlloc) ||
            (std::strcmp(sh.name.Text(), ".got") != 0 && std::strcmp(sh.name.Text(), ".got2") != 0))
            continue;
        if (address < sh.sh_addr || address - sh.sh_addr >= sh.sh_size || sh.sh_size - (address - sh.sh_addr) < size)
            continue;
        if (!ReadMappedWord(address, size, word))
            return false;
        if (word == 0) { // the loader writes it: a relocation's addend from the load address
            const auto relative = relativeAddends_.find(address);
            if (relative != relativeAddends_.end())
                word = relative->second;
        }
        return word != 0 && FindSectionByAddress(Address(word));
    }
    return false;
}

bool ELFFile::FindDynamicEntry(uint64_t tag, uint64_t &value)
{
    ReadHeaders();
    const uint64_t entrySize = is32_ ? 8 : 16;
    for (const ElfProgramHeader &ph : programHeaders_) {
        if (ph.p_type != kPtDynamic)
            continue;
        uint64_t end = ph.p_offset + ph.p_filesz;
        if (end < ph.p_offset || end > fileSize)
            end = fileSize;
        for (uint64_t at = ph.p_offset; at < end && end - at >= entrySize; at += entrySize) {
            SeekTo(at);
            uint64_t entryTag = ReadWord();
            uint64_t entryValue = ReadWord();
            if (entryTag == kDtNull)
                break;
            if (entryTag == tag) {
                value = entryValue;
                return true;
            }
        }
    }
    return false;
}

void ELFFile::BuildFileMap()
{
    ReadHeaders();
    if (fileMap.Count() > 0)
        return;

    auto addRegion = [&](const char *name, uint64_t offset, uint64_t size, uint32_t flags, uint64_t start,
                         const char *command) {
        // A region covers file bytes only: it ends at the end of the file.
        if (offset >= fileSize || size == 0)
            return;
        if (size > fileSize - offset)
            size = fileSize - offset;
        Section *region = new Section(this, static_cast<uint32_t>(offset), static_cast<uint32_t>(size));
        region->name = name;
        region->flags = flags;
        region->start = Address(start);
        if (command)
            region->viewCommand = command;
        fileMap.AddSection(region);
    };

    addRegion("ELF Header", 0, is32_ ? kElfHeaderSize32 : kElfHeaderSize64, kSectInfo, 0, "elf-dump -h");
    addRegion("Section Headers", header_.e_shoff,
              static_cast<uint64_t>(header_.e_shnum) * header_.e_shentsize, kSectInfo, 0, "elf-dump -h");

    for (const ElfSectionHeader &sh : sectionHeaders_) {
        // A SHT_NOBITS section has no file bytes: no region. Its header
        // keeps the offset the file gives ("elf-dump -h" shows it); the
        // look-up of sections by offset passes over it.
        if (sh.sh_size == 0 || sh.sh_type == kShtNobits)
            continue;
        uint32_t flags = SectionFlagsOf(sh);
        char command[64];
        const char *format = nullptr;
        switch (sh.sh_type) {
        case kShtRel: format = "elf-dump -r 0x%llX"; break;
        case kShtSymtab: format = "elf-dump -t 0x%llX"; break;
        case kShtStrtab: format = "elf-dump -s 0x%llX"; break;
        case kShtDynsym: format = "elf-dump -ty 0x%llX"; break;
        default: break;
        }
        if (format)
            std::snprintf(command, sizeof command, format, static_cast<unsigned long long>(sh.sh_offset));
        addRegion(sh.name.Text(), sh.sh_offset, sh.sh_size, flags, flags ? sh.sh_addr : 0, format ? command : nullptr);
    }

    const bool dynamicSymbols = dynamicTables_.symbolSize != 0 && dynamicTables_.stringSize != 0;
    if (dynamicSymbols)
        LoadStrings(dynamicTables_);
    // The imports and the stubs that jump through them come before the
    // symbol tables: a stub is named by its import ("printf"), where the
    // static table names the address of an undefined symbol by its
    // version ("printf@GLIBC_2.0"), and the first name at an address wins.
    // RELA sections too: x86-64, PowerPC, SPARC and m68k use no others.
    FindCodeRanges();
    for (const ElfSectionHeader &sh : sectionHeaders_)
        if ((sh.sh_type == kShtRel || sh.sh_type == kShtRela) && header_.e_type != kEtRel)
            ReadImports(sh);
    ReadMipsGotImports();
    LabelMipsGotReserved();
    // A PowerPC stub reached through r30 names its slot relative to the
    // .got2 piece of its caller's object, which the code does not show:
    // the linker's own names of its stubs, where the static table keeps
    // them, come first.
    const bool staticSymbols = staticTables_.symbolSize != 0 && staticTables_.stringSize != 0;
    const bool symbolsFirst = staticSymbols && header_.e_machine == kEmPpc;
    if (symbolsFirst) {
        LoadStrings(staticTables_);
        ReadSymbols();
    }
    LabelImportStubs();
    if (staticSymbols && !symbolsFirst) {
        LoadStrings(staticTables_);
        ReadSymbols();
    }
    if (dynamicSymbols)
        ReadDynamicSymbols();
    UnmarkOwnExportStubs();
    if (header_.e_type == kEtRel)
        NameObjectExternals();

    // The entry point is a procedure. A shared object (or executable)
    // without one has e_entry 0, which names its ELF header: no entry.
    // A relocatable object has none either: its sections are laid out
    // well above 0, and a label at 0 would name every constant 0.
    if (header_.e_entry != 0) {
        Label *entry = symbols.AddLabel(Address(header_.e_entry), "_entry_");
        if (entry && header_.e_entry != 0)
            entry->flags |= Label::kEntry;
    }
    LabelStartupFunctions();

    LoadDebugInformation();
}

void ELFFile::ReadSymbols()
{
    const uint32_t recordSize = is32_ ? kElfSymbolSize32 : kElfSymbolSize64;
    const uint64_t size = staticTables_.symbolSize;
    const uint64_t stride = symbolEntrySize_ ? symbolEntrySize_ : recordSize;
    // The table is read a block of whole entries at a time into one buffer
    // (an entry size is at most 64 KiB, so a block holds at least one).
    const uint64_t perBlock = stride < kSymbolBlockBytes ? kSymbolBlockBytes / stride : 1;
    std::vector<uint8_t> block(static_cast<size_t>(perBlock * stride));
    // Room for a label per entry that the file holds, and no more than its
    // string table can name (each name takes two bytes at least).
    uint64_t entries = size / stride;
    const uint64_t available = staticTables_.symbolOffset < fileSize ? (fileSize - staticTables_.symbolOffset) / stride : 0;
    if (entries > available)
        entries = available;
    if (entries > staticTables_.stringSize / 2)
        entries = staticTables_.stringSize / 2;
    symbols.ReserveLabels(static_cast<int>(entries < 0x7FFFFFFF ? entries : 0x7FFFFFFF));
    // Names taken as the file spells them point into the string table,
    // which the symbol table keeps for as long as it lives.
    symbols.names.Keep(staticTables_.strings);
    SymbolScratch scratch;
    uint64_t done = 0;
    while (done < size) {
        const uint64_t at = staticTables_.symbolOffset + done;
        if (at >= fileSize)
            return;
        uint64_t want = block.size();
        if (want > fileSize - at)
            want = fileSize - at;
        SeekTo(at);
        const uint64_t got = Read(block.data(), static_cast<uint32_t>(want));
        bool ended = false;
        for (uint64_t off = 0; off < block.size() && done < size; off += stride, done += stride) {
            // An entry that does not lie wholly inside the file ends the table.
            if (off > got || got - off < recordSize) {
                ended = true;
                break;
            }
            TakeSymbol(block.data() + off, scratch);
        }
        if (ended)
            break;
    }
    // Untyped symbols (section starts such as "_ftext", assembler labels)
    // come last, so that a function or object symbol at the same address
    // names it.
    for (const SymbolScratch::Untyped &untyped : scratch.untyped) {
        scratch.symbol.st_value = untyped.value;
        scratch.symbol.st_info = untyped.info;
        LabelSymbol(untyped.name, scratch.symbol, scratch);
    }
}

void ELFFile::TakeSymbol(const uint8_t *record, SymbolScratch &scratch)
{
    ElfSymbol &symbol = scratch.symbol;
    DecodeSymbol(record, symbol);
    const char *name = NameText(staticTables_.Text(), staticTables_.stringSize, symbol.st_name);
    // An empty name counts as none (the FILE symbol that ends the linker's
    // local symbols has one).
    if (!name || !*name || std::strcmp(name, "gcc2_compiled.") == 0)
        return;
    uint8_t type = symbol.st_info & 0xF;
    if (type == kSttSection)
        return;
    if (type == kSttFile) {
        symbols.AddModule(new Module(this, name));
        return;
    }
    // An object's symbols count from the start of their section. The
    // assembler's local labels (".LC0", MIPS's "$LC0") that relocations name
    // are no names of the program: a linker drops them, and what they label
    // (a string) prints as itself.
    if (header_.e_type == kEtRel) {
        if (symbol.st_shndx == kShnUndef || symbol.st_shndx >= kShnLoReserve ||
            SectionAddress(symbol.st_shndx) == 0)
            return;
        if (type == kSttNotype && (symbol.st_info >> 4) == 0 && (name[0] == '.' || name[0] == '$') && name[1] == 'L')
            return;
        symbol.st_value += SectionAddress(symbol.st_shndx);
    }
    if (symbol.st_value == 0)
        return;
    if (header_.e_machine == kEmArm && IsArmMappingSymbol(name))
        return;
    if (type == kSttObject && symbol.st_size > 0 && symbol.st_shndx != kShnUndef) {
        uint64_t &size = objectSizes_[symbol.st_value];
        size = std::max<uint64_t>(size, symbol.st_size);
    }
    if (type == kSttNotype) {
        scratch.untyped.push_back({symbol.st_value, symbol.st_info, name});
        return;
    }
    LabelSymbol(name, symbol, scratch);
}

bool ELFFile::ObjectEndingAt(uint64_t end, uint64_t &start) const
{
    auto after = objectSizes_.lower_bound(end);
    if (after == objectSizes_.begin())
        return false;
    const auto &object = *std::prev(after);
    if (object.first + object.second != end || object.first + object.second < object.first)
        return false;
    start = object.first;
    return true;
}

void ELFFile::LabelSymbol(const char *name, const ElfSymbol &symbol, SymbolScratch &scratch)
{
    const uint8_t type = symbol.st_info & 0xF;
    const Address at(symbol.st_value);
    if (const AddrLocation *chain = symbols.FindSymbolAt(at)) {
        Symbol *first = static_cast<Symbol *>(chain->data);
        // The first symbol at an address wins, but a function whose
        // address an untyped symbol named first (an assembler's label or
        // marker before the function's own) is still a function: the first
        // name stays, so that what refers to it by name keeps finding it.
        if (type == kSttFunc && first && first->kind == kSymLabel && untypedLabels_.count(symbol.st_value)) {
            Label *label = static_cast<Label *>(first);
            label->flags = (label->flags & ~Label::kData) | Label::kEntry;
            untypedLabels_.erase(symbol.st_value);
        }
        return;
    }
    // "name@@VERSION" is the default version of a symbol: the version is
    // dropped. A single "@" (a non-default version) stays.
    bool inTable = true; // the name is the string table's own text
    if (const char *version = std::strstr(name, "@@")) {
        scratch.cut.assign(name, static_cast<size_t>(version - name));
        name = scratch.cut.c_str();
        inTable = false;
    }
    // The PowerPC linker names each call stub it makes after the import
    // it reaches: "00008000.got2.plt_pic32.printf", "00000000.plt_call32.puts".
    bool importStub = false;
    if (header_.e_machine == kEmPpc) {
        if (const char *imported = PpcStubImportName(name)) {
            std::string plain(imported, std::strcspn(imported, "@")); // any version dropped
            scratch.cut.swap(plain);
            name = scratch.cut.c_str();
            inTable = false;
            importStub = true;
        }
    }
    if (name[0] == '_' && name[1] == 'Z') {
        DemangleName(name, scratch.demangled);
        if (scratch.demangled != name) {
            name = scratch.demangled.c_str();
            inTable = false;
        }
    }
    Label *label = inTable ? symbols.AddLabelNamedByKeptText(at, name) : symbols.AddLabel(at, name);
    if (!label)
        return;
    if (importStub) {
        label->flags |= Label::kEntry;
        symbols.MarkImportStub(label);
        return;
    }
    label->flags |= type == kSttFunc ? Label::kEntry : Label::kData;
    if (type == kSttNotype)
        untypedLabels_.insert(symbol.st_value);
}

void ELFFile::ReadDynamicSymbols()
{
    const ElfSymbolTableInfo &tables = dynamicTables_;
    if (!tables.IsLoaded() || tables.symbolSize == 0xFFFFFFFFu)
        return;
    const uint32_t recordSize = is32_ ? kElfSymbolSize32 : kElfSymbolSize64;
    const uint64_t stride = symbolEntrySize_ ? symbolEntrySize_ : recordSize;
    // The table in one piece, no further than the file goes.
    ElfTextBuffer records;
    if (!LoadTable(tables.symbolOffset, tables.symbolSize, records))
        return;
    const uint64_t loaded = records.size() - kSpareBytes;
    symbols.names.Keep(tables.strings);
    SymbolScratch scratch;
    ElfSymbol &symbol = scratch.symbol;
    for (uint64_t at = 0; at < loaded && loaded - at >= recordSize; at += stride) {
        DecodeSymbol(reinterpret_cast<const uint8_t *>(records.data()) + at, symbol);
        // Defined functions only: an undefined one (an import) may carry
        // the address of its PLT stub, which the imports name.
        if ((symbol.st_info & 0xF) != kSttFunc || symbol.st_value == 0 || symbol.st_shndx == kShnUndef ||
            symbol.st_shndx >= kShnLoReserve)
            continue;
        const char *name = NameText(tables.Text(), tables.stringSize, symbol.st_name);
        if (!name || !*name)
            continue;
        LabelSymbol(name, symbol, scratch);
    }
}

void ELFFile::FindCodeRanges()
{
    codeRanges_.clear();
    for (const ElfSectionHeader &sh : sectionHeaders_) {
        const uint64_t end = sh.sh_addr + sh.sh_size;
        if ((sh.sh_flags & kShfExecInstr) && (sh.sh_flags & kShfAlloc) && end > sh.sh_addr && !sh.leftOut)
            codeRanges_.emplace_back(sh.sh_addr, end);
    }
    // Without section headers the executable segments are the code.
    if (sectionHeaders_.empty())
        for (const ElfProgramHeader &ph : programHeaders_) {
            const uint64_t end = ph.p_vaddr + ph.p_filesz;
            if (ph.p_type == kPtLoad && (ph.p_flags & kPfX) && end > ph.p_vaddr)
                codeRanges_.emplace_back(ph.p_vaddr, end);
        }
    // Sorted and joined where they overlap, so that one binary search
    // answers a look-up.
    std::sort(codeRanges_.begin(), codeRanges_.end());
    size_t kept = 0;
    for (const auto &range : codeRanges_) {
        if (kept > 0 && range.first <= codeRanges_[kept - 1].second) {
            codeRanges_[kept - 1].second = std::max(codeRanges_[kept - 1].second, range.second);
            continue;
        }
        codeRanges_[kept++] = range;
    }
    codeRanges_.resize(kept);
}

bool ELFFile::InCodeSection(uint64_t address) const
{
    auto after = std::upper_bound(codeRanges_.begin(), codeRanges_.end(), address,
                                  [](uint64_t value, const std::pair<uint64_t, uint64_t> &range) {
                                      return value < range.first;
                                  });
    return after != codeRanges_.begin() && address < (after - 1)->second;
}

void ELFFile::LabelStartupFunctions()
{
    // A table holds no more entries than its section has file bytes for;
    // this bounds a table size that the file gives wrong.
    constexpr uint64_t kMaxTableEntries = 0x10000;
    std::vector<uint64_t> functions = startup_.functions;
    const int word = is32_ ? 4 : 8;
    for (const auto &[address, size] : startup_.tables) {
        Section *section = FindSectionByAddress(Address(address));
        if (!section || (section->flags & kSectZeroFill) || !section->ContainsAddress(Address(address)))
            continue;
        const uint64_t inSection = address - section->start.Value();
        uint64_t count = size / word;
        if (count > kMaxTableEntries)
            count = kMaxTableEntries;
        const uint64_t room = inSection < section->size ? (section->size - inSection) / word : 0;
        if (count > room)
            count = room;
        ElfTextBuffer bytes;
        if (count == 0 || !LoadTable(section->fileOffset + inSection, count * word, bytes))
            continue;
        const uint64_t loaded = (bytes.size() - kSpareBytes) / word;
        const uint8_t *entries = reinterpret_cast<const uint8_t *>(bytes.data());
        for (uint64_t i = 0; i < count && i < loaded; ++i)
            functions.push_back(FieldAt(entries + i * word, word, bigEndian != 0));
    }
    for (uint64_t value : functions) {
        // 0 and all ones are the fillers old start-up files put in tables.
        if (value == 0 || value == (is32_ ? 0xFFFFFFFFull : ~0ull))
            continue;
        const Address at(value);
        const Section *section = FindSectionByAddress(at);
        if (!section || !(section->flags & kSectExecute))
            continue;
        bool labelled = false;
        for (AddrLocation *chain = symbols.FindSymbolAt(at); chain; chain = chain->chain) {
            Symbol *symbol = static_cast<Symbol *>(chain->data);
            Label *label = symbol && symbol->kind == kSymLabel ? static_cast<Label *>(symbol) : nullptr;
            if (label && (!(label->flags & Label::kData) || untypedLabels_.count(value))) {
                label->flags = (label->flags & ~Label::kData) | Label::kEntry;
                labelled = true;
            } else if (symbol) {
                labelled = true; // a data symbol there is not overruled
            }
        }
        if (!labelled)
            if (Label *label = symbols.AddLabel(at, nullptr))
                label->flags |= Label::kEntry;
    }
}

void ELFFile::ReadImports(const ElfSectionHeader &rel)
{
    const size_t count = sectionHeaders_.size();
    if (rel.sh_link >= count || rel.sh_entsize == 0)
        return;
    const ElfSectionHeader &symbolSection = sectionHeaders_[rel.sh_link];
    if (symbolSection.sh_link >= count || symbolSection.sh_entsize == 0)
        return;
    const uint32_t recordSize = is32_ ? kElfSymbolSize32 : kElfSymbolSize64;
    // A RELA entry adds an addend to the REL fields; the fields read here
    // are the same.
    const uint32_t relocationSize = (is32_ ? 8 : 16) + (rel.sh_type == kShtRela ? (is32_ ? 4 : 8) : 0);

    // Names come from the string table that the symbol section links to.
    const ElfSectionHeader &stringSection = sectionHeaders_[symbolSection.sh_link];
    ElfSymbolTableInfo strings;
    if (stringSection.sh_type != kShtNobits && InFile(stringSection.sh_offset, 0)) {
        strings.stringOffset = Clamp32(stringSection.sh_offset);
        strings.stringSize = Clamp32(stringSection.sh_size);
        LoadStrings(strings);
    }
    if (!strings.IsLoaded())
        return;

    uint64_t end = rel.sh_offset + rel.sh_size;
    if (end < rel.sh_offset || end > fileSize)
        end = fileSize;
    if (rel.sh_offset >= end || end - rel.sh_offset < relocationSize)
        return;

    // The relocations, and the symbol records they can name, are read in
    // one piece each (neither goes past the end of the file).
    ElfTextBuffer relocations, records;
    if (!LoadTable(rel.sh_offset, end - rel.sh_offset, relocations))
        return;
    const uint64_t recordsAt = symbolSection.sh_offset;
    uint64_t recordBytes = 0; // bytes of `records` read from the file
    if (recordsAt < fileSize) {
        recordBytes = fileSize - recordsAt;
        if (symbolSection.sh_size < recordBytes && recordBytes - symbolSection.sh_size > recordSize)
            recordBytes = symbolSection.sh_size + recordSize;
        if (!LoadTable(recordsAt, recordBytes, records))
            recordBytes = 0;
    }

    const bool big = bigEndian != 0;
    const int word = is32_ ? 4 : 8;
    ElfRelocation relocation;
    ElfSymbol symbol;
    for (uint64_t at = rel.sh_offset; at < end && end - at >= relocationSize; at += rel.sh_entsize) {
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(relocations.data()) + (at - rel.sh_offset);
        relocation.r_offset = FieldAt(bytes, word, big);
        if (is32_) {
            const uint32_t info = static_cast<uint32_t>(FieldAt(bytes + 4, 4, big));
            relocation.type = info & 0xFF;
            relocation.symbol = info >> 8;
        } else {
            const uint64_t info = FieldAt(bytes + 8, 8, big);
            relocation.type = static_cast<uint32_t>(info);
            relocation.symbol = static_cast<uint32_t>(info >> 32);
        }
        if (relocation.symbol == 0 && rel.sh_type == kShtRela && IsRelativeRelocation(header_.e_machine, relocation.type))
            relativeAddends_[relocation.r_offset] = FieldAt(bytes + 2 * word, word, big);
        // The record must lie inside the symbol section's extent and
        // wholly inside the file.
        uint64_t symbolAt = static_cast<uint64_t>(relocation.symbol) * symbolSection.sh_entsize;
        if (symbolAt >= symbolSection.sh_size || symbolAt >= recordBytes || recordBytes - symbolAt < recordSize)
            continue;
        DecodeSymbol(reinterpret_cast<const uint8_t *>(records.data()) + symbolAt, symbol);
        symbol.name.Clear();
        NameAt(strings.Text(), strings.stringSize, symbol.st_name, symbol.name);
        if (symbol.name.IsEmpty())
            continue;
        // In a relocatable object, relocations against the object's own
        // symbols join its pieces; only an undefined symbol is imported.
        if (header_.e_type == kEtRel && symbol.st_shndx != kShnUndef)
            continue;
        // A slot in code (a SPARC PLT entry, which the loader rewrites to
        // jump to the function) is the function's stub itself: it is
        // called directly, and named by a procedure label of the import's
        // name, not by a variable that would keep the walk out of it.
        if (header_.e_type != kEtRel && InCodeSection(relocation.r_offset)) {
            const Address at(relocation.r_offset);
            if (!symbols.FindSymbolAt(at))
                if (Label *stub = symbols.AddLabel(at, symbol.name.Text())) {
                    stub->flags |= Label::kEntry;
                    symbols.MarkImportStub(stub);
                    importStubs_.push_back(stub);
                }
            continue;
        }
        String name("__imp__");
        name.Append(symbol.name.Text());
        Variable *variable = new Variable(Address(relocation.r_offset));
        variable->name = symbols.AddName(name.Text(), variable);
        variable->linkageName = variable->name;
        Location *location = new Location(kLocAbsolute, Address(relocation.r_offset));
        location->size = is32_ ? 4 : 8; // a pointer of the file's class
        symbols.Adopt(location);
        variable->AddLocation(location);
        symbols.AddVariable(variable);
    }
}

void ELFFile::ReadMipsGotImports()
{
    const bool mips = header_.e_machine == kEmMips || header_.e_machine == kEmMipsRs4Be;
    if (!mips || header_.e_type == kEtRel || !havePltGot_ || !haveMipsLocalGotNo_ || !haveMipsGotSym_ ||
        !haveMipsSymTabNo_ || mipsSymTabNo_ <= mipsGotSym_)
        return;
    const ElfSymbolTableInfo &tables = dynamicTables_;
    if (!tables.IsLoaded() || tables.symbolSize == 0xFFFFFFFFu || symbolEntrySize_ == 0)
        return;
    const uint32_t recordSize = is32_ ? kElfSymbolSize32 : kElfSymbolSize64;
    const uint64_t wordSize = is32_ ? 4 : 8;
    // The table in one piece, no further than the file goes; the global
    // entries name no symbol past its end.
    ElfTextBuffer records;
    if (!LoadTable(tables.symbolOffset, tables.symbolSize, records))
        return;
    const uint64_t loaded = records.size() - kSpareBytes;
    symbols.names.Keep(tables.strings);
    ElfSymbol symbol;
    for (uint64_t index = mipsGotSym_; index < mipsSymTabNo_; ++index) {
        if (index > loaded / symbolEntrySize_)
            break;
        const uint64_t at = index * symbolEntrySize_;
        if (at >= loaded || loaded - at < recordSize)
            break;
        const uint64_t entry = mipsLocalGotNo_ + (index - mipsGotSym_);
        if (entry < mipsLocalGotNo_ || entry > (UINT64_MAX - pltGot_) / wordSize)
            break;
        const uint64_t slot = pltGot_ + entry * wordSize;
        if (is32_ && slot > 0xFFFFFFFFu)
            break;
        DecodeSymbol(reinterpret_cast<const uint8_t *>(records.data()) + at, symbol);
        uint64_t word = 0;
        if (symbol.st_shndx != kShnUndef || !FindSectionByAddress(Address(slot)) ||
            FixedGotWord(slot, static_cast<uint32_t>(wordSize), word) || symbols.FindSymbolAt(Address(slot)))
            continue;
        const char *name = NameText(tables.Text(), tables.stringSize, symbol.st_name);
        if (!name || !*name)
            continue;
        String slotName("__imp__");
        slotName.Append(name);
        AddGotVariable(slot, slotName.Text(), wordSize);
    }
}

void ELFFile::AddGotVariable(uint64_t slot, const char *name, uint64_t wordSize)
{
    Variable *variable = new Variable(Address(slot));
    variable->name = symbols.AddName(name, variable);
    variable->linkageName = variable->name;
    Location *location = new Location(kLocAbsolute, Address(slot));
    location->size = static_cast<uint8_t>(wordSize);
    symbols.Adopt(location);
    variable->AddLocation(location);
    symbols.AddVariable(variable);
}

void ELFFile::LabelMipsGotReserved()
{
    const bool mips = header_.e_machine == kEmMips || header_.e_machine == kEmMipsRs4Be;
    if (!mips || header_.e_type == kEtRel || !havePltGot_ || !haveMipsLocalGotNo_)
        return;
    const uint64_t wordSize = is32_ ? 4 : 8;
    const char *const names[] = {"_got_lazy_resolver", "_got_module_pointer"};
    for (uint64_t index = 0; index < 2 && index < mipsLocalGotNo_; ++index) {
        if (pltGot_ > UINT64_MAX - index * wordSize)
            break;
        const uint64_t slot = pltGot_ + index * wordSize;
        if ((is32_ && slot > 0xFFFFFFFFu) || !FindSectionByAddress(Address(slot)) ||
            symbols.FindSymbolAt(Address(slot)))
            continue;
        if (index == 1) {
            // Without the top bit the entry is a local one like the rest.
            uint64_t word = 0;
            if (!ReadMappedWord(slot, static_cast<uint32_t>(wordSize), word) || !(word >> (wordSize * 8 - 1)))
                continue;
        }
        AddGotVariable(slot, names[index], wordSize);
    }
}

void ELFFile::LabelImportStubs()
{
    if (header_.e_type == kEtRel)
        return;
    PltTarget target;
    target.machine = header_.e_machine;
    target.is32 = is32_;
    // An ARM BE8 image keeps its instructions little-endian.
    constexpr uint32_t kEfArmBe8 = 0x00800000;
    target.codeBigEndian = bigEndian != 0 && !(header_.e_machine == kEmArm && (header_.e_flags & kEfArmBe8));
    if (header_.e_machine == kEm386 && havePltGot_)
        target.bases.push_back(pltGot_);
    if (header_.e_machine == kEmPpc) {
        if (havePpcGot_)
            target.bases.push_back(ppcGot_);
        for (const ElfSectionHeader &sh : sectionHeaders_)
            if (std::strcmp(sh.name.Text(), ".got2") == 0)
                target.bases.push_back(sh.sh_addr + 0x8000);
    }

    // Each code section's bytes once; sections that overlap in the file
    // cannot make the scan read more than the file holds.
    std::vector<PltStub> stubs;
    uint64_t budget = fileSize;
    ElfTextBuffer bytes;
    for (const ElfSectionHeader &sh : sectionHeaders_) {
        if (!(sh.sh_flags & kShfExecInstr) || !(sh.sh_flags & kShfAlloc) || sh.sh_type == kShtNobits ||
            sh.sh_size == 0 || !PltSectionMayHoldStubs(header_.e_machine, sh.name.Text()))
            continue;
        if (!LoadTable(sh.sh_offset, std::min(sh.sh_size, budget), bytes))
            continue;
        const uint64_t loaded = bytes.size() - kSpareBytes;
        budget -= std::min(budget, loaded);
        FindPltStubs(target, sh.sh_addr, reinterpret_cast<const uint8_t *>(bytes.data()), static_cast<size_t>(loaded),
                     stubs);
        if (budget == 0)
            break;
    }

    // A PowerPC stub jumps through a word of the .plt table; a candidate
    // slot elsewhere (a .got word that imports a data symbol, reached
    // from a base register value that the stub's callers do not hold) is
    // not its slot.
    const ElfSectionHeader *ppcPlt = nullptr;
    if (header_.e_machine == kEmPpc)
        for (const ElfSectionHeader &sh : sectionHeaders_)
            if (std::strcmp(sh.name.Text(), ".plt") == 0 && !(sh.sh_flags & kShfExecInstr))
                ppcPlt = &sh;
    String name;
    for (const PltStub &stub : stubs) {
        const Address at(stub.address);
        if (symbols.FindSymbolAt(at))
            continue; // the first stub, or a symbol of the file, names it
        if (header_.e_machine == kEmPpc && stub.kind == PltSlotKind::kAddress &&
            (!ppcPlt || stub.value < ppcPlt->sh_addr || stub.value - ppcPlt->sh_addr >= ppcPlt->sh_size))
            continue;
        name.Clear();
        if (stub.kind == PltSlotKind::kAddress) {
            const Variable *slot = symbols.FindVariableByLocation(Address(stub.value));
            const char *slotName = slot ? slot->NameText() : nullptr;
            if (slotName && std::strncmp(slotName, "__imp__", 7) == 0 && slotName[7])
                name.Assign(slotName + 7);
        } else {
            DynamicSymbolName(stub.value, name);
        }
        if (name.IsEmpty())
            continue;
        if (Label *label = symbols.AddLabel(at, name.Text())) {
            label->flags |= Label::kEntry;
            symbols.MarkImportStub(label);
            importStubs_.push_back(label);
        }
    }
}

void ELFFile::UnmarkOwnExportStubs()
{
    Address entry;
    for (Label *stub : importStubs_)
        if (symbols.OwnExportOfStub(stub->GetAddress(), entry))
            stub->flags &= ~Label::kEntry;
    importStubs_.clear();
}

bool ELFFile::DynamicSymbolName(uint64_t index, String &out)
{
    const ElfSymbolTableInfo &tables = dynamicTables_;
    if (!tables.IsLoaded())
        return false;
    const uint32_t recordSize = is32_ ? kElfSymbolSize32 : kElfSymbolSize64;
    const uint64_t stride = symbolEntrySize_ ? symbolEntrySize_ : recordSize;
    // The index comes from the code: it must name a record inside the
    // table (when its size is known) and inside the file.
    if (index > kMaxOffset / stride)
        return false;
    const uint64_t offset = index * stride;
    if (tables.symbolSize != 0xFFFFFFFFu && (offset >= tables.symbolSize || tables.symbolSize - offset < recordSize))
        return false;
    const uint64_t at = tables.symbolOffset + offset;
    if (!InFile(at, recordSize))
        return false;
    uint8_t record[kElfSymbolSize64] = {};
    SeekTo(at);
    if (Read(record, recordSize) < recordSize)
        return false;
    ElfSymbol symbol;
    DecodeSymbol(record, symbol);
    return NameAt(tables.Text(), tables.stringSize, symbol.st_name, out) && !out.IsEmpty();
}

void ELFFile::LoadDebugInformation()
{
    // The DWARF reader opens the file again by its path. A read it cannot
    // satisfy ends it by an exception: what it read up to there stays, the
    // type resolution is left out, and the file stays loaded.
    try {
        DwarfCurrentFile = this;
        DwarfDumpSwitch = GetDebugOptionInt("dumpD2") != 0;
        const char *const argv[2] = {"zavdwarf", path.Text()};
        DwarfMain(2, argv);
        symbols.ResolveTypes();
    } catch (...) {
    }
    // Nothing may reach this file through the reader's global once it is gone.
    DwarfCurrentFile = nullptr;
}
