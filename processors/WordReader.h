// WordReader: the one way the instruction decoders read their bytes. It
// reads 16- and 32-bit words in one byte order from a window of bytes and
// never past the bytes that remain.
#pragma once

#include <cstddef>
#include <cstdint>

// Byte order of the words of a file.
enum class ByteOrder : uint8_t { Little, Big };

class WordReader {
public:
    // A reader of the `size` bytes at `bytes` (none when `bytes` is null).
    WordReader(const uint8_t *bytes, size_t size, ByteOrder order)
        : bytes_(bytes), size_(bytes ? size : 0), order_(order)
    {
    }

    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    // A read asked for more bytes than remained.
    bool ShortRead() const { return shortRead_; }

    // The next word; when fewer bytes remain the word is 0, the position
    // stays and the answer is false.
    bool Read16(uint16_t &word) { return Next(2, word); }
    bool Read32(uint32_t &word) { return Next(4, word); }

    // The 32-bit word at `offset` from the start, without moving; false
    // (word 0) when it does not lie wholly inside the bytes.
    bool Peek32(size_t offset, uint32_t &word) const
    {
        word = 0;
        if (offset > size_ || size_ - offset < 4)
            return false;
        word = static_cast<uint32_t>(Assemble(bytes_ + offset, 4));
        return true;
    }

    // The 32-bit word at the start of `bytes` (`size` readable), or false.
    static bool Word32(const uint8_t *bytes, size_t size, ByteOrder order, uint32_t &word)
    {
        return WordReader(bytes, size, order).Peek32(0, word);
    }

private:
    template <typename T>
    bool Next(size_t n, T &word)
    {
        word = 0;
        if (Remaining() < n) {
            shortRead_ = true;
            return false;
        }
        word = static_cast<T>(Assemble(bytes_ + pos_, n));
        pos_ += n;
        return true;
    }

    uint64_t Assemble(const uint8_t *p, size_t n) const
    {
        uint64_t value = 0;
        for (size_t i = 0; i < n; ++i)
            value = value << 8 | p[order_ == ByteOrder::Big ? i : n - 1 - i];
        return value;
    }

    const uint8_t *bytes_;
    size_t size_;
    size_t pos_ = 0;
    ByteOrder order_;
    bool shortRead_ = false;
};
