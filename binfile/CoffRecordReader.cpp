// The COFF record readers shared by the COFF, DJGPP and PE/COFF readers.
#include "binfile/CoffRecordReader.h"

#include <cstdlib>
#include <cstring>

#include "binfile/BinaryFile.h"
#include "binfile/Section.h"

// Returns a new[] copy that the caller owns and frees with delete[]. text must not be null.
char *CopyCoffText(const char *text)
{
    size_t length = std::strlen(text);
    char *copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Gives the smaller of the declared count and the whole records that fit before the end of the
// file. For example, with fileSize 1000, offset 900, 18-byte records and 8 declared: 100 / 18 = 5.
uint32_t CoffRecordsInFile(const BinaryFile &file, uint32_t offset, uint32_t declared, uint32_t recordSize)
{
    if (offset >= file.fileSize || recordSize == 0)
        return 0;
    uint32_t fits = (file.fileSize - offset) / recordSize;
    return declared < fits ? declared : fits;
}

void ReadCoffFileHeader(BinaryFile &file, CoffFileHeader &out)
{
    out.machine = file.ReadU16();
    out.sectionCount = file.ReadU16();
    out.timestamp = file.ReadU32();
    out.symbolTableOffset = file.ReadU32();
    out.symbolCount = file.ReadU32();
    out.optionalHeaderSize = file.ReadU16();
    out.characteristics = file.ReadU16();
}

// Position 0 stands for no name. The sum is taken in 64 bits, so an offset near the top of the
// range does not wrap back into the file. The name is cut to the buffer's capacity less one.
char *ReadCoffStringTableName(BinaryFile &file, uint32_t stringTableOffset, uint32_t position)
{
    uint64_t offset = uint64_t(stringTableOffset) + position;
    if (position == 0 || offset >= file.fileSize)
        return nullptr;
    char buffer[kCoffLongNameCapacity];
    file.Seek(static_cast<uint32_t>(offset));
    file.ReadString(buffer, sizeof buffer);
    return CopyCoffText(buffer);
}

void ReadCoffSectionHeader(BinaryFile &file, CoffSectionHeader &out, uint32_t stringTableOffset, uint64_t imageBase)
{
    uint32_t p = file.Tell();
    delete[] out.name;
    out.name = nullptr;
    // When the first four bytes are zero, the next four hold the string-table position. Otherwise
    // the eight bytes are the name itself, which need not end in a NUL; the ninth zero byte ends
    // it.
    if (file.ReadU32() != 0) {
        char shortName[9] = {};
        file.Seek(p);
        file.Read(shortName, 8);
        if (shortName[0] == '/') {
            // "/4": the name is in the string table at that position.
            unsigned long position = std::strtoul(shortName + 1, nullptr, 0);
            if (position != 0 && position <= 0xFFFFFFFFul)
                out.name = ReadCoffStringTableName(file, stringTableOffset, static_cast<uint32_t>(position));
        } else {
            out.name = CopyCoffText(shortName);
        }
    } else {
        out.name = ReadCoffStringTableName(file, stringTableOffset, file.ReadU32());
    }
    // Reading a long name moves the position into the string table, so the fields are read from
    // their fixed place.
    file.Seek(p + 8);
    out.virtualSize = file.ReadU32();
    // imageBase is added so that PE readers get absolute addresses. The plain COFF reader passes
    // 0.
    out.address = Address(imageBase + file.ReadU32());
    out.rawDataSize = file.ReadU32();
    out.rawDataPointer = file.ReadU32();
    out.relocationPointer = file.ReadU32();
    out.lineNumberPointer = file.ReadU32();
    out.relocationCount = file.ReadU16();
    out.lineNumberCount = file.ReadU16();
    out.characteristics = file.ReadU32();
}

// Same name layout as a section header, without the "/" form.
void ReadCoffSymbol(BinaryFile &file, CoffSymbol &out, uint32_t stringTableOffset)
{
    uint32_t p = file.Tell();
    delete[] out.name;
    out.name = nullptr;
    if (file.ReadU32() != 0) {
        char shortName[9] = {};
        file.Seek(p);
        file.Read(shortName, 8);
        out.name = CopyCoffText(shortName);
    } else {
        out.name = ReadCoffStringTableName(file, stringTableOffset, file.ReadU32());
    }
    file.Seek(p + 8);
    out.value = file.ReadU32();
    out.sectionNumber = file.ReadU16();
    out.type = file.ReadU16();
    out.storageClass = file.ReadByte();
    out.auxCount = file.ReadByte();
}

// An '@' is doubled only when both copies fit. fileBytes counts file bytes, not stored ones: "a@b"
// with capacity 10 stores "a@@b", returns 4 and reports 3. The terminating byte is read but not
// counted.
int ReadCoffString(BinaryFile &file, char *buffer, int capacity, uint32_t *fileBytes)
{
    if (!buffer || capacity <= 0)
        return 0;
    int stored = 0;
    uint32_t consumed = 0;
    while (stored < capacity - 1) {
        uint8_t byte = file.ReadByte();
        if (byte == 0 || byte == 0xFF)
            break;
        ++consumed;
        buffer[stored++] = static_cast<char>(byte);
        if (byte == '@' && stored < capacity - 1)
            buffer[stored++] = '@';
    }
    buffer[stored] = 0;
    if (fileBytes)
        *fileBytes = consumed;
    return stored;
}

// Headers whose flags come out 0 are skipped. Each section made is handed to the file, which owns
// it. A null header name becomes empty.
void AddCoffSections(BinaryFile &file, const CoffSectionHeader *headers, int count,
                     uint32_t (*flagsOf)(uint32_t characteristics))
{
    for (int i = 0; i < count; ++i) {
        const CoffSectionHeader &header = headers[i];
        uint32_t flags = flagsOf(header.characteristics);
        if (flags == 0)
            continue;
        Section *section = new Section(&file, header.rawDataPointer, header.rawDataSize);
        section->name = header.name ? header.name : "";
        section->start = header.address;
        section->flags = flags;
        // A raw-data pointer of 0 means the section has no file bytes
        // (a COFF .bss with a size): its addresses read as zeros, not as
        // the file's headers.
        if (header.rawDataPointer == 0 && header.rawDataSize != 0)
            section->flags |= kSectZeroFill;
        file.AddSection(section);
    }
}

// The size is cut so that offset + size stays within 32 bits. For example, offset 0xFFFFFF00 with
// size 0x200 gives 0xFF.
Section *NewCoffRegion(BinaryFile &file, uint32_t offset, uint64_t size, const char *name, const char *command,
                       uint32_t flags, Address start)
{
    uint64_t room = 0xFFFFFFFFu - offset;
    Section *region = new Section(&file, offset, static_cast<uint32_t>(size < room ? size : room));
    region->name = name ? name : "";
    if (command)
        region->viewCommand = command;
    region->flags = flags;
    region->start = start;
    return region;
}
