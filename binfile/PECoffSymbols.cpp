// The readings the PE file map starts: labels from the COFF symbol table,
// "__imp__" variables and string regions from the import directory, the
// export tables and strings, and the debug directory.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "binfile/PDBFile.h"
#include "binfile/PECoffFile.h"
#include "binfile/Section.h"
#include "binfile/SectionMap.h"
#include "binfile/Symbol.h"
#include "ircore/Location.h"

namespace {

// A string region of a local map: the text at `offset` in the file.
Section *StringRegion(BinaryFile *owner, uint32_t offset, uint64_t size, Address start, uint32_t flags)
{
    uint64_t room = 0xFFFFFFFFu - offset;
    Section *region = new Section(owner, offset, static_cast<uint32_t>(size < room ? size : room));
    region->start = start;
    region->flags = flags;
    return region;
}

// Joins the contiguous regions of a local map, then copies each, from the
// last to the first, into the file map under `name` (with `flags` when
// given, else keeping its own).
void MoveStringRegions(BinaryFile *owner, SectionMap &local, SectionMap &fileMap, const char *name,
                       const uint32_t *flags)
{
    while (local.MergeAdjacent()) {
    }
    for (int i = local.Count() - 1; i >= 0; --i) {
        const Section *from = local.At(i);
        if (from->size == 0)
            continue;
        Section *region = new Section(owner, from->fileOffset, from->size);
        region->name = name;
        region->flags = flags ? *flags : from->flags;
        region->start = from->start;
        fileMap.AddSection(region);
    }
}

} // namespace

void PECoffFile::ReadExportDirectory(ExportDirectory &out)
{
    out.flags = ReadU32();
    out.timestamp = ReadU32();
    out.majorVersion = ReadU16();
    out.minorVersion = ReadU16();
    out.nameRva = ReadU32();
    out.ordinalBase = ReadU32();
    out.addressTableEntries = ReadU32();
    out.namePointerCount = ReadU32();
    out.addressTableRva = ReadU32();
    out.namePointerRva = ReadU32();
    out.ordinalTableRva = ReadU32();
}

void PECoffFile::ReadDebugDirectoryEntry(DebugDirectoryEntry &out)
{
    out.characteristics = ReadU32();
    out.timestamp = ReadU32();
    out.majorVersion = ReadU16();
    out.minorVersion = ReadU16();
    out.type = ReadU32();
    out.sizeOfData = ReadU32();
    out.addressOfRawData = ReadU32();
    out.pointerToRawData = ReadU32();
}

void PECoffFile::ReadCodeViewRecord(CodeViewRecord &out)
{
    for (char &c : out.signature)
        c = static_cast<char>(ReadByte());
    out.offset = ReadU32();
    out.timeSignature = ReadU32();
    out.age = ReadU32();
    delete[] out.path;
    out.path = nullptr;
    char path[kNameCapacity];
    uint32_t length = BinaryFile::ReadString(path, sizeof path);
    if (length != 0) {
        out.path = new char[length + 1];
        memcpy(out.path, path, length + 1);
    }
}

void PECoffFile::ReadSymbols()
{
    // Section number (1 to the section count) -> section header index.
    std::vector<int> headerOf(size_t(sectionHeaderCount) + 1, -1);
    uint32_t records = CoffRecordsInFile(*this, fileHeader.symbolTableOffset, fileHeader.symbolCount, kCoffSymbolSize);
    // Two passes: the static symbols that name sections first, then the
    // external symbols. MinGW's linker puts a section's first static
    // symbol (".text" of the first object) after external symbols of the
    // same section ("_main"), which a single pass would leave unlabelled.
    CoffSymbol symbol;
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < records; i += 1u + symbol.auxCount) {
            Seek(fileHeader.symbolTableOffset + i * kCoffSymbolSize);
            ReadSymbol(symbol);
            uint16_t number = symbol.sectionNumber;
            if (number < 1 || number > sectionHeaderCount)
                continue;
            bool named = symbol.name && *symbol.name;
            if (pass == 0 && isObject) {
                // An object numbers its sections as its headers stand.
                headerOf[number] = number - 1;
            } else if (pass == 0 && symbol.storageClass == kCoffClassStatic && named) {
                if (headerOf[number] >= 0)
                    continue;
                for (int h = 0; h < sectionHeaderCount; ++h) {
                    if (sectionHeaders[h].name && strcmp(sectionHeaders[h].name, symbol.name) == 0) {
                        headerOf[number] = h;
                        break;
                    }
                }
            } else if (pass == 1 && headerOf[number] >= 0 &&
                       (symbol.storageClass == kCoffClassExternal ||
                        (symbol.storageClass == kCoffClassStatic && named && IsCoffFunction(symbol.type)) ||
                        IsCoffStaticData(symbol, sectionHeaders[headerOf[number]]))) {
                // External symbols, static ones whose type says
                // "function" (a file's static functions, which only a
                // pointer may reach) and the file's static variables. A PE image keeps a symbol's offset in
                // its section; a bare COFF file keeps its address (a DJGPP
                // image: the value objdump shows), as the COFF reader takes
                // it; an object keeps the offset, in the section laid out
                // for it.
                Address at = hasMzHeader || isObject
                                 ? sectionHeaders[headerOf[number]].address + int64_t(symbol.value)
                                 : Address(symbol.value);
                Label *label = AddLabel(at, symbol.name);
                // A function label is a procedure entry; a file's static
                // variable only names its address.
                if (label && IsCoffFunction(symbol.type))
                    label->flags |= Label::kEntry;
                else if (label && symbol.storageClass == kCoffClassStatic)
                    label->flags |= Label::kData;
            }
        }
    }
}

void PECoffFile::ReadImports(const Section &region)
{
    uint32_t directoryOffset = region.fileOffset; // the region may be cut below
    uint32_t directoryFlags = region.flags;
    const bool wide = IsPe32Plus();
    const uint32_t entrySize = wide ? 8 : 4;
    const uint64_t ordinalFlag = wide ? 0x8000000000000000ull : 0x80000000ull;
    // Lookup entries read over all descriptors: a well-formed file holds
    // each in its own bytes, so the file size bounds them even when
    // descriptors share one table.
    uint32_t budget = fileSize / entrySize;
    SectionMap strings;
    // Offsets of the strings already in the local map: entries that share
    // a hint/name pair (or descriptors a name) add it once.
    std::unordered_set<uint32_t> seen;

    for (uint32_t position = directoryOffset; BytesFrom(position) >= kImportDescriptorSize;
         position += kImportDescriptorSize) {
        Seek(position);
        ImportDescriptor descriptor;
        ReadImportDescriptor(descriptor);
        if (descriptor.addressTableRva == 0)
            break;
        Address nameAddress(ImageBase() + descriptor.nameRva);
        Section *nameSection = FindSectionByAddress(nameAddress);
        if (!nameSection)
            break;
        uint32_t nameOffset = nameSection->FileOffsetOf(nameAddress);
        if (nameOffset < fileSize) {
            Seek(nameOffset);
            char name[kNameCapacity];
            uint32_t length = BinaryFile::ReadString(name, sizeof name);
            if (seen.insert(nameOffset).second)
                strings.InsertSorted(StringRegion(this, nameOffset, (length + 2) & ~1u, nameAddress, 0));
        }

        if (descriptor.lookupTableRva == 0)
            continue;
        Address lookupAddress(ImageBase() + descriptor.lookupTableRva);
        Section *lookupSection = FindSectionByAddress(lookupAddress);
        if (!lookupSection)
            continue;
        Address slot(ImageBase() + descriptor.addressTableRva);
        for (uint32_t entryOffset = lookupSection->FileOffsetOf(lookupAddress);
             budget > 0 && BytesFrom(entryOffset) >= entrySize; entryOffset += entrySize, slot += entrySize) {
            --budget;
            Seek(entryOffset);
            uint64_t entry = wide ? ReadU64() : ReadU32();
            if (entry == 0)
                break;
            if (entry & ordinalFlag)
                continue;
            Address pairAddress(ImageBase() + static_cast<uint32_t>(entry));
            Section *pairSection = FindSectionByAddress(pairAddress);
            if (!pairSection)
                continue;
            uint32_t pairOffset = pairSection->FileOffsetOf(pairAddress);
            if (pairOffset >= fileSize)
                continue;
            Seek(pairOffset);
            ReadU16(); // the hint
            char name[kNameCapacity];
            uint32_t length = BinaryFile::ReadString(name, sizeof name);
            // Hint, name and its 0, then the 0 bytes that pad it to 4.
            uint32_t covered = 2 + length + 1;
            while (covered % 4 != 0 && ReadByte() == 0)
                ++covered;
            if (seen.insert(pairOffset).second)
                strings.InsertSorted(StringRegion(this, pairOffset, covered, pairAddress, 0));

            String impName("__imp__");
            impName.Append(name);
            Variable *variable = new Variable(slot);
            variable->name = variable->linkageName = symbols.AddName(impName.Text(), variable);
            Location *location = new Location(kLocAbsolute, slot);
            location->size = static_cast<uint8_t>(entrySize);
            variable->AddLocation(location, Address(), -1);
            symbols.AddVariable(variable);
        }
    }
    MoveStringRegions(this, strings, fileMap, "Import Data (Hints, Strings)", &directoryFlags);
}

void PECoffFile::ReadExports(const Section &region)
{
    uint32_t directoryOffset = region.fileOffset; // the region may be cut below
    uint32_t directoryFlags = region.flags;
    uint32_t directoryRva = static_cast<uint32_t>(region.start.Value() - ImageBase());
    uint32_t directorySize = region.size;

    Seek(directoryOffset);
    ExportDirectory directory;
    ReadExportDirectory(directory);
    if (!SectionOfRva(directory.nameRva))
        return;
    SectionMap strings;
    std::unordered_set<uint32_t> seen; // offsets of the strings already added

    // A string region for the text at the rva: its bytes in the file and
    // its 0. The flags are those of the holding section | 0x10 unless given.
    auto addString = [&](uint32_t rva, const uint32_t *flags) {
        Address address(ImageBase() + rva);
        Section *section = FindSectionByAddress(address);
        if (!section)
            return;
        uint32_t offset = section->FileOffsetOf(address);
        if (offset >= fileSize || !seen.insert(offset).second)
            return;
        char text[kNameCapacity] = {};
        uint32_t fileBytes = 0;
        ReadStringAt(text, sizeof text, rva, &fileBytes);
        if (*text == 0)
            return;
        strings.AddSection(
            StringRegion(this, offset, uint64_t(fileBytes) + 1, address, flags ? *flags : (section->flags | kSectInfo)));
    };

    addString(directory.nameRva, nullptr);

    Address tableAddress(ImageBase() + directory.addressTableRva);
    Section *tableSection = FindSectionByAddress(tableAddress);
    if (tableSection && directory.addressTableEntries != 0) {
        uint32_t tableOffset = tableSection->FileOffsetOf(tableAddress);
        PlaceRegion(NewRegion(tableOffset, uint64_t(4) * directory.addressTableEntries, "Export Address Table", nullptr,
                        tableSection->flags | kSectInfo, tableAddress));

        Address ordinalAddress(ImageBase() + directory.ordinalTableRva);
        Section *ordinalSection = FindSectionByAddress(ordinalAddress);
        if (ordinalSection && directory.namePointerCount != 0) {
            PlaceRegion(NewRegion(ordinalSection->FileOffsetOf(ordinalAddress), uint64_t(2) * directory.namePointerCount,
                            "Export Ordinal Table", nullptr, ordinalSection->flags | kSectInfo, ordinalAddress));
            Address pointerAddress(ImageBase() + directory.namePointerRva);
            Section *pointerSection = FindSectionByAddress(pointerAddress);
            if (pointerSection) {
                uint32_t pointerOffset = pointerSection->FileOffsetOf(pointerAddress);
                PlaceRegion(NewRegion(pointerOffset, uint64_t(4) * directory.namePointerCount, "Export Name Pointers",
                                nullptr, pointerSection->flags | kSectInfo, pointerAddress));
                // Only the pointers the file holds are read.
                uint32_t count = BytesFrom(pointerOffset) / 4;
                if (count > directory.namePointerCount)
                    count = directory.namePointerCount;
                for (uint32_t i = 0; i < count; ++i) {
                    Seek(pointerOffset + 4 * i);
                    addString(ReadU32(), nullptr);
                }
            }
        }

        // Entries pointing into the export directory are forwarders: their
        // text is a string.
        uint32_t count = BytesFrom(tableOffset) / 4;
        if (count > directory.addressTableEntries)
            count = directory.addressTableEntries;
        uint32_t forwarderFlags = directoryFlags | kSectInfo;
        for (uint32_t i = 0; i < count; ++i) {
            Seek(tableOffset + 4 * i);
            uint32_t rva = ReadU32();
            if (rva >= directoryRva && rva - directoryRva < directorySize)
                addString(rva, &forwarderFlags);
        }
    }
    MoveStringRegions(this, strings, fileMap, "Export Data Strings", nullptr);
}

void PECoffFile::ReadDebugDirectory(const Section &region)
{
    uint32_t position = region.fileOffset; // the region may be cut below
    int64_t remaining = region.size;
    for (; remaining > 0 && BytesFrom(position) >= kDebugDirectoryEntrySize;
         remaining -= kDebugDirectoryEntrySize, position += kDebugDirectoryEntrySize) {
        Seek(position);
        DebugDirectoryEntry entry;
        ReadDebugDirectoryEntry(entry);
        if (entry.sizeOfData == 0)
            continue;
        Address start(ImageBase() + entry.addressOfRawData);
        Section *holder = FindSectionByAddress(start);
        uint32_t flags = (holder ? holder->flags : 0) | kSectInfo;
        Section *data = NewRegion(entry.pointerToRawData, entry.sizeOfData, CodeName(entry.type), nullptr, flags, start);
        if (entry.type == kDebugTypeCodeView && entry.pointerToRawData < fileSize) {
            Seek(entry.pointerToRawData);
            CodeViewRecord record;
            ReadCodeViewRecord(record);
            // The program database it names adds its symbols to this file's
            // table; one that cannot be found or read adds nothing.
            if (memcmp(record.signature, "NB10", 4) == 0 && record.path) {
                pdbPath = record.path;
                LoadPdb(this, record.path);
            }
        }
        PlaceRegion(data);
    }
}
