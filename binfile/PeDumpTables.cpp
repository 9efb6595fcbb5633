// The PE dumps of the resource tree, the base relocation blocks, the debug
// directory, the load configuration directory and the certificate table
// (members of PECoffFile that write into a text view).
#include <algorithm>

#include "binfile/PECoffFile.h"
#include "binfile/PeDumpText.h"
#include "binfile/PeNames.h"
#include "binfile/Section.h"
#include "foundation/PageSink.h"

namespace {

// Bytes of the resource records.
enum : uint32_t {
    // Fixed header of a directory: characteristics, timestamp, two 16-bit version halves and two
    // 16-bit entry counts, as read at the top of Directory (4+4+2+2+2+2).
    kResourceDirectorySize = 16,
    // Each directory entry is two 32-bit words: the name or ID word, then the data word.
    kResourceEntrySize = 8,
    // A data entry holds four 32-bit words: data RVA, size, code page and a reserved word.
    kResourceDataEntrySize = 16,
};

// Levels of subdirectories the resource dump follows below the root; the
// published tree has three levels (type, name, language).
constexpr int kResourceDepthLimit = 8;

// Bytes of the file from `offset` to its end.
uint32_t Remaining(const PECoffFile &file, uint32_t offset)
{
    // Yields 0 at or past the end, so callers can divide or take minimums without the subtraction
    // wrapping.
    return offset < file.fileSize ? file.fileSize - offset : 0;
}

// The walk of one resource tree.
struct ResourceWalk {
    PECoffFile &file;
    PageSink *view;
    uint32_t root;             // file offset of the root directory
    uint32_t rootRva;          // its RVA
    // Shared by every directory of one walk and counted down once per shown entry. DumpResources
    // starts it at fileSize / 8, so a tree whose directories are reached from many parents still
    // ends.
    uint32_t entryBudget;      // entries still to show: a sound tree has room for each
    // path[0..depth] is the chain of directories from the root to the one being shown; the extra
    // slot lets depth reach kResourceDepthLimit.
    uint32_t path[kResourceDepthLimit + 1]; // offsets of the directories being shown

    // F is the file offset of the directory and depth is 0 for the root; each level indents by
    // four spaces.
    void Directory(uint32_t F, int depth);
    String EntryName(uint32_t nameWord);
};

// The name a named entry points at: a 16-bit length and that many 16-bit
// characters, of which the low bytes are shown, up to a 0 or 0xFFFF.
String ResourceWalk::EntryName(uint32_t nameWord)
{
    String name;
    // The name offset in the low 31 bits counts from the resource root's RVA. For example, root
    // RVA 0x5000 and nameWord 0x80000120 give image base + 0x5120.
    Address address(file.ImageBase() + rootRva + (nameWord & 0x7FFFFFFF));
    Section *section = file.FindSectionByAddress(address);
    // An address no section maps gives an empty name.
    if (!section)
        return name;
    // Moves the shared file position; Directory seeks again before reading each entry.
    file.Seek(section->FileOffsetOf(address));
    uint32_t length = file.ReadU16();
    char text[kPeDumpLineLength + 1];
    int used = 0;
    // Stops at the declared length or at a full line; text has one spare byte for the terminator
    // written after the loop.
    for (uint32_t i = 0; i < length && used < kPeDumpLineLength; ++i) {
        uint16_t c = file.ReadU16();
        if (c == 0 || c == 0xFFFF)
            break;
        text[used++] = static_cast<char>(c & 0xFF);
    }
    text[used] = 0;
    // The result goes through PeDoubleAt and then PeFileText, which HTML-escapes it only for an
    // HTML view.
    return PeFileText(view, PeDoubleAt(text).Text());
}

// Only ID entries are followed into subdirectories or data entries; named entries show their name
// only.
void ResourceWalk::Directory(uint32_t F, int depth)
{
    // Depth 2, for example, pads each line with 8 spaces through "%*s" and an empty string.
    const int w = 4 * depth;
    // Recorded before any recursion so that descendants can see this directory in the chain.
    path[depth] = F;
    file.Seek(F);
    const uint32_t characteristics = file.ReadU32();
    const uint32_t timestamp = file.ReadU32();
    const uint16_t major = file.ReadU16();
    const uint16_t minor = file.ReadU16();
    const uint16_t namedCount = file.ReadU16();
    const uint16_t idCount = file.ReadU16();
    PePrintLine(view, "%*sResource Table", w, "");
    PeWriteLine(view, "");
    PePrintLine(view, "%*s%08X:   %08X   Characteristics", w, "", F, characteristics);
    PePrintLine(view, "%*s%08X:   %08X   Timestamp (%s)", w, "", F + 4, timestamp, PeDate(timestamp).Text());
    PePrintLine(view, "%*s%08X:   %04X %04X  Major and minor version", w, "", F + 8, major, minor);
    PePrintLine(view, "%*s%08X:   %04X       Number of name entries (%d)", w, "", F + 12, namedCount, namedCount);
    PePrintLine(view, "%*s%08X:   %04X       Number of ID entries (%d)", w, "", F + 14, idCount, idCount);

    // The entries the file has room for.
    uint32_t room = Remaining(file, F + kResourceDirectorySize) / kResourceEntrySize;
    const uint32_t named = std::min<uint32_t>(namedCount, room);
    // room - named cannot underflow because named is at most room.
    const uint32_t ids = std::min<uint32_t>(idCount, room - named);
    const uint32_t firstEntry = F + kResourceDirectorySize;

    PeWriteLine(view, "");
    PePrintLine(view, "%*sName Directory Entries", w, "");
    PeWriteLine(view, "");
    // Both loops stop once entryBudget reaches 0, and so does every deeper directory.
    for (uint32_t i = 0; i < named && entryBudget > 0; ++i, --entryBudget) {
        // Named entries come first in the array and ID entries follow them, which is why the ID
        // loop starts at index named + i.
        const uint32_t at = firstEntry + i * kResourceEntrySize;
        file.Seek(at);
        const uint32_t nameWord = file.ReadU32();
        const uint32_t dataWord = file.ReadU32();
        String line = PeFormat("%*s%08X:   %08X   {%08X}   %08llX   ", w, "", at, nameWord, dataWord,
                               static_cast<unsigned long long>(file.ImageBase() + rootRva + (nameWord & 0x7FFFFFFF)));
        line.Append(EntryName(nameWord).Text());
        PeWriteLine(view, line.Text());
    }

    PeWriteLine(view, "");
    PePrintLine(view, "%*sID Directory Entries", w, "");
    PeWriteLine(view, "");
    for (uint32_t i = 0; i < ids && entryBudget > 0; ++i, --entryBudget) {
        const uint32_t at = firstEntry + (named + i) * kResourceEntrySize;
        file.Seek(at);
        const uint32_t idWord = file.ReadU32();
        const uint32_t dataWord = file.ReadU32();
        // The high bit marks a subdirectory; the low 31 bits are an offset from the resource root.
        const uint32_t target = dataWord & 0x7FFFFFFF;
        // In braces: the address of the subdirectory or data entry.
        PePrintLine(view, "%*s%08X:   %08X   %08X   {%08llX}", w, "", at, idWord, dataWord,
                    static_cast<unsigned long long>(file.ImageBase() + rootRva + target));
        // Done in 64 bits so that root + target cannot wrap before it is compared with the file
        // size. The shown address is RVA-based, but the entry is followed by file offset from the
        // root.
        const uint64_t targetOffset = uint64_t(root) + target;
        if (targetOffset >= file.fileSize)
            continue;
        const uint32_t T = static_cast<uint32_t>(targetOffset);
        if (dataWord & 0x80000000u) {
            // A directory already being shown above, or one too deep, is
            // not entered again.
            if (depth >= kResourceDepthLimit || std::find(path, path + depth + 1, T) != path + depth + 1)
                continue;
            // The recursion moves the file position; the loop seeks back to its next entry before
            // reading.
            Directory(T, depth + 1);
        } else {
            file.Seek(T);
            const uint32_t dataRva = file.ReadU32();
            const uint32_t size = file.ReadU32();
            const uint32_t codePage = file.ReadU32();
            const uint32_t reserved = file.ReadU32();
            // The full address, so that the link of a PE32+ file leads to it.
            const unsigned long long address = file.ImageBase() + dataRva;
            PePrintLine(view, "%*s   Data Entry", w, "");
            PePrintLine(view, "%*s   %08X:  %08X   {@hd -a 0x%llx@%08llX@}   %08X   %08X   %08X", w, "", T, dataRva,
                        address, address, size, codePage, reserved);
        }
    }
    PeWriteLine(view, "");
}

} // namespace

void PECoffFile::DumpResources(PageSink *view)
{
    view->Begin();
    uint32_t R = 0;
    if (!LocateDirectory(kPeDirResource, R)) {
        PeWriteLine(view, "ERROR: Resource table not mapped to any segment.");
        return;
    }
    // The walk starts with the root's file offset, the root's RVA, a budget of fileSize / 8
    // entries and an all-zero path. A 64 KiB file, for example, allows 8192 entries.
    ResourceWalk walk{*this, view, R, optionalHeader.directories[kPeDirResource].rva, fileSize / kResourceEntrySize, {}};
    walk.Directory(R, 0);
    view->End();
}

// Walks relocation blocks, each an 8-byte header (page RVA, block size) followed by 16-bit
// entries.
void PECoffFile::DumpRelocations(PageSink *view)
{
    uint32_t B = 0;
    if (!LocateDirectory(kPeDirBaseRelocation, B))
        return;
    // The directory end is clamped to the file size and kept in 64 bits.
    const uint64_t end = std::min<uint64_t>(uint64_t(B) + optionalHeader.directories[kPeDirBaseRelocation].size,
                                            fileSize);
    const unsigned long long base = ImageBase();
    // A block is read only when its full 8-byte header fits before the end.
    while (uint64_t(B) + 8 <= end) {
        Seek(B);
        const uint32_t pageRva = ReadU32();
        const uint32_t blockSize = ReadU32();
        PePrintLine(view, "%08X:   %08llX   Page RVA  {%08llX}", B, static_cast<unsigned long long>(pageRva),
                    base + pageRva);
        PePrintLine(view, "%08X:   %08X   Block Size", B + 4, blockSize);
        // A size under 8 cannot cover its own header and would not move B forward.
        if (blockSize < 8)
            break;
        // The entries the block declares, as far as the directory holds them.
        const uint64_t blockEnd = std::min<uint64_t>(uint64_t(B) + blockSize, end);
        // Entries are two bytes each; a trailing odd byte is skipped.
        for (uint64_t at = uint64_t(B) + 8; at + 2 <= blockEnd; at += 2) {
            Seek(static_cast<uint32_t>(at));
            const uint16_t entry = ReadU16();
            // The top 4 bits give the type and the low 12 bits the offset within the page. For
            // example, 0xA123 gives type 10 and offset 0x123.
            PePrintLine(view, "%08X:      %04X   %3d  %04X   %s", static_cast<uint32_t>(at), entry, entry >> 12,
                        entry & 0xFFF, PeRelocationTypeName(entry >> 12));
        }
        // Stops when the next block would start at or past the end, which also keeps B +=
        // blockSize from wrapping.
        if (uint64_t(B) + blockSize >= end)
            break;
        B += blockSize;
    }
}

void PECoffFile::DumpDebugDirectory(PageSink *view)
{
    uint32_t G = 0;
    if (!LocateDirectory(kPeDirDebug, G))
        return;
    uint32_t size = optionalHeader.directories[kPeDirDebug].size;
    // Only the part of the directory that lies inside the file is read.
    size = std::min(size, Remaining(*this, G));
    // One table per whole entry; a remainder shorter than an entry is ignored.
    for (; size >= kDebugDirectoryEntrySize; size -= kDebugDirectoryEntrySize, G += kDebugDirectoryEntrySize) {
        Seek(G);
        DebugDirectoryEntry d;
        // Reads the entry at the position just set by Seek.
        ReadDebugDirectoryEntry(d);
        PeWriteLine(view, "Debug Directory Table");
        PeWriteLine(view, "");
        PePrintLine(view, "%08X:   %08X   Characteristics", G, d.characteristics);
        PePrintLine(view, "%08X:   %08X   Timestamp (%s)", G + 4, d.timestamp, PeDate(d.timestamp).Text());
        PePrintLine(view, "%08X:   %04X %04X Major and Minor Version", G + 8, d.majorVersion, d.minorVersion);
        PePrintLine(view, "%08X:   %08X   Type  (%s)", G + 12, d.type, CodeName(d.type));
        PePrintLine(view, "%08X:   %08X   Size of Data", G + 16, d.sizeOfData);
        PePrintLine(view, "%08X:   %08X   Address of Raw Data", G + 20, d.addressOfRawData);
        // Pointer to raw data is a file offset, so the hd link uses -o.
        PePrintLine(view, "%08X:   @hd -o 0x%08X@%08X@   Pointer to Raw Data", G + 24, d.pointerToRawData,
                    d.pointerToRawData);
    }
}

void PECoffFile::DumpLoadConfig(PageSink *view)
{
    view->Begin();
    uint32_t C = 0;
    if (!LocateDirectory(kPeDirLoadConfig, C)) {
        PeWriteLine(view, "ERROR: Load configuration table not mapped to any segment.");
        view->End();
        return;
    }
    PeWriteLine(view, "Load Configuration Table");
    PeWriteLine(view, "");
    const bool plus = IsPe32Plus();
    const uint32_t word = plus ? 8 : 4; // bytes of a pointer-size field
    // Each field is read by seeking to its own offset from C, so the order of the prints does not
    // matter.
    auto u32At = [&](uint32_t at) {
        Seek(at);
        return ReadU32();
    };
    auto u16At = [&](uint32_t at) {
        Seek(at);
        return ReadU16();
    };
    // Pointer-size fields are 8 bytes in PE32+ and 4 bytes in PE32, widened to 64 bits for
    // printing.
    auto wordAt = [&](uint32_t at) -> unsigned long long {
        Seek(at);
        return plus ? ReadU64() : ReadU32();
    };
    const uint32_t timestamp = u32At(C + 4);
    PePrintLine(view, "%08X:   %08X   characteristics", C, u32At(C));
    PePrintLine(view, "%08X:   %08X   Timestamp (%s)", C + 4, timestamp, PeDate(timestamp).Text());
    PePrintLine(view, "%08X:   %04X %04X  Major and Minor Version", C + 8, u16At(C + 8), u16At(C + 10));
    PePrintLine(view, "%08X:   %08X   Global Flags Clear", C + 12, u32At(C + 12));
    PePrintLine(view, "%08X:   %08X   Global Flags Set", C + 16, u32At(C + 16));
    PePrintLine(view, "%08X:   %08X   Critical Section Default Timeout", C + 20, u32At(C + 20));
    // From here the fields of pointer size; PE32 keeps the heap flags
    // before the affinity mask, PE32+ after it.
    uint32_t at = C + 24;
    static const char *const kWideLabels[] = {"DeCommit Free Block Threshold", "DeCommit Total Free Threshold",
                                              "Lock Prefix Table", "Maximum Allocation Size",
                                              "Virtual Memory Threshold"};
    for (const char *label : kWideLabels) {
        PePrintLine(view, "%08X:   %016llX   %s", at, wordAt(at), label);
        at += word;
    }
    // After the five wide fields, at is C+44 for PE32 (heap flags at C+44, affinity at C+48) and
    // C+64 for PE32+ (affinity at C+64, heap flags at C+72).
    const uint32_t affinityAt = plus ? at : at + 4;
    const uint32_t heapFlagsAt = plus ? at + 8 : at;
    PePrintLine(view, "%08X:   %016llX   Process Affinity Mask", affinityAt, wordAt(affinityAt));
    PePrintLine(view, "%08X:   %08X   Process Heap Flags", heapFlagsAt, u32At(heapFlagsAt));
    // The CSD version follows the heap flags and affinity mask: C+52 for PE32, C+76 for PE32+.
    at = plus ? at + 12 : at + 8;
    PePrintLine(view, "%08X:   %04X       CSD Version", at, u16At(at));
    PePrintLine(view, "%08X:   %04X       Reserved", at + 2, u16At(at + 2));
    at += 4;
    static const char *const kTailLabels[] = {"Edit List", "Security Cookie", "SE Handler Table", "SE Handler Count"};
    for (const char *label : kTailLabels) {
        PePrintLine(view, "%08X:   %08llX   %s", at, wordAt(at), label);
        at += word;
    }
    view->End();
}

void PECoffFile::DumpCertificates(PageSink *view)
{
    view->Begin();
    // The certificate directory holds a file offset, not an RVA: the table
    // is not loaded with the image.
    const DataDirectory directory = optionalHeader.DirectoryCount() > kPeDirCertificate
                                        ? optionalHeader.directories[kPeDirCertificate] : DataDirectory{0, 0};
    uint32_t W = directory.rva;
    // At least one 8-byte row must fit in the file.
    if (directory.size == 0 || Remaining(*this, W) < 8) {
        PeWriteLine(view, "ERROR: Certificate table not mapped to any segment.");
        view->End();
        return;
    }
    PeWriteLine(view, "Certificate Table");
    PeWriteLine(view, "");
    uint32_t size = std::min(directory.size, Remaining(*this, W));
    // The table is shown as consecutive pairs of 32-bit words, eight bytes per row; a remainder
    // under 8 bytes is dropped. The first word of each row links to hd -o at that value.
    for (; size >= 8; size -= 8, W += 8) {
        Seek(W);
        const uint32_t first = ReadU32();
        const uint32_t second = ReadU32();
        PePrintLine(view, "%08X:   @hd -o 0x%x@%08X@   %08X", W, first, first, second);
    }
    view->End();
}
