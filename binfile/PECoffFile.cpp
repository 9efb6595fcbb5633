// The PE/COFF reader: headers, sections, imported libraries and the file
// map. The symbol, import, export and debug-directory readings that the
// file map starts are in PECoffSymbols.cpp.
#include "binfile/PECoffFile.h"

#include <algorithm>
#include <cstring>

#include "binfile/Section.h"
#include "binfile/SectionMap.h"
#include "binfile/Symbol.h"

// Reads the 64-byte MS-DOS header field by field in file order, so that e_lfanew, the file offset
// of the PE signature, is the last field read.
void ReadMZHeader(BinaryFile &file, MzHeader &out)
{
    out.e_magic = file.ReadU16();
    out.e_cblp = file.ReadU16();
    out.e_cp = file.ReadU16();
    out.e_crlc = file.ReadU16();
    out.e_cparhdr = file.ReadU16();
    out.e_minalloc = file.ReadU16();
    out.e_maxalloc = file.ReadU16();
    out.e_ss = file.ReadU16();
    out.e_sp = file.ReadU16();
    out.e_csum = file.ReadU16();
    out.e_ip = file.ReadU16();
    out.e_cs = file.ReadU16();
    out.e_lfarlc = file.ReadU16();
    out.e_ovno = file.ReadU16();
    for (uint16_t &word : out.e_res)
        word = file.ReadU16();
    out.e_oemid = file.ReadU16();
    out.e_oeminfo = file.ReadU16();
    for (uint16_t &word : out.e_res2)
        word = file.ReadU16();
    out.e_lfanew = file.ReadU32();
}

PECoffFile::PECoffFile(const char *path) : BinaryFile(path) { formatName = "PE COFF"; }

PECoffFile::~PECoffFile() { delete[] sectionHeaders; }

// Recognises a PE image by its MS-DOS header or a bare COFF file by its first word. In a bare COFF
// file the MS-DOS field e_ss falls on offset 14, the upper half of the COFF symbol count, which is
// why it must be 0 there.
bool PECoffFile::Probe(BinaryFile &probeFile)
{
    if (!probeFile.Open())
        return false;
    probeFile.Seek(0);
    MzHeader mz;
    ReadMZHeader(probeFile, mz);
    if (mz.e_magic == kMzMagic) {
        // A signature offset at or past the end of the file cannot hold "PE\0\0", so the file is
        // refused before seeking there.
        if (mz.e_lfanew >= probeFile.fileSize)
            return false;
        probeFile.Seek(mz.e_lfanew);
        uint8_t signature[4] = {};
        return probeFile.Read(signature, 4) == 4 && memcmp(signature, "PE\0\0", 4) == 0;
    }
    // A bare Intel 386 COFF file: the upper half of its symbol count (the
    // word at offset 14) is 0. A file too short for a COFF header is not one.
    // An x86-64 object is read the same way.
    if (mz.e_magic == kCoffMachineI386 || mz.e_magic == kCoffMachineAmd64)
        return mz.e_ss == 0 && probeFile.fileSize >= kCoffFileHeaderSize;
    return false;
}

// Succeeds whenever the base file opens, even if ReadHeaders recognises nothing; then headersRead
// stays false and BuildFileMap places no regions.
bool PECoffFile::Open()
{
    if (!BinaryFile::Open())
        return false;
    ReadHeaders();
    return true;
}

const char *PECoffFile::GetCpuName()
{
    // ARM and Thumb machine codes both report "ARM".
    switch (fileHeader.machine) {
    case kCoffMachineI386: return "x86";
    case kCoffMachineArm:
    case kCoffMachineThumb: return "ARM";
    case kCoffMachinePowerPC: return "PowerPC";
    case kCoffMachineAmd64: return "x86_64";
    default: return "unknown";
    }
}

const char *PECoffFile::GetFormatName() { return "PECOFF"; }

// PE32+ files report the 32-bit model too.
const char *PECoffFile::GetModelName() { return "32"; }

// Keeps the unsigned subtraction from wrapping: with a 1000-byte file, offset 990 gives 10 and
// offset 1000 or more gives 0.
uint32_t PECoffFile::BytesFrom(uint32_t offset) const { return offset < fileSize ? fileSize - offset : 0; }

// Reads in a fixed order: MS-DOS header or bare COFF, file header, optional header, then section
// table. The string table offset and image base must be known before the section headers are read,
// because ReadSectionHeader passes both on. Any early return leaves headersRead false.
void PECoffFile::ReadHeaders()
{
    if (headersRead || !IsOpen())
        return;
    Seek(0);
    MzHeader mz;
    ReadMZHeader(*this, mz);
    if (mz.e_magic == kMzMagic) {
        // The e_lfanew check comes first so that fileSize - e_lfanew cannot wrap; four bytes must
        // remain for the signature.
        if (mz.e_lfanew >= fileSize || fileSize - mz.e_lfanew < 4)
            return;
        Seek(mz.e_lfanew);
        uint8_t signature[4] = {};
        if (Read(signature, 4) != 4 || memcmp(signature, "PE\0\0", 4) != 0)
            return;
        hasMzHeader = true;
        // The COFF file header follows directly behind the 4-byte "PE\0\0" signature.
        coffHeaderOffset = mz.e_lfanew + 4;
    } else if ((mz.e_magic == kCoffMachineI386 || mz.e_magic == kCoffMachineAmd64) && mz.e_ss == 0) {
        coffHeaderOffset = 0;
    } else {
        return;
    }

    Seek(coffHeaderOffset);
    ReadFileHeader(fileHeader);
    // An offset of 0 means there is no symbol table, so the count is dropped. The string table
    // offset then comes out as 0, and BuildFileMap skips the symbol step.
    if (fileHeader.symbolTableOffset == 0)
        fileHeader.symbolCount = 0;
    // Summed in 64 bits so that a large count cannot wrap. For example, offset 0x1000 with 10
    // symbols gives 0x1000 + 18 x 10 = 0x10B4.
    stringTableOffset =
        CoffSaturate32(uint64_t(fileHeader.symbolTableOffset) + uint64_t(kCoffSymbolSize) * fileHeader.symbolCount);

    uint64_t optionalOffset = uint64_t(coffHeaderOffset) + kCoffFileHeaderSize;
    if (fileHeader.optionalHeaderSize != 0) {
        Seek(CoffSaturate32(optionalOffset));
        ReadOptionalHeader(optionalHeader);
    } else {
        // Without an optional header the image base reads as 0, so section addresses and RVAs are
        // taken as they stand.
        memset(&optionalHeader, 0, sizeof optionalHeader);
    }

    // Behind the declared optional header, however much of it was read.
    sectionTableOffset = CoffSaturate32(optionalOffset + fileHeader.optionalHeaderSize);
    sectionHeaderCount =
        static_cast<int>(CoffRecordsInFile(*this, sectionTableOffset, fileHeader.sectionCount, kCoffSectionHeaderSize));
    // Only the headers the file can hold are allocated and read, so a huge declared count cannot
    // drive the loop past the file.
    if (sectionHeaderCount > 0)
        sectionHeaders = new CoffSectionHeader[sectionHeaderCount];
    for (int i = 0; i < sectionHeaderCount; ++i) {
        // Each header is read at its own computed offset, so the position never drifts from one
        // record to the next.
        Seek(sectionTableOffset + uint32_t(i) * kCoffSectionHeaderSize);
        ReadSectionHeader(sectionHeaders[i]);
    }
    // A file without an MS-DOS header and without an optional header is an object. Its sections
    // are given addresses here, before CreateSections and BuildFileMap use them.
    isObject = !hasMzHeader && fileHeader.optionalHeaderSize == 0;
    if (isObject)
        LayOutObject();
    // Set only at the end, so a call that returns early leaves the headers unread.
    headersRead = true;
}

void PECoffFile::ReadFileHeader(CoffFileHeader &out) { ReadCoffFileHeader(*this, out); }

void PECoffFile::ReadOptionalHeader(PeOptionalHeader &out)
{
    // Zeroed first, so that every field that is never reached reads as 0.
    memset(&out, 0, sizeof out);
    // Only the bytes the file header declares belong to the optional
    // header: a field that ends past them reads as absent (0). A bare COFF
    // image of DJGPP declares 28 bytes; what follows them is its section
    // table, not an image base.
    const uint32_t declared = fileHeader.optionalHeaderSize;
    uint32_t used = 0;
    // Reads the field in any case, so the position keeps moving, but answers 0 once the running
    // total passes the declared size. For a declared size of 28 in PE32, baseOfData ends at byte
    // 28 and is kept, while imageBase ends at 32 and reads as 0.
    auto take = [&](int width) -> uint64_t {
        uint64_t value = width == 1 ? ReadByte() : width == 2 ? ReadU16() : width == 4 ? ReadU32() : ReadU64();
        used += uint32_t(width);
        return used <= declared ? value : 0;
    };
    out.magic = uint16_t(take(2));
    // The magic decides the layout: PE32 has baseOfData and 4-byte image base, stack and heap
    // fields, while PE32+ drops baseOfData and widens those fields to 8 bytes.
    bool pe32 = out.IsPe32();
    out.majorLinkerVersion = uint8_t(take(1));
    out.minorLinkerVersion = uint8_t(take(1));
    out.sizeOfCode = uint32_t(take(4));
    out.sizeOfInitializedData = uint32_t(take(4));
    out.sizeOfUninitializedData = uint32_t(take(4));
    out.entryPoint = uint32_t(take(4));
    out.baseOfCode = uint32_t(take(4));
    if (pe32) {
        out.baseOfData = uint32_t(take(4));
        out.imageBase = take(4);
    } else {
        out.imageBase = take(8);
    }
    out.sectionAlignment = uint32_t(take(4));
    out.fileAlignment = uint32_t(take(4));
    out.majorOsVersion = uint16_t(take(2));
    out.minorOsVersion = uint16_t(take(2));
    out.majorImageVersion = uint16_t(take(2));
    out.minorImageVersion = uint16_t(take(2));
    out.majorSubsystemVersion = uint16_t(take(2));
    out.minorSubsystemVersion = uint16_t(take(2));
    out.win32VersionValue = uint32_t(take(4));
    out.sizeOfImage = uint32_t(take(4));
    out.sizeOfHeaders = uint32_t(take(4));
    out.checksum = uint32_t(take(4));
    out.subsystem = uint16_t(take(2));
    out.dllCharacteristics = uint16_t(take(2));
    uint64_t *sizes[] = {&out.stackReserve, &out.stackCommit, &out.heapReserve, &out.heapCommit};
    for (uint64_t *size : sizes)
        *size = take(pe32 ? 4 : 8);
    out.loaderFlags = uint32_t(take(4));
    out.rvaCount = uint32_t(take(4));
    // Takes as many directories as DirectoryCount answers, each an RVA and a size.
    for (int i = 0; i < out.DirectoryCount(); ++i) {
        out.directories[i].rva = uint32_t(take(4));
        out.directories[i].size = uint32_t(take(4));
    }
}

void PECoffFile::ReadSectionHeader(CoffSectionHeader &out)
{
    ReadCoffSectionHeader(*this, out, stringTableOffset, ImageBase());
}

void PECoffFile::ReadSymbol(CoffSymbol &out) { ReadCoffSymbol(*this, out, stringTableOffset); }

void PECoffFile::ReadImportDescriptor(ImportDescriptor &out)
{
    out.lookupTableRva = ReadU32();
    out.timestamp = ReadU32();
    out.forwarderChain = ReadU32();
    out.nameRva = ReadU32();
    out.addressTableRva = ReadU32();
}

Label *PECoffFile::AddLabel(Address address, const char *name) { return symbols.AddLabel(address, name); }

// Delegates to the shared COFF string reader at the current position.
int PECoffFile::ReadString(char *buffer, int capacity, uint32_t *fileBytes)
{
    return ReadCoffString(*this, buffer, capacity, fileBytes);
}

// RVAs are relative to the image base, so the base is added before the section lookup.
Section *PECoffFile::SectionOfRva(uint32_t rva) { return FindSectionByAddress(Address(ImageBase() + rva)); }

bool PECoffFile::ReadStringAt(char *buffer, int capacity, uint32_t rva, uint32_t *fileBytes)
{
    Section *section = SectionOfRva(rva);
    if (!section)
        return false;
    Seek(section->FileOffsetOf(Address(ImageBase() + rva)));
    // The buffer must already be NUL-terminated. With "lib" in a 16-byte buffer, the new text goes
    // in after it and may use 13 bytes.
    int used = static_cast<int>(strlen(buffer));
    ReadString(buffer + used, capacity - used, fileBytes);
    return true;
}

void PECoffFile::CreateSections()
{
    ReadHeaders();
    AddCoffSections(*this, sectionHeaders, sectionHeaderCount, CoffSectionFlags);
    // Runs only for objects and only when HasPatches answers false. Externals are collected before
    // relocations are applied, so each external has a slot address for them.
    if (isObject && !HasPatches()) {
        CollectExternals();
        ApplyObjectRelocations();
    }
}

void PECoffFile::LoadLibraryNames()
{
    ReadHeaders();
    const DataDirectory &directory = optionalHeader.directories[kPeDirImport];
    // Needs a directory slot for imports and a nonzero size; a file without them lists no
    // libraries.
    if (optionalHeader.DirectoryCount() <= kPeDirImport || directory.size == 0)
        return;
    Section *section = SectionOfRva(directory.rva);
    if (!section)
        return;
    // Each descriptor is read from the file: past its end they read as 0
    // and end the list.
    for (uint32_t position = section->FileOffsetOf(Address(ImageBase() + directory.rva));
         BytesFrom(position) >= kImportDescriptorSize; position += kImportDescriptorSize) {
        Seek(position);
        ImportDescriptor descriptor;
        ReadImportDescriptor(descriptor);
        // A descriptor whose address table RVA is 0 ends the list, as does a name that lies in no
        // section.
        if (descriptor.addressTableRva == 0)
            break;
        Section *nameSection = SectionOfRva(descriptor.nameRva);
        if (!nameSection)
            break;
        Seek(nameSection->FileOffsetOf(Address(ImageBase() + descriptor.nameRva)));
        char name[kLibraryNameCapacity];
        BinaryFile::ReadString(name, sizeof name);
        String *copy = new String(name);
        // When Append refuses the copy it is deleted here; otherwise the list keeps it.
        if (!sharedLibs.Append(copy))
            delete copy;
    }
}

Section *PECoffFile::NewRegion(uint32_t offset, uint64_t size, const char *name, const char *command,
                               uint32_t flags, Address start)
{
    return NewCoffRegion(*this, offset, size, name, command, flags, start);
}

Section *PECoffFile::PlaceRegion(Section *region)
{
    // Callers must test for null: a zero-size region is deleted instead of placed.
    if (region->size == 0) {
        delete region;
        return nullptr;
    }
    fileMap.AddSection(region);
    return region;
}

void PECoffFile::BuildFileMap()
{
    // A non-empty map means it was already built, so a second call adds nothing.
    if (fileMap.Count() != 0)
        return;
    ReadHeaders();
    if (!headersRead)
        return;

    if (hasMzHeader) {
        PlaceRegion(NewRegion(0, kMzHeaderSize, "MSDOS Header", "pe-dump -h", kSectInfo, Address()));
        // The signature region lies in the four bytes just before the COFF header.
        PlaceRegion(NewRegion(coffHeaderOffset - 4, 4, "PE Magic (\"PE\\0\\0\")", nullptr, kSectInfo, Address()));
    }
    PlaceRegion(NewRegion(coffHeaderOffset, kCoffFileHeaderSize, "COFF Header", "pe-dump -h", kSectInfo, Address()));
    if (fileHeader.optionalHeaderSize != 0)
        PlaceRegion(NewRegion(coffHeaderOffset + kCoffFileHeaderSize, fileHeader.optionalHeaderSize,
                                 "COFF Optional Header", "pe-dump -h", kSectInfo, Address()));
    PlaceRegion(NewRegion(sectionTableOffset, uint64_t(kCoffSectionHeaderSize) * sectionHeaderCount,
                             "Section Headers", "pe-dump -h", kSectInfo, Address()));

    for (int i = 0; i < sectionHeaderCount; ++i) {
        CoffSectionHeader &header = sectionHeaders[i];
        if (header.virtualSize == 0)
            continue;
        // A section without file bytes is placed at the end of the file.
        if (header.rawDataPointer == 0)
            header.rawDataPointer = fileSize;
        uint32_t flags = CoffSectionFlags(header.characteristics);
        // The region's size is the virtual size, not the raw size. A section whose flags come out
        // as 0 gets no address.
        PlaceRegion(NewRegion(header.rawDataPointer, header.virtualSize, header.name, nullptr, flags,
                                 flags ? header.address : Address()));
    }

    // The entry point of an image is a procedure; a file without one (a
    // resource-only library) has 0 there. An object has none.
    if (!isObject) {
        // The label is added even when the entry point is 0, at the image base, but it is marked
        // as an entry only in an MS-DOS-headed image with a nonzero entry point.
        Label *entry = AddLabel(Address(ImageBase() + optionalHeader.entryPoint), "_entry_");
        if (entry && hasMzHeader && optionalHeader.entryPoint != 0)
            entry->flags |= Label::kEntry;
    }

    for (int i = 0; i < optionalHeader.DirectoryCount(); ++i) {
        const DataDirectory &directory = optionalHeader.directories[i];
        if (directory.size == 0)
            continue;
        const PeDirectoryRow &row = kPeDirectoryRows[i];
        if (i == kPeDirCertificate) {
            // This directory holds a file offset: the certificates are not
            // loaded with the image, so the region has no address.
            if (directory.rva < fileSize)
                PlaceRegion(NewRegion(directory.rva, std::min(directory.size, BytesFrom(directory.rva)),
                                      row.regionName, row.command, row.extraFlags, Address()));
            continue;
        }
        Address address(ImageBase() + directory.rva);
        Section *section = FindSectionByAddress(address);
        if (!section)
            continue;
        // The region takes the file offset of the directory's address within its section, and the
        // section's flags plus the row's extra flags.
        Section *region = PlaceRegion(NewRegion(section->FileOffsetOf(address), directory.size, row.regionName,
                                                   row.command, section->flags | row.extraFlags, address));
        if (!region)
            continue;
        // Export, import and debug tables are read only when their region was actually placed.
        if (i == kPeDirExport)
            ReadExports(*region);
        else if (i == kPeDirImport)
            ReadImports(*region);
        else if (i == kPeDirDebug)
            ReadDebugDirectory(*region);
    }

    if (fileHeader.symbolCount != 0) {
        // Only the records the file can hold are mapped. The string table runs from its offset to
        // the end of the file.
        uint32_t records =
            CoffRecordsInFile(*this, fileHeader.symbolTableOffset, fileHeader.symbolCount, kCoffSymbolSize);
        PlaceRegion(NewRegion(fileHeader.symbolTableOffset, uint64_t(kCoffSymbolSize) * records,
                                 "COFF Symbol Table", "pe-dump -t", kSectInfo, Address()));
        if (stringTableOffset < fileSize)
            PlaceRegion(NewRegion(stringTableOffset, fileSize - stringTableOffset, "COFF String Table",
                                     "pe-dump -s", kSectInfo, Address()));
        // Symbols are read after all section and directory regions exist, and objects then name
        // their externals.
        ReadSymbols();
        if (isObject)
            NameExternals();
    }

    // Runs last, so that every region is already in the map.
    FillGaps();
}

// Sorts the map by file offset and inserts an " (undefined)" region wherever one region ends
// before the next begins. For example, a region at 0x400 of size 0x100 followed by one at 0x600
// gets a gap at 0x500 of size 0x100.
void PECoffFile::FillGaps()
{
    fileMap.SortByOffset();
    for (int i = 0; i + 1 < fileMap.Count(); ++i) {
        const Section *first = fileMap.At(i);
        const Section *second = fileMap.At(i + 1);
        uint64_t end = uint64_t(first->fileOffset) + first->size;
        // Regions that touch or overlap leave no gap.
        if (end >= second->fileOffset)
            continue;
        uint32_t gapStart = static_cast<uint32_t>(end);
        Section *gap = NewRegion(gapStart, second->fileOffset - gapStart, " (undefined)", nullptr, 0, Address());
        // An object's gaps hold its relocations and line numbers: no
        // section's bytes, never mapped.
        Section *holder = isObject ? nullptr : FindSectionByOffset(gapStart);
        // In an image, the gap takes the flags of the section holding its start and the address
        // that its start maps to.
        if (holder) {
            gap->flags = holder->flags;
            gap->start = holder->AddressOf(gapStart);
        }
        // The gap is inserted behind the first region. The next pass then compares the gap with
        // the second region, finds that they touch, and moves on, while the loop re-reads the
        // count.
        fileMap.InsertAt(i + 1, gap);
    }
}
