// Decoding of values held in memory (bytes copied out of a section) with the
// rules of ByteStream: 16/32/64-bit loads in either byte order and LEB128;
// and ByteCursor, the bounded reader of one such block (an expression, a
// line-program header).
#pragma once

#include <cstddef>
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

// Reads the fields of one block of bytes held in memory. Every read that
// would pass the end of the block fails: it yields 0 (an empty string),
// clears `ok` and leaves the cursor at most at the end; once `ok` is clear
// every later read fails too.
class ByteCursor {
public:
    ByteCursor(const uint8_t *begin, size_t length, bool littleEndian = true)
        : begin_(begin), length_(length), littleEndian_(littleEndian) {}

    bool ok = true;

    bool AtEnd() const { return pos_ >= length_; }
    // Bytes read so far, and bytes left.
    size_t Pos() const { return pos_; }
    size_t Remaining() const { return length_ - pos_; }
    // Moves to `to` from the start, at most to the end.
    void Jump(size_t to) { pos_ = to < length_ ? to : length_; }

    uint8_t Byte() { return (uint8_t)Unsigned(1); }
    // A number of 1 to 8 bytes in the block's byte order; other sizes fail.
    uint64_t Unsigned(unsigned bytes);
    // The same, sign-extended from its top bit.
    int64_t Signed(unsigned bytes);
    // LEB128 numbers of up to 64 bits (bits past the 64th are dropped); a
    // number cut short by the end fails.
    uint64_t ULEB();
    int64_t SLEB();
    // A LEB128 number with the byte stream's rules (DecodeULEB128): a
    // number cut short by the end ends there; only a number that starts at
    // the end fails.
    uint64_t StreamULEB();
    // A NUL-terminated string inside the block: its text and length (the
    // NUL not counted), the cursor moved past the NUL. With no NUL before
    // the end it fails and moves to the end.
    bool String(const char *&text, size_t &length);

private:
    bool Fail();

    const uint8_t *begin_;
    size_t length_;
    size_t pos_ = 0;
    bool littleEndian_;
};
