// The plain COFF reader: headers in either byte order, sections, the
// external symbols and the file map.
#include "binfile/COFFFile.h"

#include <cstring>

namespace {

// Each word must have been read most significant byte first, as Probe and ReadHeaders read it.
bool IsM68kMachine(uint32_t word)
{
    return word == kCoffMachineM68kA || word == kCoffMachineM68kB || word == kCoffMachineM68k ||
           word == kCoffMachineM68kC || word == kCoffMachineM68kD;
}

} // namespace

// Each of the three bits gives its own flag, so 0x60 gives execute and read. Other bits are
// ignored. A header with none of the three gives 0, and AddCoffSections then makes no section for
// it.
uint32_t CoffStypFlags(uint32_t characteristics)
{
    return ((characteristics & 0x20) ? uint32_t(kSectExecute) : 0u) |
           ((characteristics & 0x40) ? uint32_t(kSectRead) : 0u) | ((characteristics & 0x80) ? uint32_t(kSectWrite) : 0u);
}

COFFFile::COFFFile(const char *path) : BinaryFile(path) { formatName = "COFF"; }

COFFFile::~COFFFile() { delete[] sectionHeaders; }

// A file that cannot be opened is not COFF.
bool COFFFile::Probe(BinaryFile &probeFile)
{
    if (!probeFile.Open())
        return false;
    probeFile.Seek(0);
    // The first word is read big-endian whatever the file's byte order, and the order is put back
    // afterwards. The position is left just past the word.
    uint32_t saved = probeFile.bigEndian;
    probeFile.SetBigEndian(1);
    uint16_t word = probeFile.ReadU16();
    probeFile.SetBigEndian(saved);
    // 0x4C01 and 0x7501: the Intel 386 machine words stored little-endian.
    return IsM68kMachine(word) || word == 0x4C01 || word == 0x7501;
}

// The headers are read as soon as the file opens, so later reader calls find fileHeader and
// sectionHeaders filled. A second Open reads nothing again, because headersRead is already set.
bool COFFFile::Open()
{
    if (!BinaryFile::Open())
        return false;
    ReadHeaders();
    return true;
}

const char *COFFFile::GetCpuName()
{
    uint16_t machine = fileHeader.machine;
    if (IsM68kMachine(machine))
        return "m68k";
    // The two words Probe tests are also taken as x86 here.
    if (machine == kCoffMachineI386 || machine == kCoffMachineI386Alt || machine == 0x4C01 || machine == 0x7501)
        return "x86";
    return "unknown";
}

const char *COFFFile::GetFormatName() { return "COFF"; }

const char *COFFFile::GetModelName() { return "32"; }

Label *COFFFile::AddLabel(Address address, const char *name) { return symbols.AddLabel(address, name); }

// The byte order is fixed here for every later read. An m68k word keeps big-endian; any other word
// switches to little-endian. The string table follows the symbols. For example, a table at 0x1000
// with 10 symbols of 18 bytes gives 0x1000 + 180 = 0x10B4. The sum is taken in 64 bits so it
// cannot wrap.
void COFFFile::ReadHeaders()
{
    if (headersRead)
        return;
    Seek(0);
    // bigEndian may hold anything before this point, so the first word is forced to big-endian.
    SetBigEndian(1);
    SetBigEndian(IsM68kMachine(ReadU16()) ? 1 : 0);

    Seek(0);
    ReadFileHeader(fileHeader);
    stringTableOffset =
        CoffSaturate32(uint64_t(fileHeader.symbolTableOffset) + uint64_t(kCoffSymbolSize) * fileHeader.symbolCount);
    if (fileHeader.optionalHeaderSize != 0) {
        ReadOptionalHeader(optionalHeader);
    } else {
        // Without an optional header, entryPoint reads as 0, and BuildFileMap then gives its entry
        // label no kEntry flag.
        std::memset(&optionalHeader, 0, sizeof optionalHeader);
    }
    // The optional header is skipped by its declared size, not by the bytes that
    // ReadOptionalHeader consumed.
    sectionTableOffset = kCoffFileHeaderSize + fileHeader.optionalHeaderSize;
    ReadSectionHeaders();
    headersRead = true;
}

// Any earlier array is freed first. The count is cut to the headers the file can hold. For
// example, 5 declared 40-byte headers at 0x3F0 in a 0x460-byte file give 112 / 40 = 2.
void COFFFile::ReadSectionHeaders()
{
    delete[] sectionHeaders;
    sectionHeaders = nullptr;
    sectionHeaderCount =
        static_cast<int>(CoffRecordsInFile(*this, sectionTableOffset, fileHeader.sectionCount, kCoffSectionHeaderSize));
    if (sectionHeaderCount > 0)
        sectionHeaders = new CoffSectionHeader[sectionHeaderCount];
    for (int i = 0; i < sectionHeaderCount; ++i) {
        // Each header is read from its own computed offset, not from where the last read stopped.
        Seek(sectionTableOffset + uint32_t(i) * kCoffSectionHeaderSize);
        ReadSectionHeader(sectionHeaders[i]);
    }
}

void COFFFile::ReadFileHeader(CoffFileHeader &out) { ReadCoffFileHeader(*this, out); }

void COFFFile::ReadOptionalHeader(PeOptionalHeader &out)
{
    // The fields not read below stay 0.
    std::memset(&out, 0, sizeof out);
    out.magic = ReadU16();
    out.majorLinkerVersion = ReadByte();
    out.minorLinkerVersion = ReadByte();
    out.sizeOfCode = ReadU32();
    out.sizeOfInitializedData = ReadU32();
    out.sizeOfUninitializedData = ReadU32();
    out.entryPoint = ReadU32();
}

void COFFFile::ReadSectionHeader(CoffSectionHeader &out) { ReadCoffSectionHeader(*this, out, stringTableOffset, 0); }

void COFFFile::ReadSymbol(CoffSymbol &out) { ReadCoffSymbol(*this, out, stringTableOffset); }

int COFFFile::ReadString(char *buffer, int capacity) { return ReadCoffString(*this, buffer, capacity); }

void COFFFile::CreateSections()
{
    // This does nothing more when Open has already read the headers. Only headers whose flags are
    // nonzero become sections.
    ReadHeaders();
    AddCoffSections(*this, sectionHeaders, sectionHeaderCount, CoffStypFlags);
}

uint32_t COFFFile::SymbolCountInFile() const
{
    return CoffRecordsInFile(*this, fileHeader.symbolTableOffset, fileHeader.symbolCount, kCoffSymbolSize);
}

void COFFFile::ReadSymbols()
{
    uint32_t count = SymbolCountInFile();
    CoffSymbol symbol;
    // The step skips each symbol's auxiliary records. A symbol at index 5 with 2 of them moves the
    // next read to index 8. Because count fits in the file, i times the symbol size cannot pass
    // the file size.
    for (uint32_t i = 0; i < count; i += 1 + uint32_t(symbol.auxCount)) {
        Seek(fileHeader.symbolTableOffset + i * kCoffSymbolSize);
        ReadSymbol(symbol);
        // External symbols, static ones whose type says "function" and the
        // file's static variables; a function label is a procedure entry, a
        // variable's label only names its address.
        const bool named = symbol.name && *symbol.name;
        // Section numbers start at 1. Zero and larger values fall outside.
        const bool inSection = symbol.sectionNumber >= 1 && symbol.sectionNumber <= fileHeader.sectionCount;
        // The index is also checked against sectionHeaderCount. The file may hold fewer headers
        // than it declares, and indexing must stay within the headers read.
        const bool variable = inSection && symbol.sectionNumber <= sectionHeaderCount &&
                              IsCoffStaticData(symbol, sectionHeaders[symbol.sectionNumber - 1]);
        if (inSection && (symbol.storageClass == kCoffClassExternal || variable ||
                          (symbol.storageClass == kCoffClassStatic && named && IsCoffFunction(symbol.type)))) {
            Label *label = AddLabel(Address(symbol.value), symbol.name);
            // A function type takes kEntry even when the symbol is also a variable; kData is set
            // only otherwise.
            if (label && IsCoffFunction(symbol.type))
                label->flags |= Label::kEntry;
            else if (label && variable)
                label->flags |= Label::kData;
        }
        // The name is reset to null because ReadCoffSymbol deletes out.name before reading.
        // Without the reset, the next record would free this name a second time.
        delete[] symbol.name;
        symbol.name = nullptr;
    }
}

Section *COFFFile::NewRegion(uint32_t offset, uint64_t size, const char *name, const char *command, uint32_t flags,
                             Address start)
{
    return NewCoffRegion(*this, offset, size, name, command, flags, start);
}

// Takes ownership of the region: a region of size 0 is deleted, and any other goes to the file
// map.
void COFFFile::PlaceRegion(Section *region)
{
    if (region->size == 0)
        delete region;
    else
        fileMap.AddSection(region);
}

// previousEnd holds the highest end seen so far, so overlapping regions open no false gap. Regions
// 0..0x100 and 0x80..0x200 followed by 0x300 give one gap, 0x200..0x300. Starting at 0 also
// catches a gap before the first region.
void COFFFile::FillGaps()
{
    fileMap.SortByOffset();
    uint64_t previousEnd = 0;
    for (int i = 0; i < fileMap.Count(); ++i) {
        const Section *next = fileMap.At(i);
        if (previousEnd < next->fileOffset) {
            // The cast cannot cut the value, because previousEnd is below a 32-bit offset here.
            uint32_t gapStart = static_cast<uint32_t>(previousEnd);
            Section *gap = NewRegion(gapStart, next->fileOffset - gapStart, " (undefined)", nullptr, 0, Address());
            // The section holding the gap's first byte, searched from the
            // last. Sections without file bytes (raw-data pointer 0, such as
            // .bss) lie at offset 0 and hold none: the stub of a DJGPP file
            // is not .bss.
            for (int k = SectionCount() - 1; k >= 0; --k) {
                const Section *holder = SectionAt(k);
                if (holder->fileOffset != 0 && holder->ContainsOffset(gapStart)) {
                    gap->flags = holder->flags;
                    gap->start = holder->AddressOf(gapStart);
                    break;
                }
            }
            // The insert moves next to i + 1. The increment lets the loop step past it, while
            // next, a pointer, still describes it.
            fileMap.InsertAt(i, gap);
            ++i; // on to the region behind the gap
        }
        uint64_t end = uint64_t(next->fileOffset) + next->size;
        if (end > previousEnd)
            previousEnd = end;
    }
}

void COFFFile::BuildFileMap()
{
    // A map already built is left alone, so repeated calls add no duplicate regions.
    if (fileMap.Count() != 0)
        return;
    ReadHeaders();

    PlaceRegion(NewRegion(coffHeaderOffset, kCoffFileHeaderSize, "COFF Header", "pe-dump -h", kSectInfo, Address()));
    if (fileHeader.optionalHeaderSize != 0)
        PlaceRegion(NewRegion(CoffSaturate32(uint64_t(coffHeaderOffset) + kCoffFileHeaderSize),
                              fileHeader.optionalHeaderSize, "COFF Optional Header", "pe-dump -h", kSectInfo, Address()));
    PlaceRegion(NewRegion(sectionTableOffset, uint64_t(kCoffSectionHeaderSize) * sectionHeaderCount, "Section Headers",
                          "pe-dump -h", kSectInfo, Address()));

    for (int i = 0; i < sectionHeaderCount; ++i) {
        CoffSectionHeader &header = sectionHeaders[i];
        if (header.rawDataSize == 0)
            continue;
        // This writes into the header itself, so any later reader of sectionHeaders sees fileSize
        // here, not 0.
        if (header.rawDataPointer == 0)
            header.rawDataPointer = fileSize;
        uint32_t flags = CoffStypFlags(header.characteristics);
        // A region with no section flags gets no address.
        PlaceRegion(NewRegion(header.rawDataPointer, header.rawDataSize, header.name, nullptr, flags,
                              flags ? header.address : Address()));
    }

    // The entry point of an executable is a procedure.
    Label *entry = AddLabel(Address(optionalHeader.entryPoint), "_entry_");
    // The label is always added, even for an entry point of 0. It is marked as an entry only when
    // an optional header gave a nonzero entry point.
    if (entry && fileHeader.optionalHeaderSize != 0 && optionalHeader.entryPoint != 0)
        entry->flags |= Label::kEntry;

    if (fileHeader.symbolCount != 0) {
        // The region's size comes from the symbols the file can hold, not from the declared count.
        PlaceRegion(NewRegion(fileHeader.symbolTableOffset, uint64_t(kCoffSymbolSize) * SymbolCountInFile(),
                              "COFF Symbol Table", "pe-dump -t", kSectInfo, Address()));
        // The string table runs from its offset to the end of the file, and only when that offset
        // lies inside the file.
        if (stringTableOffset < fileSize)
            PlaceRegion(NewRegion(stringTableOffset, fileSize - stringTableOffset, "COFF String Table", "pe-dump -s",
                                  kSectInfo, Address()));
        ReadSymbols();
    }
    FillGaps();
}
