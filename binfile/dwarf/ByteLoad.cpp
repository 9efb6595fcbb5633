// Memory decoders with the byte stream's rules.
#include "binfile/dwarf/ByteLoad.h"

uint64_t LoadU16(bool littleEndian, const uint8_t *b)
{
    return littleEndian ? (uint64_t)b[0] | (uint64_t)b[1] << 8
                        : (uint64_t)b[0] << 8 | (uint64_t)b[1];
}

uint64_t LoadU32(bool littleEndian, const uint8_t *b)
{
    if (littleEndian)
        return (uint64_t)b[0] | (uint64_t)b[1] << 8 | (uint64_t)b[2] << 16 | (uint64_t)b[3] << 24;
    return (uint64_t)b[0] << 24 | (uint64_t)b[1] << 16 | (uint64_t)b[2] << 8 | (uint64_t)b[3];
}

uint64_t LoadU64(bool littleEndian, const uint8_t *b)
{
    uint64_t first = LoadU32(littleEndian, b), second = LoadU32(littleEndian, b + 4);
    return littleEndian ? first | second << 32 : first << 32 | second;
}

uint64_t DecodeULEB128(const uint8_t *&cursor, const uint8_t *end, uint64_t &count)
{
    uint64_t result = 0;
    unsigned index = 0;
    while (cursor < end) {
        uint8_t byte = *cursor++;
        count++;
        result |= Leb128Part(byte, index);
        index = (index + 1) & 31;
        if (!(byte & 0x80))
            break;
    }
    return result;
}

int64_t DecodeSLEB128(const uint8_t *&cursor, const uint8_t *end, uint64_t &count)
{
    uint64_t result = 0;
    unsigned index = 0, n = 0;
    uint8_t byte = 0;
    while (cursor < end) {
        byte = *cursor++;
        count++;
        result |= Leb128Part(byte, index);
        index = (index + 1) & 31;
        if (n < 5)
            n++;
        if (!(byte & 0x80))
            break;
    }
    return n ? (int64_t)(result | Leb128SignBits(byte, n)) : 0;
}
