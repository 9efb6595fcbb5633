// The Mach-O reader: header, load-command walk, sections and the file map
// with the external symbols.
#include "binfile/MacFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "ircore/Location.h"

const char *MacCodeName(const MacCodeEntry *table, uint32_t code)
{
    for (; table && table->name; ++table)
        if (table->code == code)
            return table->name;
    return "?";
}

MacFile::MacFile(const char *path) : BinaryFile(path)
{
    SetBigEndian(0);
    formatName = "mac";
}

MacFile::~MacFile() = default;

bool MacFile::ReadHeader(BinaryFile &file, MachHeader &out, bool &is32)
{
    file.Seek(0);
    file.SetBigEndian(1);
    uint32_t magic = file.ReadU32();
    switch (magic) {
    case kMachMagic: is32 = true; break;
    case kMachMagic64: is32 = false; break;
    case kMachCigam: file.SetBigEndian(0); is32 = true; break;
    case kMachCigam64: file.SetBigEndian(0); is32 = false; break;
    default: return false;
    }
    file.Seek(0);
    out.magic = file.ReadU32();
    out.cputype = file.ReadU32();
    out.cpusubtype = file.ReadU32();
    out.filetype = file.ReadU32();
    out.ncmds = file.ReadU32();
    out.sizeofcmds = file.ReadU32();
    out.flags = file.ReadU32();
    out.reserved = is32 ? 0 : file.ReadU32();
    return true;
}

bool MacFile::Probe(BinaryFile &probeFile)
{
    if (!probeFile.Open())
        return false;
    MachHeader header{};
    bool is32 = true;
    bool found = ReadHeader(probeFile, header, is32);
    probeFile.SetBigEndian(0);
    return found;
}

bool MacFile::Open()
{
    if (!BinaryFile::Open())
        return false;
    ReadHeaders();
    return true;
}

void MacFile::ReadHeaders()
{
    bool is32 = true;
    if (ReadHeader(*this, header, is32)) {
        is32Bit = is32;
        loadCommandStart = Tell();
    } else {
        // Not a Mach-O file after all: no load commands are walked.
        header = MachHeader{};
        loadCommandStart = 0;
    }
}

const char *MacFile::GetCpuName()
{
    switch (header.cputype) {
    case 7: return "x86";
    case 12: return "ARM";
    case 14: return "Sparc";
    case 18: return "PowerPC";
    case 0x1000007: return "x86_64";
    case 0x1000012: return "PPC64";
    default: return "?";
    }
}

const char *MacFile::GetModelName() { return is32Bit ? "32" : "64"; }

void MacFile::FormatAddress(uint64_t address, String &text) const
{
    Address(is32Bit ? (address & 0xFFFFFFFFu) : address).ToString(text);
}

// --- Records ---

void MacFile::ReadName(char name[17])
{
    uint8_t bytes[16] = {};
    Read(bytes, 16);
    std::memcpy(name, bytes, 16);
    name[16] = 0;
}

void MacFile::ReadSegmentCommand(MachSegmentCommand &out)
{
    out.cmd = ReadU32();
    out.cmdsize = ReadU32();
    ReadName(out.segname);
    if (is32Bit) {
        out.vmaddr = ReadU32();
        out.vmsize = ReadU32();
        out.fileoff = ReadU32();
        out.filesize = ReadU32();
    } else {
        out.vmaddr = ReadU64();
        out.vmsize = ReadU64();
        out.fileoff = ReadU64();
        out.filesize = ReadU64();
    }
    out.maxprot = ReadU32();
    out.initprot = ReadU32();
    out.nsects = ReadU32();
    out.flags = ReadU32();
}

void MacFile::ReadSection(MachSection &out)
{
    ReadName(out.sectname);
    ReadName(out.segname);
    out.addr = is32Bit ? ReadU32() : ReadU64();
    out.size = is32Bit ? ReadU32() : ReadU64();
    out.offset = ReadU32();
    out.align = ReadU32();
    out.reloff = ReadU32();
    out.nreloc = ReadU32();
    out.flags = ReadU32();
    out.reserved1 = ReadU32();
    out.reserved2 = ReadU32();
    if (!is32Bit)
        ReadU32(); // reserved3
}

void MacFile::ReadSymtabCommand(MachSymtabCommand &out)
{
    out.cmd = ReadU32();
    out.cmdsize = ReadU32();
    out.symoff = ReadU32();
    out.nsyms = ReadU32();
    out.stroff = ReadU32();
    out.strsize = ReadU32();
}

void MacFile::ReadDysymtabCommand(MachDysymtabCommand &out)
{
    uint32_t *fields[] = {&out.cmd,          &out.cmdsize,     &out.ilocalsym,     &out.nlocalsym,
                          &out.iextdefsym,   &out.nextdefsym,  &out.iundefsym,     &out.nundefsym,
                          &out.tocoff,       &out.ntoc,        &out.modtaboff,     &out.nmodtab,
                          &out.extrefsymoff, &out.nextrefsyms, &out.indirectsymoff, &out.nindirectsyms,
                          &out.extreloff,    &out.nextrel,     &out.locreloff,     &out.nlocrel};
    for (uint32_t *field : fields)
        *field = ReadU32();
}

void MacFile::ReadNlist(MachNlist &out)
{
    out.n_strx = ReadU32();
    out.n_type = ReadByte();
    out.n_sect = ReadByte();
    out.n_desc = ReadU16();
    out.n_value = is32Bit ? ReadU32() : ReadU64();
}

uint32_t MacFile::SectionCountOf(const MachSegmentCommand &segment) const
{
    if (segment.cmdsize < SegmentSize())
        return 0;
    uint32_t fit = (segment.cmdsize - SegmentSize()) / SectionSize();
    return segment.nsects < fit ? segment.nsects : fit;
}

uint32_t MacFile::SymbolCountOf(const MachSymtabCommand &symtab) const
{
    if (symtab.symoff >= fileSize)
        return 0;
    uint32_t fit = (fileSize - symtab.symoff) / NlistSize();
    return symtab.nsyms < fit ? symtab.nsyms : fit;
}

void MacFile::LoadStrings(const MachSymtabCommand &symtab, std::vector<char> &out) const
{
    out.clear();
    uint32_t size = 0;
    if (symtab.stroff < fileSize)
        size = symtab.strsize < fileSize - symtab.stroff ? symtab.strsize : fileSize - symtab.stroff;
    out.assign(static_cast<size_t>(size) + 1, 0);
    if (size == 0)
        return;
    MacFile *self = const_cast<MacFile *>(this);
    self->Seek(symtab.stroff);
    uint32_t got = self->Read(out.data(), size);
    out.resize(static_cast<size_t>(got) + 1);
    out[got] = 0;
}

// --- The walk of the load commands ---

MacFile::Walk::Walk(MacFile &file, uint32_t start) : file_(file), position_(start), remaining_(file.header.ncmds) {}

MacFile::WalkStep MacFile::Walk::Next(LoadCommand &out)
{
    if (remaining_ == 0)
        return WalkStep::kDone;
    --remaining_;
    out.position = static_cast<uint32_t>(position_);
    file_.Seek(out.position);
    out.cmd = file_.ReadU32();
    out.cmdsize = file_.ReadU32();
    file_.Seek(out.position);
    uint64_t end = position_ + out.cmdsize;
    if (out.cmd == 0 || out.cmdsize == 0 || end > file_.fileSize) {
        remaining_ = 0;
        return WalkStep::kBroken;
    }
    position_ = end;
    return WalkStep::kCommand;
}

// --- The entry point ---

namespace {

// Where a thread state of one flavor keeps the program counter: its byte
// offset in the state and its width.
struct ThreadPc {
    uint32_t cputype;
    uint32_t flavor;
    uint32_t offset;
    uint32_t bytes;
};

const ThreadPc kThreadPcs[] = {
    {7, 1, 40, 4},          // x86_THREAD_STATE32: eip after ten registers
    {0x1000007, 4, 128, 8}, // x86_THREAD_STATE64: rip after sixteen
    {18, 1, 0, 4},          // PPC_THREAD_STATE: srr0 first
    {0x1000012, 5, 0, 8},   // PPC_THREAD_STATE64
    {12, 1, 60, 4},         // ARM_THREAD_STATE: r0-r12, sp, lr, pc
    {14, 1, 4, 4},          // SPARC: psr, pc
    {6, 1, 68, 4},          // m68k: d0-d7, a0-a7, two halves, pc
};

// x86_THREAD_STATE: a flavor and count of its own, then the 32-bit or
// 64-bit state.
constexpr uint32_t kX86ThreadState = 7;

} // namespace

bool MacFile::ThreadStatePc(const LoadCommand &command, uint64_t &pc)
{
    const uint64_t end = static_cast<uint64_t>(command.position) + command.cmdsize;
    uint64_t at = static_cast<uint64_t>(command.position) + kMachThreadHeaderSize;
    // Each flavor, count and state lies inside the command; every step
    // moves on by 8 bytes at least.
    while (at + 8 <= end) {
        Seek(static_cast<uint32_t>(at));
        uint32_t flavor = ReadU32();
        const uint32_t count = ReadU32();
        uint64_t state = at + 8;
        const uint64_t stateEnd = state + static_cast<uint64_t>(count) * 4;
        if (stateEnd > end)
            return false;
        at = stateEnd;
        if (flavor == kX86ThreadState && (header.cputype == 7 || header.cputype == 0x1000007) && state + 8 <= stateEnd) {
            Seek(static_cast<uint32_t>(state));
            flavor = ReadU32();
            ReadU32();
            state += 8;
        }
        for (const ThreadPc &row : kThreadPcs) {
            if (row.cputype != header.cputype || row.flavor != flavor)
                continue;
            if (state + row.offset + row.bytes > stateEnd)
                return false;
            Seek(static_cast<uint32_t>(state + row.offset));
            pc = row.bytes == 8 ? ReadU64() : ReadU32();
            return true;
        }
    }
    return false;
}

bool MacFile::FindEntryPoint(uint64_t &address)
{
    struct Mapping {
        uint64_t vmaddr, fileoff, filesize;
    };
    std::vector<Mapping> segments;
    bool haveMain = false;
    uint64_t entryOffset = 0;
    bool haveThread = false;
    uint64_t threadPc = 0;
    Walk walk(*this, loadCommandStart);
    LoadCommand command;
    while (walk.Next(command) == WalkStep::kCommand) {
        if ((command.cmd == kLcSegment || command.cmd == kLcSegment64) && command.cmdsize >= SegmentSize()) {
            MachSegmentCommand segment{};
            Seek(command.position);
            ReadSegmentCommand(segment);
            if (segment.filesize != 0)
                segments.push_back({segment.vmaddr, segment.fileoff, segment.filesize});
        } else if (command.cmd == kLcMain && command.cmdsize >= kMachMainSize && !haveMain) {
            Seek(command.position + kMachThreadHeaderSize);
            entryOffset = ReadU64();
            haveMain = true;
        } else if (command.cmd == kLcUnixThread && !haveThread) {
            haveThread = ThreadStatePc(command, threadPc);
        }
    }
    if (haveMain) {
        // The entry offset is a file offset: the segment whose file bytes
        // hold it gives the address.
        for (const Mapping &segment : segments)
            if (entryOffset >= segment.fileoff && entryOffset - segment.fileoff < segment.filesize) {
                address = segment.vmaddr + (entryOffset - segment.fileoff);
                if (is32Bit)
                    address &= 0xFFFFFFFFu;
                return true;
            }
        return false;
    }
    if (haveThread) {
        address = is32Bit ? threadPc & 0xFFFFFFFFu : threadPc;
        return true;
    }
    return false;
}

// --- Sections and the file map ---

uint32_t MacFile::SetSectionKind(Section &section, const MachSection &record)
{
    uint32_t type = record.flags & kMachSectionTypeMask;
    bool code = false;
    uint32_t flags;
    // Symbol stubs with the instruction attributes are code too: the jumps
    // through which calls reach the imports, each named by its import.
    if (type == 0 || type == kMachSSymbolStubs)
        code = (record.flags & (kMachAttrPureInstructions | kMachAttrSomeInstructions)) != 0;
    if (type == 0 || code) {
        flags = code ? static_cast<uint32_t>(kSectRead | kSectExecute) : static_cast<uint32_t>(kSectRead | kSectWrite);
    } else if (type == kMachSZeroFill) {
        flags = kSectZeroFill;
    } else if ((type >= 2 && type <= 7) || type == kMachSModInitFuncPointers) {
        flags = kSectRead;
    } else {
        flags = record.size != 0 ? static_cast<uint32_t>(kSectInfo) : 0u;
    }
    section.flags = flags;
    char text[64];
    if (code) {
        String address;
        FormatAddress(section.start.Value(), address);
        std::snprintf(text, sizeof text, "dis -a %s", address.Text());
    } else {
        std::snprintf(text, sizeof text, "hd -o 0x%x", record.offset);
    }
    section.viewCommand = text;
    return flags;
}

// A section size as kept by a Section: 32 bits, saturated.
static uint32_t Size32(uint64_t size) { return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size); }

void MacFile::CreateSections()
{
    Walk walk(*this, loadCommandStart);
    LoadCommand command;
    while (walk.Next(command) == WalkStep::kCommand) {
        if (command.cmd != kLcSegment && command.cmd != kLcSegment64)
            continue;
        MachSegmentCommand segment{};
        Seek(command.position);
        ReadSegmentCommand(segment);
        uint32_t count = SectionCountOf(segment);
        for (uint32_t i = 0; i < count; ++i) {
            MachSection record{};
            Seek(command.position + SegmentSize() + i * SectionSize());
            ReadSection(record);
            Section *section = new Section(this, record.offset, Size32(record.size));
            section->name = record.sectname;
            section->start = Address(record.addr);
            if (record.flags == 0 && (segment.flags & kMachSegNoReloc))
                record.flags = kMachAttrSomeInstructions;
            SetSectionKind(*section, record);
            AddSection(section);
        }
    }
}

namespace {

// Whether a section record holds instructions (the regular sections that
// SetSectionKind maps as code).
bool IsCodeRecord(const MachSection &record)
{
    return (record.flags & kMachSectionTypeMask) == 0 &&
           (record.flags & (kMachAttrPureInstructions | kMachAttrSomeInstructions)) != 0;
}

// Whether a symbol that is not external names a variable of the file
// (C's `static int verbose;` gives "_verbose" in __DATA,__data): one
// defined in a regular or zero-fill section that holds no instructions.
// Debugger entries are no symbols of the program, and the assembler's own
// labels ("l_.str", "ltmp1", "L_.str") name what lies there, a string
// literal among others, by no name of the program.
bool IsLocalDataSymbol(const MachNlist &symbol, const char *name, const std::vector<MachSection> &records)
{
    if ((symbol.n_type & kMachNStabMask) || (symbol.n_type & kMachNTypeMask) != kMachNSect || name[0] == 'l' ||
        name[0] == 'L' || symbol.n_sect < 1 || symbol.n_sect > records.size())
        return false;
    const MachSection &record = records[symbol.n_sect - 1];
    const uint32_t type = record.flags & kMachSectionTypeMask;
    return (type == kMachSRegular || type == kMachSZeroFill) && !IsCodeRecord(record) &&
           symbol.n_value - record.addr < record.size;
}

} // namespace

void MacFile::NameImports(const MachSymtabCommand &symtab, const MachDysymtabCommand &dysymtab,
                          const std::vector<MachSection> &records, const std::vector<char> &strings)
{
    // The indirect symbol table: one 32-bit symbol index per entry, no
    // more entries than the file holds.
    if (dysymtab.indirectsymoff >= fileSize || dysymtab.nindirectsyms == 0)
        return;
    const uint32_t tableEntries =
        std::min<uint32_t>(dysymtab.nindirectsyms, (fileSize - dysymtab.indirectsymoff) / 4);
    const uint32_t symbolCount = SymbolCountOf(symtab);
    const uint64_t stringsSize = strings.size() - 1;
    const uint32_t pointerSize = is32Bit ? 4 : 8;
    // The name of indirect entry `index`, or null.
    auto nameOf = [&](uint64_t index) -> const char * {
        if (index >= tableEntries)
            return nullptr;
        Seek(static_cast<uint32_t>(dysymtab.indirectsymoff + index * 4));
        const uint32_t symbolIndex = ReadU32();
        if (symbolIndex & (kMachIndirectSymbolLocal | kMachIndirectSymbolAbs) || symbolIndex >= symbolCount)
            return nullptr;
        MachNlist symbol{};
        Seek(symtab.symoff + symbolIndex * NlistSize());
        ReadNlist(symbol);
        if (symbol.n_strx >= stringsSize || strings[symbol.n_strx] == 0)
            return nullptr;
        return strings.data() + symbol.n_strx;
    };
    String slotName;
    // The sections' entries together name no more than the table holds:
    // sections that claim the same entries again stop there.
    uint64_t budget = tableEntries;
    for (const MachSection &record : records) {
        const uint32_t type = record.flags & kMachSectionTypeMask;
        uint32_t entrySize = 0;
        if (type == kMachSSymbolStubs)
            entrySize = record.reserved2;
        else if (type == kMachSLazySymbolPointers || type == kMachSNonLazySymbolPointers)
            entrySize = pointerSize;
        if (entrySize == 0)
            continue;
        // Entries past the table's end name nothing: the loop ends there.
        const uint64_t entries = record.size / entrySize;
        for (uint64_t i = 0; i < entries; ++i) {
            const uint64_t index = static_cast<uint64_t>(record.reserved1) + i;
            if (index >= tableEntries || budget == 0)
                break;
            --budget;
            const char *name = nameOf(index);
            if (!name)
                continue;
            const Address at(record.addr + i * entrySize);
            if (symbols.FindSymbolAt(at))
                continue;
            if (type == kMachSSymbolStubs) {
                if (Label *stub = symbols.AddLabel(at, name)) {
                    stub->flags |= Label::kEntry;
                    symbols.MarkImportStub(stub);
                }
                continue;
            }
            slotName.Assign("__imp__");
            slotName.Append(name);
            Variable *variable = new Variable(at);
            variable->name = symbols.AddName(slotName.Text(), variable);
            variable->linkageName = variable->name;
            Location *location = new Location(kLocAbsolute, at);
            location->size = static_cast<uint8_t>(pointerSize);
            symbols.Adopt(location);
            variable->AddLocation(location);
            symbols.AddVariable(variable);
        }
    }
}

void MacFile::AddRegion(Section *region)
{
    if (region->size == 0)
        delete region;
    else
        fileMap.AddSection(region);
}

void MacFile::BuildFileMap()
{
    // Built once: a second call would enter every label again.
    if (fileMap.Count() > 0)
        return;
    Section *headerRegion = new Section(this, 0, loadCommandStart);
    headerRegion->name = "Mach-O Header";
    headerRegion->viewCommand = "mac-dump -h";
    headerRegion->flags = kSectInfo;
    AddRegion(headerRegion);

    // Zero-fill sections without file bytes get made-up offsets one after
    // another past the end of the file.
    uint64_t madeUpEnd = fileSize;
    // Every section record in file order (symbols name their section by
    // its number in this order), and the symbol-table commands: the
    // symbols are read once the walk has seen them all.
    std::vector<MachSection> records;
    MachSymtabCommand symtab{};
    MachDysymtabCommand dysymtab{};
    bool haveSymtab = false;
    bool haveDysymtab = false;
    Walk walk(*this, loadCommandStart);
    LoadCommand command;
    while (walk.Next(command) == WalkStep::kCommand) {
        if (command.cmd == kLcSegment || command.cmd == kLcSegment64) {
            MachSegmentCommand segment{};
            Seek(command.position);
            ReadSegmentCommand(segment);
            uint32_t count = SectionCountOf(segment);
            for (uint32_t i = 0; i < count; ++i) {
                MachSection record{};
                Seek(command.position + SegmentSize() + i * SectionSize());
                ReadSection(record);
                records.push_back(record);
                uint64_t offset = record.offset;
                if ((record.flags & 1) && record.offset == 0) {
                    offset = madeUpEnd;
                    madeUpEnd += record.size;
                }
                // Regions end inside the 32-bit offsets.
                if (offset > 0xFFFFFFFFu)
                    continue;
                uint64_t room = 0xFFFFFFFFu - offset;
                Section *region = new Section(this, static_cast<uint32_t>(offset),
                                              static_cast<uint32_t>(record.size < room ? record.size : room));
                region->name = record.sectname;
                region->start = Address(record.addr);
                SetSectionKind(*region, record);
                AddRegion(region);
            }
        } else if (command.cmd == kLcSymtab && !haveSymtab) {
            Seek(command.position);
            ReadSymtabCommand(symtab);
            haveSymtab = true;
        } else if (command.cmd == kLcDysymtab && !haveDysymtab && command.cmdsize >= kMachDysymtabSize) {
            Seek(command.position);
            ReadDysymtabCommand(dysymtab);
            haveDysymtab = true;
        }
    }

    if (haveSymtab) {
        uint32_t count = SymbolCountOf(symtab);
        Section *region = new Section(this, symtab.symoff, count * NlistSize());
        region->name = ".symtab";
        char text[32];
        std::snprintf(text, sizeof text, "hd -o 0x%x", symtab.symoff);
        region->viewCommand = text;
        region->flags = kSectInfo;
        AddRegion(region);

        std::vector<char> strings;
        LoadStrings(symtab, strings);
        uint64_t stringsSize = strings.size() - 1;
        for (uint32_t i = 0; i < count; ++i) {
            MachNlist symbol{};
            Seek(symtab.symoff + i * NlistSize());
            ReadNlist(symbol);
            if (symbol.n_value == 0 || symbol.n_strx >= stringsSize)
                continue;
            const char *name = strings.data() + symbol.n_strx;
            if (!*name)
                continue;
            if (!(symbol.n_type & kMachNExt)) {
                // A file's own static variable names its address.
                Label *label =
                    IsLocalDataSymbol(symbol, name, records) ? symbols.AddLabel(Address(symbol.n_value), name) : nullptr;
                if (label)
                    label->flags |= Label::kData;
                continue;
            }
            Label *label = symbols.AddLabel(Address(symbol.n_value), name);
            // A symbol defined in a section of instructions names a
            // function: the walk starts a procedure there, called or not.
            if (label && (symbol.n_type & kMachNTypeMask) == kMachNSect && symbol.n_sect >= 1 &&
                symbol.n_sect <= records.size() && IsCodeRecord(records[symbol.n_sect - 1]) &&
                symbol.n_value - records[symbol.n_sect - 1].addr < records[symbol.n_sect - 1].size)
                label->flags |= Label::kEntry;
        }
        if (haveDysymtab)
            NameImports(symtab, dysymtab, records, strings);
    }

    // The entry point is a procedure, named as the other readers name it.
    uint64_t entry = 0;
    if (FindEntryPoint(entry) && entry != 0) {
        if (Label *label = symbols.AddLabel(Address(entry), "_entry_"))
            label->flags |= Label::kEntry;
    }
}
