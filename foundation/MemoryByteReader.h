// MemoryByteReader: reads bytes and 16- and 32-bit values of either byte
// order from a buffer in memory.
#pragma once

#include <cstdint>

// A buffer it owns and a read position. A read that succeeds advances the
// position by its width; a read past the end answers all bits set and
// leaves the position where it was.
class MemoryByteReader {
public:
    // No data: every read fails.
    MemoryByteReader() = default;
    // A buffer of `size` bytes (not cleared) to be filled through `data`; a
    // size below 1 gives an empty reader.
    explicit MemoryByteReader(int32_t size);
    ~MemoryByteReader();
    MemoryByteReader(const MemoryByteReader &) = delete;
    MemoryByteReader &operator=(const MemoryByteReader &) = delete;

    // The next byte, or 255 at the end.
    uint8_t ReadU8();
    // The next two bytes in the reader's byte order, or 0xFFFF when fewer remain.
    uint16_t ReadU16();
    // The next four bytes in the reader's byte order, or 0xFFFFFFFF when
    // fewer remain.
    uint32_t ReadU32();

    uint32_t bigEndian = 0;  // 0: little-endian
    int32_t size = 0;        // bytes of data
    int32_t position = 0;    // next byte to read
    uint8_t *data = nullptr; // owned

private:
    // Whether `width` bytes remain after the position.
    bool Remains(int32_t width) const { return position >= 0 && position <= size && size - position >= width; }
    // `width` bytes at the position in the reader's byte order.
    uint32_t Take(int32_t width);
};
