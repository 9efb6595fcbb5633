// Memory decoders with the byte stream's rules.
#include "binfile/dwarf/ByteLoad.h"

#include <cstring>

// The first byte is the low one in little-endian order; for bytes 0x34 0x12 that gives 0x1234
// little-endian and 0x3412 big-endian.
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
    // Both halves are read in the same byte order; only which half is the high one changes.
    uint64_t first = LoadU32(littleEndian, b), second = LoadU32(littleEndian, b + 4);
    return littleEndian ? first | second << 32 : first << 32 | second;
}

// The bytes 0xE5 0x8E 0x26 give 0x65 | 0x0E << 7 | 0x26 << 14 = 624485, and the cursor moves three
// bytes. A number cut short by `end` keeps the bits read so far, and a cursor already at `end`
// yields 0 with nothing counted.
uint64_t DecodeULEB128(const uint8_t *&cursor, const uint8_t *end, uint64_t &count)
{
    uint64_t result = 0;
    unsigned index = 0;
    while (cursor < end) {
        uint8_t byte = *cursor++;
        count++;
        result |= Leb128Part(byte, index);
        // Index wraps at 32 because Leb128Part only uses the shift modulo 32.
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
        // Only whether the count exceeds four matters to Leb128SignBits, so it stops at five.
        if (n < 5)
            n++;
        if (!(byte & 0x80))
            break;
    }
    // With no byte read, the result is 0 and no sign bits are added.
    return n ? (int64_t)(result | Leb128SignBits(byte, n)) : 0;
}

bool ByteCursor::Fail()
{
    ok = false;
    return false;
}

uint64_t ByteCursor::Unsigned(unsigned bytes)
{
    if (!ok || bytes < 1 || bytes > 8 || Remaining() < bytes) {
        Fail();
        return 0;
    }
    uint64_t v = 0;
    for (unsigned i = 0; i < bytes; i++)
        v |= (uint64_t)begin_[pos_ + i] << (littleEndian_ ? 8 * i : 8 * (bytes - 1 - i));
    pos_ += bytes;
    return v;
}

int64_t ByteCursor::Signed(unsigned bytes)
{
    uint64_t v = Unsigned(bytes);
    // For 2 bytes read as 0xFF80, bit 15 is set, so bits 16 to 63 are filled and the result is
    // -128.
    if (ok && bytes < 8 && ((v >> (8 * bytes - 1)) & 1))
        v |= ~(uint64_t)0 << (8 * bytes);
    return (int64_t)v;
}

uint64_t ByteCursor::ULEB()
{
    uint64_t v = 0;
    // The shift grows by 7 until it reaches 70 and then stays there, so later bytes are still
    // consumed up to the terminating one but add no bits.
    for (unsigned shift = 0;; shift += shift < 64 ? 7 : 0) {
        if (!ok || AtEnd()) {
            Fail();
            return 0;
        }
        uint8_t b = begin_[pos_++];
        if (shift < 64)
            v |= (uint64_t)(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
    }
}

int64_t ByteCursor::SLEB()
{
    uint64_t v = 0;
    unsigned shift = 0;
    for (;;) {
        if (!ok || AtEnd()) {
            Fail();
            return 0;
        }
        uint8_t b = begin_[pos_++];
        if (shift < 64)
            v |= (uint64_t)(b & 0x7F) << shift;
        if (shift < 64)
            shift += 7;
        if (!(b & 0x80)) {
            // A final byte with bit 6 set fills every bit above the number; the single byte 0x7F
            // gives -1.
            if (shift < 64 && (b & 0x40))
                v |= ~(uint64_t)0 << shift;
            return (int64_t)v;
        }
    }
}

uint64_t ByteCursor::StreamULEB()
{
    if (!ok || AtEnd()) {
        Fail();
        return 0;
    }
    const uint8_t *at = begin_ + pos_;
    uint64_t count = 0;
    // The decoder is bounded by the block's length, so it never reads outside the block, and the
    // cursor moves to wherever the decoder stopped.
    uint64_t v = DecodeULEB128(at, begin_ + length_, count);
    pos_ = (size_t)(at - begin_);
    return v;
}

bool ByteCursor::String(const char *&text, size_t &length)
{
    // Searching only the remaining bytes means a string without a NUL never runs into memory past
    // the block.
    const void *nul = ok && !AtEnd() ? memchr(begin_ + pos_, 0, Remaining()) : nullptr;
    if (!nul) {
        pos_ = length_;
        return Fail();
    }
    text = (const char *)(begin_ + pos_);
    length = (size_t)((const uint8_t *)nul - (begin_ + pos_));
    pos_ += length + 1;
    return true;
}
