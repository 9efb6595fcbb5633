// Reads from a memory buffer in either byte order.
#include "foundation/MemoryByteReader.h"

MemoryByteReader::MemoryByteReader(int32_t size)
{
    // A size of 0 or less leaves data null and size 0, so Remains rejects every read.
    if (size <= 0)
        return;
    data = new uint8_t[static_cast<uint32_t>(size)];
    this->size = size;
}

MemoryByteReader::~MemoryByteReader() { delete[] data; }

uint32_t MemoryByteReader::Take(int32_t width)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < width; ++i) {
        uint32_t byte = data[position + i];
        // Big-endian puts the first byte highest: the bytes 12 34 read as 0x1234 big-endian and as
        // 0x3412 little-endian.
        value |= bigEndian ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
    }
    position += width;
    return value;
}

uint8_t MemoryByteReader::ReadU8() { return Remains(1) ? static_cast<uint8_t>(Take(1)) : 0xFF; }

uint16_t MemoryByteReader::ReadU16() { return Remains(2) ? static_cast<uint16_t>(Take(2)) : 0xFFFF; }

uint32_t MemoryByteReader::ReadU32() { return Remains(4) ? Take(4) : 0xFFFFFFFFu; }
