// ElfDump: the "elf-dump" command's option handling and the ELF structure
// dumps (members of ELFFile that write into a text view).
#include "binfile/ElfDump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "binfile/ELFFile.h"
#include "binfile/ElfNames.h"
#include "foundation/CharClass.h"
#include "foundation/HypertextText.h"
#include "foundation/PageSink.h"
#include "foundation/ParseNumber.h"
#include "foundation/String.h"

namespace {

// Longest string the dumps read from the file, with its NUL.
constexpr uint32_t kStringBuffer = 1024;

// printf into a String.
String Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 512-byte stack buffer, so vsnprintf cuts any result longer than 511 characters;
// the String is built from whatever the buffer holds.
String Format(const char *format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return String(buffer);
}

// Text from the file (names, strings) can hold anything. Three places:
// inside a link the markup pass escapes it for HTML, so only "@" is doubled;
// outside links in hypertext an HTML view copies it unchanged, so there it
// is escaped first; raw text (Append) gets no markup pass, so only an HTML
// view needs it escaped.
String LinkPart(const char *name)
{
    // Wraps AppendHypertextName in a fresh String, so a name can go straight into a Format
    // argument.
    String out;
    AppendHypertextName(out, name);
    return out;
}

// For a plain view the text needs only the "@" doubling. For an HTML view it is HTML-escaped first
// and the escaped text is then passed to LinkPart, so the doubling also reaches the escaped
// result.
String LinePart(PageSink *view, const char *name)
{
    if (!view->IsHtml())
        return LinkPart(name);
    String escaped;
    AppendHtmlEscaped(escaped, name);
    return LinkPart(escaped.Text());
}

// No "@" doubling here, since text written with AppendRaw never goes through the markup pass; only
// an HTML view gets the text escaped.
String RawPart(PageSink *view, const char *name)
{
    String out;
    if (view->IsHtml())
        AppendHtmlEscaped(out, name);
    else
        out.Append(name);
    return out;
}

} // namespace

// Writes the hex digits of `value` into `buffer`, with the wide form chosen for 64-bit files
// (is32_ false). Callers either read `buffer` after the call or use the returned pointer directly
// as a Format argument.
const char *ELFFile::Digits(uint64_t value, char *buffer) const
{
    return FormatHexDigits(value, buffer, !is32_);
}

void ELFFile::DumpHeaders(PageSink *view)
{
    // Scratch digits reused by every Digits call below; 16 hex digits of a 64-bit value plus the
    // NUL fit in 20 bytes.
    char d[20];
    // Set to 1 for ELF64, where e_entry, e_phoff and e_shoff are 8 bytes each and every field
    // after e_entry moves. For example, e_phoff sits at 28 in ELF32 and at 32 in ELF64.
    const unsigned long long wide = is32_ ? 0 : 1;
    view->Begin();
    view->WriteLine(Format("File: %s", LinePart(view, path.Text()).Text()).Text());
    view->WriteLine(Format("Size: %ld bytes (%ld kbytes)", static_cast<long>(fileSize),
                           static_cast<long>(fileSize / 1024)).Text());
    view->WriteLine("ELF File header");
    view->WriteLine("");

    const ElfHeader &h = header_;
    // The magic line is fixed text and is not read from header_.
    view->WriteLine("00000000:  7F 45 4C 46    Magic number");
    view->WriteLine(Format("%08lX:  %02X          Class (%s)", 4ul, h.e_ident[kEiClass], ElfClassName(h.e_ident[kEiClass])).Text());
    view->WriteLine(Format("%08lX:  %02X          Data (%s)", 5ul, h.e_ident[kEiData], ElfDataName(h.e_ident[kEiData])).Text());
    view->WriteLine(Format("%08lX:  %02X          Version", 6ul, h.e_ident[kEiVersion]).Text());
    view->WriteLine(Format("%08lX:  %04X        Type (%s)", 16ul, h.e_type, ElfFileTypeName(h.e_type)).Text());
    view->WriteLine(Format("%08lX:  %04X        Machine (%s)", 18ul, h.e_machine, ElfMachineName(h.e_machine)).Text());
    view->WriteLine(Format("%08lX:  %08X    Version", 20ul, h.e_version).Text());
    Digits(h.e_entry, d);
    // The "@command@label@" form is a link: the first part is the command it runs (here a
    // disassembly at the entry address) and the second is the text shown.
    view->WriteLine(Format("%08lX:  @dis -a 0x%s@%s@    Entry Point", 24ul, d, d).Text());
    Digits(h.e_phoff, d);
    view->WriteLine(Format("%08lX:  @hd -o 0x%s@%s@    Program Header Offset", wide ? 32ul : 28ul, d, d).Text());
    Digits(h.e_shoff, d);
    view->WriteLine(Format("%08lX:  @hd -o 0x%s@%s@    Section Header Offset", wide ? 40ul : 32ul, d, d).Text());
    // e_flags follows the three address-sized fields that start at 24: 24 + 3 * 8 = 48 for ELF64
    // and 24 + 3 * 4 = 36 for ELF32. The six 2-byte fields then follow at steps of 2 after `at` +
    // 4.
    unsigned long at = wide ? 48 : 36;
    view->WriteLine(Format("%08lX:  %08X    Flags ()", at, h.e_flags).Text());
    at += 4;
    view->WriteLine(Format("%08lX:  %04X        Header Size", at, h.e_ehsize).Text());
    view->WriteLine(Format("%08lX:  %04X        Program Header Entry Size", at + 2, h.e_phentsize).Text());
    view->WriteLine(Format("%08lX:  %04X        Number of Progran Headers", at + 4, h.e_phnum).Text());
    view->WriteLine(Format("%08lX:  %04X        Section Header Entry Size", at + 6, h.e_shentsize).Text());
    view->WriteLine(Format("%08lX:  %04X        Number of Section Headers", at + 8, h.e_shnum).Text());
    view->WriteLine(Format("%08lX:  %04X        String Section Header Index", at + 10, h.e_shstrndx).Text());

    if (!programHeaders_.empty()) {
        view->WriteLine("");
        view->WriteLine("Program Headers:");
        view->WriteLine("");
        // Field offsets in line order: offset, vaddr, paddr, filesz, memsz, flags, align.
        static const unsigned kFields32[7] = {4, 8, 12, 16, 20, 24, 28};
        // In an ELF64 program header, p_flags sits right after p_type at offset 4, so its entry is
        // out of ascending order to keep the same line order as ELF32.
        static const unsigned kFields64[7] = {8, 16, 24, 32, 40, 4, 48};
        const unsigned *f = is32_ ? kFields32 : kFields64;
        const unsigned long long size = is32_ ? kElfProgramHeaderSize32 : kElfProgramHeaderSize64;
        for (size_t i = 0; i < programHeaders_.size(); ++i) {
            const ElfProgramHeader &ph = programHeaders_[i];
            // File offset of entry i. For example, with e_phoff 0x40 and 56-byte ELF64 entries,
            // entry 2 starts at 0x40 + 112 = 0xB0.
            unsigned long long p = h.e_phoff + i * size;
            // Only a PT_DYNAMIC segment gets a link, to "elf-dump -y", which RunElfDump sends to
            // DumpDynamic.
            if (ph.p_type == kPtDynamic)
                view->WriteLine(Format("%08llX:  %08X        Type (@elf-dump -y@%s@)", p, ph.p_type, ElfSegmentTypeName(ph.p_type)).Text());
            else
                view->WriteLine(Format("%08llX:  %08X        Type (%s)", p, ph.p_type, ElfSegmentTypeName(ph.p_type)).Text());
            Digits(ph.p_offset, d);
            view->WriteLine(Format("%08llX:  @hd -o 0x%s@%s@        File Offset", p + f[0], d, d).Text());
            Digits(ph.p_vaddr, d);
            view->WriteLine(Format("%08llX:  @hd -a 0x%s@%s@        Virtual Address", p + f[1], d, d).Text());
            Digits(ph.p_paddr, d);
            view->WriteLine(Format("%08llX:  @hd -a 0x%s@%s@        Physical Address", p + f[2], d, d).Text());
            view->WriteLine(Format("%08llX:  %s        File Size", p + f[3], Digits(ph.p_filesz, d)).Text());
            view->WriteLine(Format("%08llX:  %s        Memory Size", p + f[4], Digits(ph.p_memsz, d)).Text());
            view->WriteLine(Format("%08llX:  %08X        Flags ()", p + f[5], ph.p_flags).Text());
            view->WriteLine(Format("%08llX:  %s        Align", p + f[6], Digits(ph.p_align, d)).Text());
            view->WriteLine("");
            view->WriteLine("");
        }
    }

    if (!sectionHeaders_.empty()) {
        view->WriteLine(" ========== Section Headers ============");
        view->WriteLine("");
        // Field offsets: name, type, flags, addr, offset, size, link, info, align, entsize.
        static const unsigned kFields32[10] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36};
        static const unsigned kFields64[10] = {0, 4, 8, 16, 24, 32, 40, 44, 48, 56};
        const unsigned *f = is32_ ? kFields32 : kFields64;
        const unsigned long long size = is32_ ? kElfSectionHeaderSize32 : kElfSectionHeaderSize64;
        for (size_t i = 0; i < sectionHeaders_.size(); ++i) {
            const ElfSectionHeader &sh = sectionHeaders_[i];
            // Same addressing as the program headers: e_shoff plus i times the class's section
            // header size.
            unsigned long long s = h.e_shoff + i * size;
            String name;
            const char *link = nullptr;
            // Only named symbol, string and relocation sections link to their own dump. The link
            // passes the section's file offset, which RunElfDump maps back to this header through
            // FindSectionHeaderAtOffset.
            if (!sh.name.IsEmpty()) {
                if (sh.sh_type == kShtSymtab || sh.sh_type == kShtDynsym)
                    link = "elf-dump -t";
                else if (sh.sh_type == kShtStrtab)
                    link = "elf-dump -s";
                else if (sh.sh_type == kShtRela || sh.sh_type == kShtRel)
                    link = "elf-dump -r";
            }
            if (link)
                name = Format("@%s 0x%llx@%s@", link, static_cast<unsigned long long>(sh.sh_offset),
                              LinkPart(sh.name.Text()).Text());
            else
                name = LinePart(view, sh.name.Text());
            view->WriteLine(Format("%08llX:  %08X        Name (%s)", s + f[0], static_cast<unsigned>(sh.sh_name), name.Text()).Text());
            view->WriteLine(Format("%08llX:  %08X        Type (%s)", s + f[1], sh.sh_type, ElfSectionTypeName(sh.sh_type)).Text());
            view->WriteLine(Format("%08llX:  %08X        Flags ()", s + f[2], sh.sh_flags).Text());
            Digits(sh.sh_addr, d);
            // A PROGBITS section's address links to the disassembly; every other type links to a
            // hex dump at that address.
            view->WriteLine(Format("%08llX:  @%s -a 0x%s@%s@        Address", s + f[3],
                                   sh.sh_type == kShtProgbits ? "dis" : "hd", d, d).Text());
            Digits(sh.sh_offset, d);
            view->WriteLine(Format("%08llX:  @hd -o 0x%s@%s@        Offset", s + f[4], d, d).Text());
            view->WriteLine(Format("%08llX:  %s        Size", s + f[5], Digits(sh.sh_size, d)).Text());
            view->WriteLine(Format("%08llX:  %08X        Linked section", s + f[6], sh.sh_link).Text());
            view->WriteLine(Format("%08llX:  %08X        Info", s + f[7], sh.sh_info).Text());
            view->WriteLine(Format("%08llX:  %08X        Address Alignment", s + f[8], sh.sh_addralign).Text());
            view->WriteLine(Format("%08llX:  %08X        Entry Size", s + f[9], sh.sh_entsize).Text());
            view->WriteLine("");
            view->WriteLine("");
        }
    }
    view->End();
}

void ELFFile::DumpStringTable(PageSink *view, uint64_t offset, uint64_t size)
{
    // The column heading is written even when the table is empty or lies past the file.
    view->AppendRaw("  Offset   String\n");
    if (size == 0 || offset >= fileSize)
        return;
    // The table ends at the end of the file.
    if (size > fileSize - offset)
        size = fileSize - offset;
    char buffer[kStringBuffer];
    uint64_t at = offset;
    for (uint64_t done = 0; done < size && at < fileSize;) {
        SeekTo(at);
        // At most kStringBuffer - 1 characters are read, so the buffer keeps room for its NUL.
        uint32_t length = ReadString(buffer, kStringBuffer - 1);
        view->AppendRaw(Format("%08llX:  ", static_cast<unsigned long long>(at)).Text());
        view->AppendRaw(RawPart(view, buffer).Text());
        view->AppendRaw("\n");
        // Each step moves past the string plus one byte. Even a length of 0 advances the loop, so
        // it always ends at `size` or at the file's end.
        done += length + 1;
        at += length + 1;
    }
}

// Writes one symbol row: the raw fields, then "section." when st_shndx names a named section
// header, then the symbol's name from `stringSection`.
void ELFFile::DumpSymbol(PageSink *view, const ElfSymbol &symbol, uint64_t entryOffset,
                         const ElfSectionHeader *stringSection)
{
    view->AppendRaw(Format("%08X:  %08X  %08llX  %08llX   %02X     %02X    %04X  ",
                        static_cast<unsigned>(entryOffset), static_cast<unsigned>(symbol.st_name),
                        static_cast<unsigned long long>(symbol.st_value),
                        static_cast<unsigned long long>(symbol.st_size), symbol.st_info, symbol.st_other,
                        symbol.st_shndx).Text());
    // An index past the header table, such as a reserved value, gets no section prefix.
    if (symbol.st_shndx < sectionHeaders_.size() && !sectionHeaders_[symbol.st_shndx].name.IsEmpty()) {
        view->AppendRaw(RawPart(view, sectionHeaders_[symbol.st_shndx].name.Text()).Text());
        view->AppendRaw(".");
    }
    if (symbol.st_name != 0 && stringSection) {
        // The name lies at st_name bytes into the string section. The check against sh_offset
        // catches a sum that wrapped around.
        uint64_t at = stringSection->sh_offset + symbol.st_name;
        if (at >= stringSection->sh_offset && at < fileSize) {
            // The current position is saved and restored around the name read, so a caller reading
            // the file sequentially is not moved.
            uint32_t saved = Tell();
            char buffer[kStringBuffer];
            SeekTo(at);
            ReadString(buffer, kStringBuffer - 1);
            view->AppendRaw(RawPart(view, buffer).Text());
            Seek(saved);
        }
    }
    view->AppendRaw("\n");
}

void ELFFile::DumpSymbolTable(PageSink *view, const ElfSectionHeader &symbolSection,
                              const ElfSymbolTableInfo &tables)
{
    view->AppendRaw("\n Offset      Name     Value      Size    Info  Other  Shndx\n");
    view->AppendRaw("--------   --------  --------  --------  ----  -----  -----\n");
    // An entry size of 0 would never advance: such a table shows no rows.
    if (symbolSection.sh_entsize == 0)
        return;
    const uint32_t recordSize = is32_ ? kElfSymbolSize32 : kElfSymbolSize64;
    // sh_link of a symbol table names its string section; a link outside the table leaves the
    // names out, but the rows are still written.
    const ElfSectionHeader *strings =
        symbolSection.sh_link < sectionHeaders_.size() ? &sectionHeaders_[symbolSection.sh_link] : nullptr;
    ElfSymbol symbol;
    for (uint64_t done = 0; done < symbolSection.sh_size; done += symbolSection.sh_entsize) {
        uint64_t at = symbolSection.sh_offset + done;
        // The loop stops at the first record that does not lie wholly within the file, leaving out
        // the rest of the table.
        if (!InFile(at, recordSize))
            break;
        SeekTo(at);
        ReadSymbol(symbol, tables);
        DumpSymbol(view, symbol, at, strings);
    }
}

void ELFFile::DumpRelocations(PageSink *view, const ElfSectionHeader &rel)
{
    // Writes nothing at all for a bad symbol-table link or a zero entry size, since a zero size
    // would never advance the loop below.
    if (rel.sh_link >= sectionHeaders_.size() || rel.sh_entsize == 0)
        return;
    const ElfSectionHeader &symbolSection = sectionHeaders_[rel.sh_link];
    // A relocation section links to its symbol table, and that table's own sh_link gives the
    // strings for the symbol names.
    const ElfSectionHeader *strings =
        symbolSection.sh_link < sectionHeaders_.size() ? &sectionHeaders_[symbolSection.sh_link] : nullptr;
    // Each step uses sh_entsize, so Rela entries with their extra addend are stepped over whole.
    // The loop only needs room for this many leading bytes, which hold r_offset and r_info.
    const uint32_t relocationSize = is32_ ? 8 : 16;
    const uint32_t recordSize = is32_ ? kElfSymbolSize32 : kElfSymbolSize64;
    // A sum that wraps, or a range reaching past the file, is cut to the file's end.
    uint64_t end = rel.sh_offset + rel.sh_size;
    if (end < rel.sh_offset || end > fileSize)
        end = fileSize;
    ElfRelocation relocation;
    ElfSymbol symbol;
    ElfSymbolTableInfo noTables;
    for (uint64_t at = rel.sh_offset; at < end && end - at >= relocationSize; at += rel.sh_entsize) {
        SeekTo(at);
        ReadRelocation(relocation);
        view->AppendRaw(Format("%08llX:  %08llX  %02X  %04X  ", static_cast<unsigned long long>(at),
                            static_cast<unsigned long long>(relocation.r_offset), relocation.type,
                            relocation.symbol).Text());
        // The symbol's record is found by index times the symbol table's entry size; for example,
        // index 3 with 16-byte entries lies at sh_offset + 48. A record outside the file ends the
        // row after the relocation columns.
        uint64_t symbolAt = symbolSection.sh_offset + static_cast<uint64_t>(relocation.symbol) * symbolSection.sh_entsize;
        if (!InFile(symbolAt, recordSize)) {
            view->AppendRaw("\n");
            continue;
        }
        SeekTo(symbolAt);
        ReadSymbol(symbol, noTables);
        DumpSymbol(view, symbol, symbolAt, strings);
    }
}

void ELFFile::DumpDynamic(PageSink *view)
{
    char d[20], g[20];
    // A dynamic entry is two words, a tag and a value, each 4 bytes in ELF32 and 8 in ELF64.
    const uint64_t entrySize = is32_ ? 8 : 16;
    // The MIPS tag table is consulted only for these two machines, and only when the standard
    // table lacks the tag.
    const bool mips = header_.e_machine == kEmMips || header_.e_machine == kEmMipsRs4Be;
    view->Begin();
    for (const ElfProgramHeader &ph : programHeaders_) {
        if (ph.p_type != kPtDynamic)
            continue;
        view->WriteLine("Dynamic Linking Table:");
        // The segment is cut to the file the same way the relocation ranges are. The inner loop
        // ends at DT_NULL or when a whole entry no longer fits.
        uint64_t end = ph.p_offset + ph.p_filesz;
        if (end < ph.p_offset || end > fileSize)
            end = fileSize;
        for (uint64_t at = ph.p_offset; at < end && end - at >= entrySize; at += entrySize) {
            SeekTo(at);
            uint64_t tag = ReadWord();
            uint64_t value = ReadWord();
            if (tag == kDtNull)
                break;
            // `d` is reused for the value right after the tag is formatted, which is safe because
            // `line` already holds its own copy of the text.
            String line = Format("%08X: %s ", static_cast<unsigned>(at), Digits(tag, d));
            const ElfCodeEntry *entry = FindCodeEntry(kElfDynamicTags, tag);
            if (!entry && mips)
                entry = FindCodeEntry(kElfMipsDynamicTags, tag);
            Digits(value, d);
            if (!entry) {
                line.Append(Format("%s - DT_?", d).Text());
            } else {
                // The table row decides the link: code addresses open the disassembly, other
                // addresses a hex dump, and a non-address value is shown plain. A tag found in
                // neither table is shown as "DT_?".
                if (entry->address && entry->isCode)
                    line.Append(Format("@dis 0x%s@%s@ - ", d, d).Text());
                else if (entry->address)
                    line.Append(Format("@hd -a 0x%s@%s@ - ", d, d).Text());
                else
                    line.Append(Format("%s - ", d).Text());
                line.Append(entry->name);
            }
            // For the MIPS PLTGOT tag, the GOT top is shown as the value plus kElfGpOffset,
            // formatted into a second buffer `g` because `d` is still in use.
            if (mips && tag == kDtPltGot)
                line.Append(Format(" [GOT top 0x%s]", Digits(value + kElfGpOffset, g)).Text());
            view->WriteLine(line.Text());
        }
    }
    view->End();
}

bool RunElfDump(const char *arguments, BinaryFile *file, TStream *output)
{
    if (!output)
        return false;
    StreamPageSink plain(*output);
    // The view is either the output's own page or `plain`, which writes the lines to the stream.
    // `plain` lives on this stack frame, so the view must not be kept after return.
    PageSink *view = &PageSinkOf(*output, plain);
    view->Begin();
    if (!file) {
        view->WriteLine("No active binary file.");
        view->WriteLine("Open a binary file before using this command.");
        view->End();
        return false;
    }
    ELFFile *elf = dynamic_cast<ELFFile *>(file);
    // The dynamic type and the format name must both be ELF for the command to go on.
    if (!elf || (file->formatName != "ELF32" && file->formatName != "ELF64")) {
        view->WriteLine("This command only applies to ELF binary files.");
        view->Write("The currently active file is a ");
        view->Write(LinePart(view, file->formatName.Text()).Text());
        view->WriteLine(" file.");
        view->End();
        return false;
    }
    // The Section Headers link comes first for every accepted file. Arguments that do not start
    // with "-" stop right after it and return true.
    view->WriteLine("@elf-dump -h@Section Headers@");
    const char *p = arguments ? SkipBlanks(arguments) : "";
    if (*p != '-') {
        view->End();
        return true;
    }
    // Headers are read before any option is handled, since each dump walks programHeaders_ or
    // sectionHeaders_.
    elf->ReadHeaders();
    const char letter = p[1];
    // `rest` is the text after the option letter. For a bare "-", the letter is the NUL and `rest`
    // points at it. For example, "-ty 1A0" gives letter 't' and rest "y 1A0".
    const char *rest = letter ? p + 2 : p + 1;
    const auto &headers = elf->SectionHeaders();

    // The section whose sh_offset is the offset at `text`, or none (with
    // "Not a section offset." written).
    auto sectionAt = [&](const char *text) -> const ElfSectionHeader * {
        // The argument is read as hex, so "1A0" means 0x1A0, and it is looked up as a section's
        // file offset.
        const ElfSectionHeader *sh = elf->FindSectionHeaderAtOffset(static_cast<uint64_t>(ParseNumber(text, 16)));
        if (!sh)
            view->WriteLine("Not a section offset.");
        return sh;
    };

    switch (letter) {
    case 'h':
        elf->DumpHeaders(view);
        break;
    case 's': {
        const char *offset = SkipBlanks(rest);
        if (!*offset) {
            const ElfSymbolTableInfo &tables = elf->StaticTables();
            if (tables.stringSize != 0)
                elf->DumpStringTable(view, tables.stringOffset, tables.stringSize);
            else
                view->WriteLine("No string table.");
        } else if (const ElfSectionHeader *sh = sectionAt(offset)) {
            elf->DumpStringTable(view, sh->sh_offset, sh->sh_size);
        }
        break;
    }
    case 'r': {
        const char *offset = SkipBlanks(rest);
        if (!*offset) {
            const ElfSymbolTableInfo &tables = elf->DynamicTables();
            if (tables.stringSize != 0)
                elf->DumpStringTable(view, tables.stringOffset, tables.stringSize);
            else
                view->WriteLine("No string table.");
        } else if (const ElfSectionHeader *sh = sectionAt(offset)) {
            if (sh->sh_link >= headers.size())
                view->WriteLine("Bad link in section entry.");
            else
                elf->DumpRelocations(view, *sh);
        }
        break;
    }
    case 't': {
        // A "y" right after "-t" picks the dynamic tables over the static ones and is skipped
        // before the offset.
        bool dynamic = *rest == 'y';
        const char *offset = SkipBlanks(dynamic ? rest + 1 : rest);
        const ElfSymbolTableInfo &tables = dynamic ? elf->DynamicTables() : elf->StaticTables();
        const ElfSectionHeader *sh = nullptr;
        if (*offset) {
            sh = sectionAt(offset);
        } else {
            // A symbolOffset of 0 counts as no table, so the lookup is not tried.
            sh = tables.symbolOffset != 0 ? elf->FindSectionHeaderAtOffset(tables.symbolOffset) : nullptr;
            if (!sh)
                view->WriteLine("Not a section offset.");
        }
        if (sh) {
            // Link 0 is refused as well, since index 0 is the null section header and cannot hold
            // the names.
            if (sh->sh_link == 0 || sh->sh_link >= headers.size())
                view->WriteLine("Linked section is out of bounds.");
            else
                elf->DumpSymbolTable(view, *sh, tables);
        }
        break;
    }
    case 'y':
        // Here "-y" followed by nothing or a blank dumps the dynamic segment; any other character
        // after the "y" writes nothing more but still returns true.
        if (*rest == 's') {
            const ElfSymbolTableInfo &tables = elf->StaticTables();
            if (tables.symbolSize == 0 || tables.stringSize == 0)
                view->WriteLine("No symbol table.");
        } else if (*rest == '\0' || IsBlank(*rest)) {
            elf->DumpDynamic(view);
        }
        break;
    default:
        // An unknown letter is logged and the page is closed, with false returned, as the header
        // promises.
        view->Log("Unknown option");
        view->End();
        return false;
    }
    view->End();
    return true;
}
