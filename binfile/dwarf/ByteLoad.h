// Decoding of values held in memory (bytes copied out of a section) with the
// rules of ByteStream: 16/32/64-bit loads in either byte order and LEB128.
#pragma once

#include <cstdint>

uint64_t LoadU16(bool littleEndian, const uint8_t *bytes);
uint64_t LoadU32(bool littleEndian, const uint8_t *bytes);
uint64_t LoadU64(bool littleEndian, const uint8_t *bytes);

// Decode one LEB128 number at the cursor, never reading at or past `end`
// (a number cut short by `end` ends there), advance the cursor past it and
// add the number of bytes consumed to `count`.
uint64_t DecodeULEB128(const uint8_t *&cursor, const uint8_t *end, uint64_t &count);
int64_t DecodeSLEB128(const uint8_t *&cursor, const uint8_t *end, uint64_t &count);

// One LEB128 step shared by the stream and memory decoders: ORs the low 7
// bits of byte number `index` into the result. The bits are placed at
// (7 * index) mod 32 inside a 32-bit word that is sign-extended to 64 bits,
// so values of up to 31 (unsigned) or 32 (signed) significant bits decode as
// published and longer ones fold back.
inline uint64_t Leb128Part(uint8_t byte, unsigned index)
{
    uint32_t word = (uint32_t)(byte & 0x7F) << ((7u * index) % 32u);
    return (uint64_t)(int64_t)(int32_t)word;
}

// Sign extension of a signed LEB128 number of `count` bytes whose last byte is `last`.
inline uint64_t Leb128SignBits(uint8_t last, unsigned count)
{
    if (count > 4 || !(last & 0x40))
        return 0;
    return (uint64_t)(int64_t)(int32_t)(0xFFFFFFFFu << (7u * count));
}
