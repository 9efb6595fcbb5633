// PeDump: the "pe-dump" command's option handling and the header, export,
// import and COFF symbol dumps (members of PECoffFile that write into a
// text view). The other table dumps are in PeDumpTables.cpp.
#include "binfile/PeDump.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "binfile/PECoffFile.h"
#include "binfile/PeDumpText.h"
#include "binfile/PeNames.h"
#include "binfile/Section.h"
#include "foundation/CharClass.h"
#include "foundation/PageSink.h"

namespace {

// Bytes of the file from `offset` to its end.
uint32_t Remaining(const PECoffFile &file, uint32_t offset)
{
    // Returns 0 for an offset at or past the end, so the table sizes capped by it in the dumps
    // below fall to no entries rather than wrapping around.
    return offset < file.fileSize ? file.fileSize - offset : 0;
}

// The file offset of image base + rva when a section holds that address.
bool OffsetOfRva(PECoffFile &file, uint32_t rva, uint32_t &offset)
{
    // The RVA is made a full address by adding the image base, then whichever section holds that
    // address turns it back into a file offset; on failure `offset` is left as it was.
    Address address(file.ImageBase() + rva);
    Section *section = file.FindSectionByAddress(address);
    if (!section)
        return false;
    offset = section->FileOffsetOf(address);
    return true;
}

// The text at image base + rva, ready for the view; empty when unmapped.
String NameAt(PECoffFile &file, PageSink *view, uint32_t rva)
{
    // The buffer starts zeroed so an unread name ends at once; an RVA outside every section yields
    // an empty String, and the line that joins it simply ends after its head.
    char buffer[PECoffFile::kNameCapacity] = {};
    if (!file.ReadStringAt(buffer, sizeof buffer, rva))
        return String();
    return PeFileText(view, buffer);
}

// Writes the line made of `head` and `tail`.
void WriteJoined(PageSink *view, const String &head, const String &tail)
{
    // The tail is appended to a copy, so neither argument is changed.
    String line(head);
    line.Append(tail.Text());
    PeWriteLine(view, line.Text());
}

} // namespace

bool PECoffFile::LocateDirectory(int index, uint32_t &offset)
{
    // An index beyond the directories the optional header declares fails here, before any RVA is
    // mapped.
    if (index < 0 || index >= optionalHeader.DirectoryCount())
        return false;
    return OffsetOfRva(*this, optionalHeader.directories[index].rva, offset);
}

void PECoffFile::DumpHeaders(PageSink *view)
{
    const PeOptionalHeader &o = optionalHeader;
    const CoffFileHeader &f = fileHeader;
    // PE32+ is chosen by the magic not being PE32, so every later offset and field width depends
    // on this flag.
    const bool plus = !o.IsPe32();
    // In PE32+ most values are 8 hex digits, but the stack and heap sizes are 16; these eight
    // blanks after the shorter values keep the labels in one column with the 16-digit lines, which
    // print without them.
    const char *P = plus ? "        " : "";
    const unsigned long H = coffHeaderOffset;
    // The optional header follows the COFF file header directly, so O is H plus that header's
    // size, and each field line below prints O plus the field's offset.
    const unsigned long O = H + kCoffFileHeaderSize;
    const unsigned long long base = o.imageBase;
    // Only the PE32 lines use this low half; they link to base32 + RVA, which is the full address
    // there.
    const uint32_t base32 = static_cast<uint32_t>(base);

    PeWriteLine(view, PeFormat("File: %s", PeFileText(view, PeDoubleAt(path.Text()).Text()).Text()).Text());
    PePrintLine(view, "Size: %ld bytes (%ld kbytes)", static_cast<long>(fileSize), static_cast<long>(fileSize / 1024));
    PeWriteLine(view, "PE COFF File header");
    PeWriteLine(view, "");

    // COFF file header fields, by their offsets from H: machine and section count take 2 bytes
    // each, timestamp, symbol table offset and symbol count 4 each, then optional header size and
    // characteristics 2 each (at H + 16 and H + 18).
    PePrintLine(view, "%08lX:  %04X      %sMachine (%s)", H, f.machine, P, PeMachineName(f.machine));
    PePrintLine(view, "%08lX:  %04X      %sNumber of sections (%d)", H + 2, f.sectionCount, P, f.sectionCount);
    PePrintLine(view, "%08lX:  %08X  %sTimestamp (%s)", H + 4, f.timestamp, P, PeDate(f.timestamp).Text());
    if (f.symbolCount != 0)
        PePrintLine(view, "%08lX:  @hd -o 0x%X@%08X@  %sSymbol Table Offset", H + 8, f.symbolTableOffset,
                    f.symbolTableOffset, P);
    else
        PePrintLine(view, "%08lX:  %08X  %sSymbol Table Offset", H + 8, f.symbolTableOffset, P);
    PePrintLine(view, "%08lX:  %08X  %sNumber of symbols (%d)", H + 12, f.symbolCount, P,
                static_cast<int>(f.symbolCount));
    PePrintLine(view, "%08lX:  %04X      %sOptional Header Size (%d)", H + 16, f.optionalHeaderSize, P,
                f.optionalHeaderSize);
    PePrintLine(view, "%08lX:  %04X      %sCharacteristics (%s)", H + 18, f.characteristics, P,
                PeCharacteristicsNames(f.characteristics).Text());

    PeWriteLine(view, "");
    PeWriteLine(view, "Optional Header");
    PeWriteLine(view, "");
    PePrintLine(view, "%08lX:  %04X      %sMagic (%s)", O, o.magic, P, plus ? "PE32+" : "PE32");
    PePrintLine(view, "%08lX:  %02X %02X     %sMajor and minor Linker version", O + 2, o.majorLinkerVersion,
                o.minorLinkerVersion, P);
    PePrintLine(view, "%08lX:  %08X  %sSize of Code (%d kbyte)", O + 4, o.sizeOfCode, P,
                static_cast<int>(o.sizeOfCode / 1024));
    PePrintLine(view, "%08lX:  %08X  %sSize of Initialized Data (%d kbyte)", O + 8, o.sizeOfInitializedData, P,
                static_cast<int>(o.sizeOfInitializedData / 1024));
    PePrintLine(view, "%08lX:  %08X  %sSize of Uninitialized Data (%d kbyte)", O + 12, o.sizeOfUninitializedData,
                P, static_cast<int>(o.sizeOfUninitializedData / 1024));
    // PE32 keeps Base of Data at O + 24 and a 4-byte image base at O + 28; PE32+ has no Base of
    // Data and an 8-byte image base at O + 24, so its addresses are shown as VA links after the
    // RVA instead.
    if (!plus) {
        PePrintLine(view, "%08lX:  @hd -a 0x%x@%08X@  %sAddress of Entry Point", O + 16, base32 + o.entryPoint,
                    o.entryPoint, P);
        PePrintLine(view, "%08lX:  @hd -a 0x%x@%08X@  %sBase of Code", O + 20, base32 + o.baseOfCode, o.baseOfCode, P);
        PePrintLine(view, "%08lX:  @hd -a 0x%x@%08X@  %sBase of Data", O + 24, base32 + o.baseOfData, o.baseOfData, P);
        PePrintLine(view, "%08lX:  @hd -a 0x%x@%08X@  %sImage Base", O + 28, base32, base32, P);
    } else {
        PePrintLine(view, "%08lX:  %08X  %sAddress of Entry Point (VA=@hd -a 0x%llx@0x%016llX@)", O + 16,
                    o.entryPoint, P, base + o.entryPoint, base + o.entryPoint);
        PePrintLine(view, "%08lX:  %08X  %sBase of Code (VA=@hd -a 0x%llx@0x%016llX@)", O + 20, o.baseOfCode, P,
                    base + o.baseOfCode, base + o.baseOfCode);
        // No P padding here: the 16-digit value already fills the column.
        PePrintLine(view, "%08lX:  @hd -a 0x%llx@%016llX@  Image Base", O + 24, base, base);
    }
    PePrintLine(view, "%08lX:  %08X  %sAlignment", O + 32, o.sectionAlignment, P);
    PePrintLine(view, "%08lX:  %08X  %sFile Alignment", O + 36, o.fileAlignment, P);
    PePrintLine(view, "%08lX:  %04X %04X %sMajor and Minor OS Version", O + 40, o.majorOsVersion, o.minorOsVersion, P);
    PePrintLine(view, "%08lX:  %04X %04X %sMajor and Minor Image Version", O + 44, o.majorImageVersion,
                o.minorImageVersion, P);
    PePrintLine(view, "%08lX:  %04X %04X %sMajor and Minor SubSystem Version", O + 48, o.majorSubsystemVersion,
                o.minorSubsystemVersion, P);
    PePrintLine(view, "%08lX:  %08X  %sWin32 Version", O + 52, o.win32VersionValue, P);
    PePrintLine(view, "%08lX:  %08X  %sSize of Image (%ld kbytes)", O + 56, o.sizeOfImage, P,
                static_cast<long>(o.sizeOfImage / 1024));
    PePrintLine(view, "%08lX:  %08X  %sSize of Headers", O + 60, o.sizeOfHeaders, P);
    PePrintLine(view, "%08lX:  %08X  %sChecksum", O + 64, o.checksum, P);
    PePrintLine(view, "%08lX:  %04X      %sSubsystem (%s)", O + 68, o.subsystem, P, PeSubsystemName(o.subsystem));
    PePrintLine(view, "%08lX:  %04X      %sDLL Characteristics (%s)", O + 70, o.dllCharacteristics, P,
                PeDllCharacteristicsNames(o.dllCharacteristics).Text());

    static const char *const kStackHeapLabels[] = {"Size of Stack Reserve", "Size of Stack Commit",
                                                   "Size of Heap Reserve", "Size of Heap Commit"};
    const uint64_t sizes[] = {o.stackReserve, o.stackCommit, o.heapReserve, o.heapCommit};
    // The four sizes start at O + 72 in both formats, 4 bytes apart in PE32 and 8 in PE32+: the
    // heap reserve (i = 2) is at O + 80 in PE32 and O + 88 in PE32+. The kbyte figure is taken
    // from the low 32 bits only.
    for (int i = 0; i < 4; ++i) {
        int kbytes = static_cast<int>(static_cast<uint32_t>(sizes[i]) / 1024);
        if (!plus)
            PePrintLine(view, "%08lX:  %08X  %s%s (%d kbyte)", O + 72 + 4ul * i, static_cast<uint32_t>(sizes[i]), P,
                        kStackHeapLabels[i], kbytes);
        else
            PePrintLine(view, "%08lX:  %016llX  %s (%d kbyte)", O + 72 + 8ul * i,
                        static_cast<unsigned long long>(sizes[i]), kStackHeapLabels[i], kbytes);
    }
    // After the four sizes: 72 + 4 * 4 = 88 in PE32, 72 + 4 * 8 = 104 in PE32+.
    const unsigned long flagsAt = plus ? O + 104 : O + 88;
    PePrintLine(view, "%08lX:  %08X  %sLoader Flags", flagsAt, o.loaderFlags, P);
    PePrintLine(view, "%08lX:  %08X  %sNumber of RVAs and Sizes", flagsAt + 4, o.rvaCount, P);
    PeWriteLine(view, "");

    // The directories follow the loader flags and the count, 8 bytes later, as 8-byte RVA/size
    // pairs; directory 1 of a PE32 file is at O + 96 + 8 = O + 104.
    const unsigned long directoriesAt = plus ? O + 112 : O + 96;
    for (int i = 0; i < o.DirectoryCount(); ++i) {
        const DataDirectory &d = o.directories[i];
        const unsigned long at = directoriesAt + 8ul * i;
        String link = PeFormat("@%s@%s@", kPeDirectoryRows[i].command, kPeDirectoryRows[i].regionName);
        // Four layouts: PE32 or PE32+, each with or without a size; only a directory with a size
        // gets a link to its address, and every row ends with the link to that directory's own
        // dump.
        if (!plus && d.size != 0)
            PePrintLine(view, "%08lX:  @hd -a 0x%x@%08lX@  %08lX   (VA=0x%08X)  %s", at, base32 + d.rva,
                        static_cast<unsigned long>(d.rva), static_cast<unsigned long>(d.size), base32 + d.rva,
                        link.Text());
        else if (!plus)
            PePrintLine(view, "%08lX:  %08lX  %08lX                    %s", at, static_cast<unsigned long>(d.rva), 0ul,
                        link.Text());
        else if (d.size != 0)
            PePrintLine(view, "%08lX:  %08lX  %08lX   (VA=@hd -a 0x%llx@0x%016llX@)  %s", at,
                        static_cast<unsigned long>(d.rva), static_cast<unsigned long>(d.size), base + d.rva,
                        base + d.rva, link.Text());
        else
            PePrintLine(view, "%08lX:  %08lX  00000000                            %s", at,
                        static_cast<unsigned long>(d.rva), link.Text());
    }
}

void PECoffFile::DumpExports(PageSink *view)
{
    view->Begin();
    // A file whose optional header declares too few directories is treated as having an empty
    // export directory.
    const uint32_t directoryRva = optionalHeader.DirectoryCount() > kPeDirExport
                                      ? optionalHeader.directories[kPeDirExport].rva : 0;
    const uint32_t directorySize = optionalHeader.DirectoryCount() > kPeDirExport
                                       ? optionalHeader.directories[kPeDirExport].size : 0;
    // A size of 0 means no table even when the RVA is set, and it is checked before the RVA is
    // mapped.
    if (directorySize == 0) {
        PeWriteLine(view, "No export table.");
        return;
    }
    uint32_t E = 0;
    if (!LocateDirectory(kPeDirExport, E)) {
        PeWriteLine(view, "ERROR: Export table not mapped to any segment.");
        return;
    }
    const unsigned long long base = ImageBase();
    const unsigned long e = E;
    // The directory fields are read once here, and the line offsets below follow its layout from e
    // to e + 36.
    Seek(E);
    ExportDirectory d;
    ReadExportDirectory(d);
    PeWriteLine(view, "Export Directory Table (1 entry)");
    PeWriteLine(view, "");
    PePrintLine(view, "%08lX:  %08X  Export Flags", e, d.flags);
    PePrintLine(view, "%08lX:  %08X  Timestamp (%s)", e + 4, d.timestamp, PeDate(d.timestamp).Text());
    PePrintLine(view, "%08lX:  %04X %04X  Major and Minor Version", e + 8, d.majorVersion, d.minorVersion);
    WriteJoined(view, PeFormat("%08lX:  %08X  Name RVA           ", e + 12, d.nameRva), NameAt(*this, view, d.nameRva));
    PePrintLine(view, "%08lX:  %08X  Ordinal Base", e + 16, d.ordinalBase);
    PePrintLine(view, "%08lX:  %08X  Number of Address Table Entries (%d)", e + 20, d.addressTableEntries,
                static_cast<int>(d.addressTableEntries));
    PePrintLine(view, "%08lX:  %08X  Number of Name Pointers (%d)", e + 24, d.namePointerCount,
                static_cast<int>(d.namePointerCount));
    PePrintLine(view, "%08lX:  %08X  Export Address Table RVA", e + 28, d.addressTableRva);
    PePrintLine(view, "%08lX:  %08X  Export Name Pointer Table RVA", e + 32, d.namePointerRva);
    PePrintLine(view, "%08lX:  %08X  Ordinal Table RVA", e + 36, d.ordinalTableRva);

    uint32_t A = 0;
    // Without a mapped, non-empty address table nothing further is shown, not even the names or
    // ordinals.
    if (!OffsetOfRva(*this, d.addressTableRva, A) || d.addressTableEntries == 0) {
        PeWriteLine(view, "Export Address Table is empty.");
        return;
    }
    // Each table holds no more entries than the file has bytes for.
    std::vector<uint32_t> addresses(std::min<uint32_t>(d.addressTableEntries, Remaining(*this, A) / 4));
    Seek(A);
    for (uint32_t &rva : addresses)
        rva = ReadU32();
    PeWriteLine(view, "");

    uint32_t ordinalOffset = 0, nameOffset = 0;
    // The ordinal and name tables share the name pointer count; the ordinals are shown only when
    // theirs is mapped, the names only when the name pointer table also is.
    if (OffsetOfRva(*this, d.ordinalTableRva, ordinalOffset) && d.namePointerCount != 0) {
        std::vector<uint16_t> ordinals(std::min<uint32_t>(d.namePointerCount, Remaining(*this, ordinalOffset) / 2));
        Seek(ordinalOffset);
        for (uint16_t &ordinal : ordinals)
            ordinal = ReadU16();
        const bool namesMapped = OffsetOfRva(*this, d.namePointerRva, nameOffset);
        std::vector<uint32_t> names;
        if (namesMapped) {
            names.resize(std::min<uint32_t>(d.namePointerCount, Remaining(*this, nameOffset) / 4));
            Seek(nameOffset);
            for (uint32_t &rva : names)
                rva = ReadU32();
            PeWriteLine(view, "Export Name Table (summary)");
            PeWriteLine(view, "");
            // Pairs the i-th ordinal with the i-th name pointer, stopping at the shorter of the
            // two capped tables.
            const size_t count = std::min(ordinals.size(), names.size());
            for (size_t i = 0; i < count; ++i) {
                String line = PeFormat("[%4d]   %04X   ", static_cast<int>(i), ordinals[i]);
                // The ordinal indexes the address table as it stands, with no ordinal base
                // subtracted; an ordinal past the entries read gets blanks instead of the braced
                // address, whose value keeps only its low 32 bits.
                if (ordinals[i] < addresses.size())
                    line.Append(PeFormat("{%08X}   ", static_cast<uint32_t>(base + addresses[ordinals[i]])).Text());
                else
                    line.Append("            ");
                WriteJoined(view, line, NameAt(*this, view, names[i]));
            }
            PeWriteLine(view, "");
        }
        PeWriteLine(view, "");
        PeWriteLine(view, "Export Ordinal Table (detail)");
        PeWriteLine(view, "");
        // Each ordinal's file offset is ordinalOffset + 2 * i, as the table holds 2-byte entries.
        for (size_t i = 0; i < ordinals.size(); ++i)
            PePrintLine(view, "%08X:   [%4d]   %04X", static_cast<uint32_t>(ordinalOffset + 2 * i),
                        static_cast<int>(i), ordinals[i]);
        PeWriteLine(view, "");
        if (namesMapped) {
            PeWriteLine(view, "Export Name Table (detail)");
            PeWriteLine(view, "");
            for (size_t i = 0; i < names.size(); ++i)
                WriteJoined(view,
                            PeFormat("%08lX:  %08llX   ", static_cast<unsigned long>(nameOffset + 4 * i),
                                     static_cast<unsigned long long>(names[i])),
                            NameAt(*this, view, names[i]));
            PeWriteLine(view, "");
        }
    }

    PeWriteLine(view, "");
    PeWriteLine(view, "Export Address Table");
    PeWriteLine(view, "");
    for (size_t k = 0; k < addresses.size(); ++k) {
        const uint32_t rva = addresses[k];
        const uint32_t at = static_cast<uint32_t>(A + 4 * k);
        // An entry whose RVA lies inside the export directory is a forwarder, so its text is shown
        // after the arrow instead of an address. The sum is 64-bit so a directory near the top of
        // the RVA range cannot wrap: with directory 0x3000 and size 0x100, RVA 0x3050 is a
        // forwarder and 0x3100 is not.
        if (rva >= directoryRva && uint64_t(rva) < uint64_t(directoryRva) + directorySize)
            WriteJoined(view,
                        PeFormat("%08X:  [%4d]  %08llX   ->  ", at, static_cast<int>(k),
                                 static_cast<unsigned long long>(rva)),
                        NameAt(*this, view, rva));
        else
            PePrintLine(view, "%08X:  [%4d]  %08llX   {%08llX}", at, static_cast<int>(k),
                        static_cast<unsigned long long>(rva), base + rva);
    }
}

void PECoffFile::DumpImports(PageSink *view)
{
    view->Begin();
    uint32_t D = 0;
    // Only the directory's RVA is mapped; its size is not used to stop the walk below.
    if (!LocateDirectory(kPeDirImport, D)) {
        PeWriteLine(view, "ERROR: Import table not mapped to any segment.");
        return;
    }
    const bool plus = IsPe32Plus();
    const uint32_t entrySize = plus ? 8 : 4;
    // The links lead to the full address image base + RVA (in a PE32 file
    // the same as its 32-bit sum).
    const unsigned long long base = ImageBase();
    // Lookup entries shown in all: a sound file has no more than it has
    // room for, so descriptors that share one table cannot multiply it.
    uint32_t entryBudget = fileSize / 4;
    // Descriptors are read until one has a zero Import Address Table RVA or the file has no room
    // for another.
    for (; Remaining(*this, D) >= kImportDescriptorSize; D += kImportDescriptorSize) {
        Seek(D);
        ImportDescriptor id;
        ReadImportDescriptor(id);
        if (id.addressTableRva == 0)
            break;
        const unsigned long d = D;
        // The five descriptor fields sit at d, d + 4, d + 8, d + 12 and d + 16; the RVAs are shown
        // as links to image base + RVA.
        PePrintLine(view, "%08lX:  @hd -a 0x%llx@%08lX@   Import Lookup Table RVA", d, base + id.lookupTableRva,
                    static_cast<unsigned long>(id.lookupTableRva));
        PePrintLine(view, "%08lX:  %08lX   Time stamp", d + 4, static_cast<unsigned long>(id.timestamp));
        PePrintLine(view, "%08lX:  %08lX   Forwarder Chain", d + 8, static_cast<unsigned long>(id.forwarderChain));
        WriteJoined(view,
                    PeFormat("%08lX:  @hd -a 0x%llx@%08lX@   Name RVA                    ", d + 12,
                             base + id.nameRva, static_cast<unsigned long>(id.nameRva)),
                    NameAt(*this, view, id.nameRva));
        PePrintLine(view, "%08lX:  @hd -a 0x%llx@%08lX@   Import Address Table RVA", d + 16,
                    base + id.addressTableRva, static_cast<unsigned long>(id.addressTableRva));

        uint32_t L = 0;
        // A descriptor with no lookup table RVA, or one no section holds, is still listed, but
        // without entries.
        if (id.lookupTableRva != 0 && OffsetOfRva(*this, id.lookupTableRva, L)) {
            PeWriteLine(view, "");
            PeWriteLine(view, "Import Lookup Table");
            PeWriteLine(view, "");
            // The budget counts entries of either width and is shared by all descriptors, so
            // descriptors pointing at one table cannot repeat its entries past it.
            for (; entryBudget > 0 && Remaining(*this, L) >= entrySize; L += entrySize, --entryBudget) {
                Seek(L);
                const uint64_t entry = plus ? ReadU64() : ReadU32();
                if (entry == 0)
                    break;
                // The top bit of the entry (bit 63 in PE32+, bit 31 in PE32) marks an import by
                // ordinal; such entries are printed raw, with no link and no name.
                const bool ordinal = plus ? (entry >> 63) != 0 : (entry >> 31) != 0;
                const unsigned long l = L;
                if (ordinal) {
                    if (plus)
                        PePrintLine(view, "%08lX:  %016llX  ", l, static_cast<unsigned long long>(entry));
                    else
                        PePrintLine(view, "%08lX:  %08lX  ", l, static_cast<unsigned long>(entry));
                    continue;
                }
                String line = plus ? PeFormat("%08lX:  @hd -a 0x%llx@%016llX@  ", l, base + entry,
                                              static_cast<unsigned long long>(entry))
                                   : PeFormat("%08lX:  @hd -a 0x%llx@%08lX@  ", l, base + entry,
                                              static_cast<unsigned long>(entry));
                // A name entry is the RVA of a hint/name pair: the 2-byte hint is shown in hex,
                // then the name; an unmapped pair leaves only the link on the line.
                Address pair(base + entry);
                if (Section *section = FindSectionByAddress(pair)) {
                    Seek(section->FileOffsetOf(pair));
                    line.Append(PeFormat("%04X  ", ReadU16()).Text());
                    char name[kNameCapacity];
                    ReadString(name, sizeof name);
                    line.Append(PeFileText(view, name).Text());
                }
                PeWriteLine(view, line.Text());
            }
        }
        PeWriteLine(view, "");
    }
}

void PECoffFile::DumpSymbols(PageSink *view)
{
    view->Begin();
    if (fileHeader.symbolCount == 0)
        return;
    const uint32_t start = fileHeader.symbolTableOffset;
    // Records the file has room for, auxiliary ones counted.
    const uint32_t records = std::min(fileHeader.symbolCount, Remaining(*this, start) / kCoffSymbolSize);
    CoffSymbol symbol;
    // Auxiliary records are stepped over using the count in the symbol before them, so they are
    // never printed, and the shown index counts them.
    for (uint32_t index = 0; index < records; index += 1u + symbol.auxCount) {
        const uint32_t at = start + index * kCoffSymbolSize;
        Seek(at);
        ReadSymbol(symbol);
        const int number = symbol.sectionNumber;
        const char *sectionName = "?";
        // "?" stands for any number outside 1 to the section count (0 or a negative special
        // value), "" for a header with no name.
        if (number >= 1 && number <= sectionHeaderCount)
            sectionName = sectionHeaders[number - 1].name ? sectionHeaders[number - 1].name : "";
        // The section number is a signed field: -1 absolute, -2 debugging.
        String line = PeFormat("%08lX:  [%6d]  %08X  %5d [%-10s]  %04X   %02X  %02X  %s",
                               static_cast<unsigned long>(at), static_cast<int>(index), symbol.value,
                               static_cast<int>(static_cast<int16_t>(symbol.sectionNumber)), sectionName, symbol.type,
                               symbol.storageClass, symbol.auxCount, symbol.name ? symbol.name : "");
        // As with every other text taken from the file, the line goes through PeDoubleAt, then
        // PeFileText, before it is written.
        PeWriteLine(view, PeFileText(view, PeDoubleAt(line.Text()).Text()).Text());
    }
}

bool RunPeDump(const char *arguments, BinaryFile *file, TStream *output)
{
    // Without a stream nothing is written and the command fails.
    if (!output)
        return false;
    StreamPageSink plain(*output);
    // Writes go to the sink that PageSinkOf gives for the stream, with the local plain sink as the
    // other choice; both live only for this call.
    PageSink *view = &PageSinkOf(*output, plain);
    view->Begin();
    if (!file) {
        view->WriteLine("No active binary file.");
        view->WriteLine("Open a binary file before using this command.");
        view->End();
        return false;
    }
    // Both the dynamic type and the format name must say PE COFF; either alone gets the message
    // below.
    PECoffFile *pe = dynamic_cast<PECoffFile *>(file);
    if (!pe || file->formatName != "PE COFF") {
        view->WriteLine("This command only applies to PE COFF binary files.");
        view->Write("The currently active file is a ");
        view->Write(PeFileText(view, PeDoubleAt(file->formatName.Text()).Text()).Text());
        view->WriteLine(" file.");
        view->End();
        return false;
    }
    // Null arguments count as empty, and arguments not starting with '-' end the view and succeed
    // with nothing dumped.
    const char *p = arguments ? SkipBlanks(arguments) : "";
    if (*p != '-') {
        view->End();
        return true;
    }
    // Only the character after '-' chooses the dump; anything after it is ignored, so "-hx" acts
    // as "-h". DumpExports, DumpImports and DumpSymbols call Begin on the view again themselves;
    // DumpHeaders does not.
    switch (p[1]) {
    case 'h': pe->DumpHeaders(view); break;
    case 'e': pe->DumpExports(view); break;
    case 'i': pe->DumpImports(view); break;
    case 'r': pe->DumpResources(view); break;
    case 'b': pe->DumpRelocations(view); break;
    case 'd': pe->DumpDebugDirectory(view); break;
    case 'f': pe->DumpLoadConfig(view); break;
    case 'c': pe->DumpCertificates(view); break;
    case 't': pe->DumpSymbols(view); break;
    // An 's' succeeds even though it writes only this line.
    case 's': view->WriteLine("Not implemented."); break;
    default:
        // Any other option letter is logged and fails; every return after Begin first ends the
        // view.
        view->Log("Unknown option");
        view->End();
        return false;
    }
    view->End();
    return true;
}
