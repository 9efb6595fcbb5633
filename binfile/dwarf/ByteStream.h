// ByteStream: buffered random-access reader over one range of an open file,
// as the DWARF reader uses it: an 8 KiB window, values of 8 to 64 bits in
// either byte order, LEB128 numbers, blocks and NUL-terminated strings.
#pragma once

#include <cstdint>
#include <cstdio>

// Reads one range (usually one section) of a shared open file. Positions are
// absolute file offsets inside; Seek and Tell work relative to the range.
// Every read that cannot be satisfied is reported to the error callback; when
// the callback returns (or there is none) the read yields 0 and the position
// stays where it was.
class ByteStream {
public:
    typedef void (*ErrorCallback)(ByteStream *stream);
    typedef uint64_t (ByteStream::*Reader)();

    static const uint32_t kWindowSize = 8192;

    // A new stream over [base, base + size) of the file, positioned at base,
    // with an empty window and the big-endian readers.
    static ByteStream *Create(FILE *file, uint64_t base, uint64_t size, ErrorCallback onError);
    // A stream over bytes already in memory that stand for the file range
    // [base, base + size): the first `count` of them are there (not copied,
    // not owned; they must outlive the stream). Reads past them fail as
    // reads past the end of a file do. Used for sections whose bytes were
    // changed after reading (relocations applied).
    static ByteStream *CreateOverBytes(const uint8_t *bytes, uint64_t count, uint64_t base, uint64_t size,
                                       ErrorCallback onError);
    // Frees the stream and its window; the file stays open. Null is ignored.
    static void Free(ByteStream *stream);

    void SetByteOrder(bool littleEndian);
    bool IsLittleEndian() const { return littleEndian != 0; }

    void Seek(uint64_t offset) { position = base + offset; }
    uint64_t Tell() const { return position - base; }
    void Skip(uint64_t count) { position += count; }

    uint64_t Base() const { return base; }
    uint64_t End() const { return end; }
    uint64_t Size() const { return end - base; }
    // Absolute file offset of the next byte to read.
    uint64_t Position() const { return position; }
    // Bytes between the position and the end of the range (0 when outside).
    uint64_t Remaining() const;

    // Makes `count` bytes at the absolute offset available in the window.
    bool Fill(uint64_t offset, uint64_t count);
    // Checks that `count` bytes from the relative offset lie inside the
    // range and inside the file, without reading them; otherwise the stream
    // moves to the first byte that cannot be read and reports the failure.
    // Used before a buffer is sized from a length read out of the file.
    bool CheckRange(uint64_t offset, uint64_t count);

    uint64_t ReadU8();
    uint64_t ReadU16LE();
    uint64_t ReadU16BE();
    uint64_t ReadU32LE();
    uint64_t ReadU32BE();
    uint64_t ReadU64LE();
    uint64_t ReadU64BE();
    // The readers of the stream's byte order.
    uint64_t ReadU16() { return (this->*read16)(); }
    uint64_t ReadU32() { return (this->*read32)(); }
    uint64_t ReadU64() { return (this->*read64)(); }

    uint64_t ReadULEB128();
    int64_t ReadSLEB128();

    // `count` bytes into the buffer, one byte at a time.
    void ReadBlock(uint8_t *buffer, uint64_t count);
    // Bytes up to a NUL or until capacity - 1 are stored; the buffer is
    // always terminated. Returns the number of characters stored.
    uint64_t ReadString(char *buffer, uint64_t capacity);
    // The same reading, without keeping the characters.
    void SkipString();

private:
    ByteStream() = default;
    ~ByteStream();
    bool Have(uint64_t count) const;
    void Fail();

    FILE *file;              // shared; never closed here
    uint64_t base;           // file offset where the range begins
    uint64_t end;            // first file offset after the range
    uint64_t windowStart;    // file offset of window[0]
    uint64_t position;       // absolute offset of the next byte to read
    uint64_t windowLength;   // valid bytes in the window
    uint8_t *window;         // kWindowSize bytes
    int32_t littleEndian;
    Reader read16;
    Reader read32;
    ErrorCallback onError;   // may be null
    Reader read64;
    uint64_t fileSize;       // size of the file when the stream was made
    bool borrowedWindow;     // the window is memory given to CreateOverBytes
};
