// The "mac-dump" pages of a Mach-O file: the header with its load commands
// ("-h") and the symbol table ("-t"), as hypertext whose links are command
// lines; and the command's work.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "binfile/MacFile.h"
#include "foundation/PageSink.h"
#include "foundation/TStream.h"

namespace {

// Longest line of the dumps, in characters.
constexpr int kLineCapacity = 512;

// The four magic values by name. MacCodeName scans a table up to its null name and answers "?" for
// a code no row lists, so every table here ends with a null row.
const MacCodeEntry kMagicNames[] = {
    {kMachMagic, "MAGIC"}, {kMachCigam, "CIGAM"}, {kMachMagic64, "MAGIC_64"}, {kMachCigam64, "CIGAM_64"}, {0, nullptr},
};

// CPU type names for the header's "CPU Type" line; a type not listed shows as "?".
const MacCodeEntry kCpuNames[] = {
    {6, "MC680x0"}, {7, "I386"},     {0x1000007, "X86_64"},    {12, "ARM"},
    {14, "SPARC"},  {18, "POWERPC"}, {0x1000012, "POWERPC64"}, {0, nullptr},
};

// File type names for the header's "File type" line.
const MacCodeEntry kFileTypeNames[] = {
    {1, "MH_OBJECT"}, {2, "MH_EXECUTE"}, {3, "MH_FVMLIB"},   {4, "MH_CORE"},   {5, "MH_PRELOAD"},
    {6, "MH_DYLIB"},  {7, "MH_DYLINKER"}, {8, "MH_BUNDLE"}, {0, nullptr},
};

// Header flags, in the order they are listed.
const MacCodeEntry kHeaderFlagNames[] = {
    {0x10, "PREBOUND"}, {8, "BINDATLOAD"}, {4, "DYLDLINK"}, {2, "INCRLINK"}, {1, "NOUNDEFS"}, {0, nullptr},
};

// Load command names. DumpHeader leaves out any command whose code is not listed here, though the
// walk still steps past it by its cmdsize.
const MacCodeEntry kLoadCommandNames[] = {
    {1, "LC_SEGMENT"},         {2, "LC_SYMTAB"},         {3, "LC_SYMSEG"},          {4, "LC_THREAD"},
    {5, "LC_UNIXTHREAD"},      {6, "LC_LOADFVMLIB"},     {7, "LC_IDFVMLIB"},        {8, "LC_IDENT"},
    {9, "LC_FVMFILE"},         {10, "LC_PREPAGE"},       {11, "LC_DYSYMTAB"},       {12, "LC_LOAD_DYLIB"},
    {13, "LC_ID_DYLIB"},       {14, "LC_LOAD_DYLINKER"}, {15, "LC_ID_DYLINKER"},    {16, "LC_PREBOUND_DYLIB"},
    {0x19, "LC_SEGMENT_64"},   {0, nullptr},
};

// The dysymtab lines after cmdsize: (format, link to the offset).
struct DysymtabLine {
    // Each format takes three values: the field's file position, then the field value twice. A
    // plain line shows the value in hex and in decimal; a link line uses it as the "hd -o" target
    // and as the shown text.
    const char *format;
    bool offset; // a file offset: the value is a link to "hd -o"
};
// One row per dysymtab field after cmd and cmdsize. DumpSymtabCommands indexes these rows together
// with its own array of eighteen values, so both must keep the same order and length.
const DysymtabLine kDysymtabLines[] = {
    {"%08lX:  %08X    Index of First Local Symbol (%d)", false},
    {"%08lX:  %08X    Number of Local Symbols (%d)", false},
    {"%08lX:  %08X    Index of First Global Symbol (%d)", false},
    {"%08lX:  %08X    Number of Global Symbols (%d)", false},
    {"%08lX:  %08X    Index of First External Symbol (%d)", false},
    {"%08lX:  %08X    Number of External Symbols (%d)", false},
    {"%08lX:  @hd -o 0x%x@%08X@    Offset of Table Of Content", true},
    {"%08lX:  %08X    Entries in Table of Content (%d)", false},
    {"%08lX:  @hd -o 0x%x@%08X@    Offset of Module Table", true},
    {"%08lX:  %08X    Entries in Module Table (%d)", false},
    {"%08lX:  @hd -o 0x%x@%08X@    Offset of External Reference Table", true},
    {"%08lX:  %08X    Entries in External Reference Table (%d)", false},
    {"%08lX:  @hd -o 0x%x@%08X@    Offset of Indirect Symbol Table", true},
    {"%08lX:  %08X    Entries in the Indirect Symbol Table (%d)", false},
    {"%08lX:  @hd -o 0x%x@%08X@    Offset of External Relocation table", true},
    {"%08lX:  %08X    Entries in the External Relocation Table (%d)", false},
    {"%08lX:  @hd -o 0x%x@%08X@    Offset of Local Relocation Table", true},
    {"%08lX:  %08X    Entries in the Local Relocation Table (%d)", false},
};

// Writes one formatted line, cut at the line capacity.
__attribute__((format(printf, 2, 3))) void Line(PageSink &view, const char *format, ...)
{
    // vsnprintf truncates, so a longer line keeps its first kLineCapacity - 1 characters and still
    // ends in a terminator.
    char text[kLineCapacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    view.WriteLine(text);
}

// The address text without its "0x".
const char *Bare(const String &text) { return text.Text() + (std::strncmp(text.Text(), "0x", 2) == 0 ? 2 : 0); }

} // namespace

// The positions shown are the header's fixed field offsets, 0 to 28. The reserved word at 28
// exists only in the 64-bit header.
void MacFile::DumpFileHeader(PageSink &view)
{
    Line(view, "File: %s", path.Text());
    Line(view, "Size: %ld bytes (%ld kbytes)", static_cast<long>(fileSize), static_cast<long>(fileSize / 1024));
    view.WriteLine("MachO File header");
    view.WriteLine("");

    Line(view, "%08lX:  %08X  Magic  (%s)", 0ul, header.magic, MacCodeName(kMagicNames, header.magic));
    Line(view, "%08lX:  %08X  CPU Type (%s)", 4ul, header.cputype, MacCodeName(kCpuNames, header.cputype));
    Line(view, "%08lX:  %08X  CPU sub type", 8ul, header.cpusubtype);
    Line(view, "%08lX:  %08X  File type (%s)", 12ul, header.filetype, MacCodeName(kFileTypeNames, header.filetype));
    Line(view, "%08lX:  %08X  Number of commands (%d)", 16ul, header.ncmds, static_cast<int>(header.ncmds));
    Line(view, "%08lX:  %08X  Size of commands (%d)", 20ul, header.sizeofcmds, static_cast<int>(header.sizeofcmds));
    {
        char text[kLineCapacity];
        // The flags text is built by appending at n. Names are listed in the order of
        // kHeaderFlagNames, and set bits that no row names are not shown.
        int n = std::snprintf(text, sizeof text, "%08lX:  %08X  Flags (", 24ul, header.flags);
        bool first = true;
        for (const MacCodeEntry *flag = kHeaderFlagNames; flag->name; ++flag) {
            if (!(header.flags & flag->code))
                continue;
            // A separator goes before every name but the first. For flags 0x85 this gives "Flags
            // (DYLDLINK, NOUNDEFS)"; the 0x80 bit has no row, so it is dropped.
            n += std::snprintf(text + n, sizeof text - n, "%s%s", first ? "" : ", ", flag->name);
            first = false;
        }
        std::snprintf(text + n, sizeof text - n, ")");
        view.WriteLine(text);
    }
    if (!is32Bit)
        Line(view, "%08lX:  %08X  Reserved", 28ul, header.reserved);
}

// ReadSegmentCommand reads from the current position, which DumpHeader has set to the command's
// start. After the name, every address-sized field advances by word. In a 32-bit file vmaddr,
// vmsize, fileoff and filesize sit at p+24, 28, 32 and 36, so maxprot is at p+40. In a 64-bit file
// they sit at p+24, 32, 40 and 48, so maxprot is at p+56.
void MacFile::DumpSegmentCommand(PageSink &view, const LoadCommand &command)
{
    const unsigned long p = command.position;
    const uint64_t word = is32Bit ? 4 : 8; // step between the segment's address-sized fields
    MachSegmentCommand segment{};
    ReadSegmentCommand(segment);
    Line(view, "%08lX:              Segment name: %s", p + 8, segment.segname);
    String address;
    FormatAddress(segment.vmaddr, address);
    unsigned long at = p + 24;
    // A segment with no memory size gets plain text instead of a disassembly link.
    if (segment.vmsize != 0)
        Line(view, "%08lX:  @dis -a %s@%s@    VMaddress", at, address.Text(), Bare(address));
    else
        Line(view, "%08lX:  %s    VMaddress", at, Bare(address));
    at += word;
    // VMsize and File Size are shown cut to 32 bits even in a 64-bit file.
    Line(view, "%08lX:  %08X    VMsize", at, static_cast<uint32_t>(segment.vmsize));
    at += word;
    if (segment.vmsize != 0)
        Line(view, "%08lX:  @hd -o 0x%x@%08X@    File Offset", at, static_cast<uint32_t>(segment.fileoff),
             static_cast<uint32_t>(segment.fileoff));
    else
        Line(view, "%08lX:  %08X    File Offset", at, static_cast<uint32_t>(segment.fileoff));
    at += word;
    Line(view, "%08lX:  %08X    File Size", at, static_cast<uint32_t>(segment.filesize));
    at += word;
    Line(view, "%08lX:  %08X    MaxProt", at, segment.maxprot);
    Line(view, "%08lX:  %08X    InitProt", at + 4, segment.initprot);
    Line(view, "%08lX:  %08X    Number of sections (%d)", at + 8, segment.nsects, static_cast<int>(segment.nsects));
    Line(view, "%08lX:  %08X    Flags", at + 12, segment.flags);

    // SectionCountOf caps nsects at the number of records that fit in cmdsize, so every record
    // read lies inside the command.
    uint32_t count = SectionCountOf(segment);
    for (uint32_t i = 0; i < count; ++i)
        DumpSectionRecord(view, p + SegmentSize() + i * SectionSize());
}

// s is the file offset of one section record. It is sought here because each call in the segment's
// loop reads a different record.
void MacFile::DumpSectionRecord(PageSink &view, unsigned long s)
{
    MachSection record{};
    Seek(static_cast<uint32_t>(s));
    ReadSection(record);
    Line(view, "%08lX:              Name:    %s", s, record.sectname);
    Line(view, "%08lX:              Segment: %s", s + 16, record.segname);
    String address;
    FormatAddress(record.addr, address);
    if (record.size != 0)
        Line(view, "%08lX:  @dis -a %s@%s@    Address", s + 32, address.Text(), Bare(address));
    else
        Line(view, "%08lX:  %s    Address", s + 32, Bare(address));
    // In a 32-bit record the size is at s+36 and the file offset at s+40. In a 64-bit record the
    // address is 8 bytes wide, so the size is at s+40 and the offset at s+48. f marks the offset
    // field, and the later fields follow it at steps of 4.
    if (is32Bit)
        Line(view, "%08lX:  %08X    Size", s + 36, static_cast<uint32_t>(record.size));
    else
        Line(view, "%08lX:  %016llX    Size", s + 40, static_cast<unsigned long long>(record.size));
    unsigned long f = s + (is32Bit ? 40 : 48);
    // Only a section with bytes links to its file offset, and only one with relocations links to
    // its relocation offset.
    if (record.size != 0)
        Line(view, "%08lX:  @hd -o 0x%X@%08X@    Offset", f, record.offset, record.offset);
    else
        Line(view, "%08lX:  %08X    Offset", f, record.offset);
    Line(view, "%08lX:  %08X    Align", f + 4, record.align);
    if (record.nreloc != 0)
        Line(view, "%08lX:  @hd -o 0x%x@%08X@    Relocations Offset", f + 8, record.reloff, record.reloff);
    else
        Line(view, "%08lX:  %08X    Relocations Offset", f + 8, record.reloff);
    Line(view, "%08lX:  %08X    Number of Relocations", f + 12, record.nreloc);
    Line(view, "%08lX:  %08X    Flags", f + 16, record.flags);
    Line(view, "%08lX:  %08X    Reserved1", f + 20, record.reserved1);
    Line(view, "%08lX:  %08X    Reserved2", f + 24, record.reserved2);
    view.WriteLine("");
}

void MacFile::DumpSymtabCommands(PageSink &view, const LoadCommand &command)
{
    const unsigned long p = command.position;
    if (command.cmd == kLcSymtab) {
        // This fills the member symtabCommand, which DumpSymbolTable reads for the "-t" page.
        ReadSymtabCommand(symtabCommand);
        const MachSymtabCommand &t = symtabCommand;
        // This line carries two links: one to the table's bytes and one to the symbol table page.
        Line(view, "%08lX:  @hd -o 0x%x@%08X@    @mac-dump -t@Symbol Table Offset@", p + 8, t.symoff, t.symoff);
        Line(view, "%08lX:  %08X    Number of symbols (%d)", p + 12, t.nsyms, static_cast<int>(t.nsyms));
        Line(view, "%08lX:  @hd -o 0x%x@%08X@    String Table Offset", p + 16, t.stroff, t.stroff);
        Line(view, "%08lX:  %08X    String Table Size", p + 20, t.strsize);
        return;
    }
    MachDysymtabCommand d{};
    // Every dysymtab value is a 32-bit word, so field i sits at p + 8 + 4*i. Each value is passed
    // twice, matching the two conversions in every row's format.
    ReadDysymtabCommand(d);
    const uint32_t values[] = {d.ilocalsym,      d.nlocalsym,     d.iextdefsym,   d.nextdefsym, d.iundefsym,
                               d.nundefsym,      d.tocoff,        d.ntoc,         d.modtaboff,  d.nmodtab,
                               d.extrefsymoff,   d.nextrefsyms,   d.indirectsymoff, d.nindirectsyms,
                               d.extreloff,      d.nextrel,       d.locreloff,    d.nlocrel};
    for (int i = 0; i < 18; ++i)
        Line(view, kDysymtabLines[i].format, p + 8 + 4 * i, values[i], values[i]);
}

void MacFile::DumpDylibCommand(PageSink &view, const LoadCommand &command)
{
    const unsigned long p = command.position;
    // The four words after cmd and cmdsize are read whether or not the command uses them. For
    // LC_LOAD_DYLINKER, only the first is shown.
    Seek(command.position + 8);
    uint32_t nameOffset = ReadU32();
    uint32_t timestamp = ReadU32();
    uint32_t current = ReadU32();
    uint32_t compatibility = ReadU32();
    char text[kLineCapacity];
    int n = std::snprintf(text, sizeof text, "%08lX:  %08X  \"", p + 8, nameOffset);
    // The name, cut so that the line and its closing quote fit.
    uint64_t nameAt = command.cmd == kLcLoadDylib ? static_cast<uint64_t>(p) + nameOffset : p + 12;
    // The prefix takes 22 characters, so room is 512 - 22 - 1 = 489. ReadString is given at most
    // room bytes, and one byte stays free past them for the closing quote.
    int room = static_cast<int>(sizeof text) - n - 1; // the quote's place
    if (nameAt < fileSize && room > 1) {
        Seek(static_cast<uint32_t>(nameAt));
        n += static_cast<int>(ReadString(text + n, static_cast<uint32_t>(room)));
    }
    text[n++] = '"';
    text[n] = 0;
    view.WriteLine(text);
    if (command.cmd == kLcLoadDylib) {
        Line(view, "%08lX:  %08X  Timestamp", p + 12, timestamp);
        Line(view, "%08lX:  %08X  Current Version (%d)", p + 16, current, static_cast<int>(current));
        Line(view, "%08lX:  %08X  Compatibility Version (%d)", p + 20, compatibility,
             static_cast<int>(compatibility));
    }
}

void MacFile::DumpHeader(PageSink &view)
{
    // Each command's lines are preceded by one blank line. This happens even for a command skipped
    // because its code has no name.
    view.Begin();
    DumpFileHeader(view);
    Walk walk(*this, is32Bit ? kMachHeaderSize32 : kMachHeaderSize64);
    LoadCommand command;
    for (;;) {
        WalkStep step = walk.Next(command);
        if (step == WalkStep::kDone)
            break;
        view.WriteLine("");
        const unsigned long p = command.position;
        // Walk::Next reports a broken command when cmd or cmdsize is zero, or when the command
        // runs past the file's end. Only its raw words are shown, and the dump stops there.
        if (step == WalkStep::kBroken) {
            Line(view, "%08lX:  %08X  %08X  ", p, command.cmd, command.cmdsize);
            break;
        }
        const char *name = MacCodeName(kLoadCommandNames, command.cmd);
        if (std::strcmp(name, "?") == 0)
            continue;
        Line(view, "%08lX:  %08X  %08X  %s", p, command.cmd, command.cmdsize, name);

        // The segment and symtab dumpers read from the current position, which this sets to the
        // command's start.
        Seek(command.position);
        if (command.cmd == kLcSegment || command.cmd == kLcSegment64)
            DumpSegmentCommand(view, command);
        else if (command.cmd == kLcSymtab || command.cmd == kLcDysymtab)
            DumpSymtabCommands(view, command);
        else if (command.cmd == kLcLoadDylib || command.cmd == kLcLoadDylinker)
            DumpDylibCommand(view, command);
    }
}

void MacFile::DumpSymbolTable(PageSink &view)
{
    std::vector<char> strings;
    // LoadStrings loads the string table, cut to the file's size, plus one trailing zero. So
    // stringsSize is the number of bytes actually read, and every name inside it ends in a
    // terminator.
    LoadStrings(symtabCommand, strings);
    const uint64_t stringsSize = strings.size() - 1;
    view.Begin();
    view.WriteLine("Symbol Table     (@mac-dump -h@Back to File Map@)");
    view.WriteLine("");
    // SymbolCountOf caps nsyms at the number of entries that fit between symoff and the file's
    // end.
    uint32_t count = SymbolCountOf(symtabCommand);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = symtabCommand.symoff + i * NlistSize();
        MachNlist symbol{};
        Seek(at);
        ReadNlist(symbol);
        char text[kLineCapacity];
        // The value is printed with 8 hex digits in a 32-bit file and 16 in a 64-bit one.
        int n = std::snprintf(text, sizeof text, "%08lX:  [%4d] %08X  %02X  %02X  %04X  %0*llX  ",
                              static_cast<unsigned long>(at), static_cast<int>(i), symbol.n_strx, symbol.n_type,
                              symbol.n_sect, symbol.n_desc, is32Bit ? 8 : 16,
                              static_cast<unsigned long long>(symbol.n_value));
        // An n_strx past the loaded strings leaves the line without a name.
        if (symbol.n_strx < stringsSize) {
            const char *name = strings.data() + symbol.n_strx;
            // A named symbol with a nonzero value links to its address. The link is "dis -a" when
            // the section holding the address is executable, and "hd -a" otherwise, including when
            // no section holds it.
            if (symbol.n_value != 0 && *name) {
                Section *section = FindSectionByAddress(Address(symbol.n_value));
                bool code = section && (section->flags & kSectExecute);
                std::snprintf(text + n, sizeof text - n, "@%s 0x%llx@%s@", code ? "dis -a" : "hd -a",
                              static_cast<unsigned long long>(symbol.n_value), name);
            } else {
                std::snprintf(text + n, sizeof text - n, "%s", name);
            }
        }
        view.WriteLine(text);
    }
}

bool RunMacDump(const char *arguments, BinaryFile *activeFile, TStream &out)
{
    // The view writes either through plain, which wraps out, or through the sink PageSinkOf
    // chooses for out. Every return path below calls End once.
    StreamPageSink plain(out);
    PageSink &view = PageSinkOf(out, plain);
    view.Begin();
    if (!activeFile) {
        view.WriteLine("No active binary file.");
        view.WriteLine("Open a binary file before using this command.");
        view.End();
        return false;
    }
    // The format name is checked before dynamic_cast, so only a file that names itself "mac" is
    // dumped.
    MacFile *file = activeFile->formatName == "mac" ? dynamic_cast<MacFile *>(activeFile) : nullptr;
    if (!file) {
        view.WriteLine("This command only applies to MachO binary files.");
        view.Write("The currently active file is a ");
        view.Write(activeFile->formatName.Text());
        view.WriteLine(" file.");
        view.End();
        return false;
    }
    // Only the character after the dash is checked, so "-hx" acts as "-h". With no arguments, or
    // arguments that do not start with '-', nothing is written between Begin and End, and the
    // result is still true.
    if (arguments && arguments[0] == '-') {
        switch (arguments[1]) {
        case 'h': file->DumpHeader(view); break;
        case 't': file->DumpSymbolTable(view); break;
        default:
            view.Log("Unknown option");
            view.End();
            return false;
        }
    }
    view.End();
    return true;
}
