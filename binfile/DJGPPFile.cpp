// The DJGPP reader: the COFF image behind an MS-DOS stub.
#include "binfile/DJGPPFile.h"

#include <cstring>

#include "binfile/PECoffFile.h"

DJGPPFile::DJGPPFile(const char *path) : COFFFile(path) { SetBigEndian(0); }

DJGPPFile::~DJGPPFile() = default;

int64_t DJGPPFile::StubSizeOf(const MzHeader &header)
{
    int64_t size = int64_t(header.e_cp) * 512;
    if (header.e_cblp != 0)
        size += int64_t(header.e_cblp) - 512;
    return size;
}

bool DJGPPFile::Probe(BinaryFile &probeFile)
{
    if (!probeFile.Open())
        return false;
    uint32_t saved = probeFile.bigEndian;
    probeFile.SetBigEndian(0);
    probeFile.Seek(0);
    MzHeader header{};
    ReadMZHeader(probeFile, header);
    bool found = false;
    int64_t stub = StubSizeOf(header);
    if (header.e_magic == kMzMagic && stub >= 0 && stub < int64_t(probeFile.fileSize)) {
        probeFile.Seek(static_cast<uint32_t>(stub));
        found = probeFile.ReadU16() == kCoffMachineI386;
    }
    probeFile.SetBigEndian(saved);
    return found;
}

const char *DJGPPFile::GetFormatName() { return "DJGPP"; }

const char *DJGPPFile::GetModelName() { return "32"; }

// Moves a file position of the image by the stub size (saturated).
static uint32_t Moved(uint32_t position, uint32_t stub) { return CoffSaturate32(uint64_t(position) + stub); }

void DJGPPFile::ReadHeaders()
{
    if (headersRead)
        return;
    Seek(0);
    MzHeader mz{};
    ReadMZHeader(*this, mz);
    if (mz.e_magic != kMzMagic)
        return;
    int64_t stub = StubSizeOf(mz);
    if (stub < 0 || stub >= int64_t(fileSize))
        return;
    stubSize = static_cast<uint32_t>(stub);
    Seek(stubSize);
    if (ReadU16() != kCoffMachineI386)
        return;

    Seek(stubSize);
    ReadFileHeader(fileHeader);
    coffHeaderOffset = stubSize;
    if (fileHeader.symbolTableOffset != 0)
        fileHeader.symbolTableOffset = Moved(fileHeader.symbolTableOffset, stubSize);
    stringTableOffset =
        CoffSaturate32(uint64_t(fileHeader.symbolTableOffset) + uint64_t(kCoffSymbolSize) * fileHeader.symbolCount);
    if (fileHeader.optionalHeaderSize != 0)
        ReadOptionalHeader(optionalHeader);
    else
        std::memset(&optionalHeader, 0, sizeof optionalHeader);
    sectionTableOffset = CoffSaturate32(uint64_t(stubSize) + kCoffFileHeaderSize + fileHeader.optionalHeaderSize);
    ReadSectionHeaders();
    // A pointer of 0 means no file bytes (.bss has a size but none): it
    // stays 0 and the file map places the section behind the end of the
    // file, instead of over the headers at the stub size.
    for (int i = 0; i < sectionHeaderCount; ++i) {
        CoffSectionHeader &header = sectionHeaders[i];
        if (header.rawDataSize != 0 && header.rawDataPointer != 0)
            header.rawDataPointer = Moved(header.rawDataPointer, stubSize);
        if (header.lineNumberCount != 0)
            header.lineNumberPointer = Moved(header.lineNumberPointer, stubSize);
        if (header.relocationCount != 0)
            header.relocationPointer = Moved(header.relocationPointer, stubSize);
    }
    headersRead = true;
}
