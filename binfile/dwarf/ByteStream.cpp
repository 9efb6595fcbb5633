// ByteStream: the windowed file reader of the DWARF reader.
#include "binfile/dwarf/ByteStream.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "binfile/dwarf/ByteLoad.h"

// When either allocation fails, onError is called with no stream and the process exits. The window
// starts empty at `end`, so the first read always calls Fill. The file's size is measured by
// seeking to its end and back; when it can't be measured, it stays UINT64_MAX and only `end`
// limits CheckRange.
ByteStream *ByteStream::Create(FILE *file, uint64_t base, uint64_t size, ErrorCallback onError)
{
    ByteStream *s = new (std::nothrow) ByteStream;
    uint8_t *window = s ? new (std::nothrow) uint8_t[kWindowSize] : nullptr;
    if (!s || !window) {
        delete s;
        if (onError)
            onError(nullptr);
        fputs("Out of memory!!!\n", stderr);
        exit(255);
    }
    s->file = file;
    s->base = base;
    // A range that would run past the top of the offset space ends there.
    s->end = size > UINT64_MAX - base ? UINT64_MAX : base + size;
    s->windowStart = s->end;
    s->position = base;
    s->windowLength = 0;
    s->window = window;
    s->onError = onError;
    s->fileSize = UINT64_MAX;
    if (file) {
        long here = ftell(file);
        if (here >= 0 && fseek(file, 0, SEEK_END) == 0) {
            long size = ftell(file);
            if (size >= 0)
                s->fileSize = (uint64_t)size;
            fseek(file, here, SEEK_SET);
        }
    }
    s->borrowedWindow = false;
    s->SetByteOrder(false);
    return s;
}

// The borrowed bytes are never freed or refilled. Their count is cut to the range's length, and
// fileSize is set just past them, so CheckRange also refuses offsets beyond the bytes held.
ByteStream *ByteStream::CreateOverBytes(const uint8_t *bytes, uint64_t count, uint64_t base, uint64_t size,
                                        ErrorCallback onError)
{
    ByteStream *s = new (std::nothrow) ByteStream;
    if (!s) {
        if (onError)
            onError(nullptr);
        fputs("Out of memory!!!\n", stderr);
        exit(255);
    }
    s->file = nullptr;
    s->base = base;
    s->end = size > UINT64_MAX - base ? UINT64_MAX : base + size;
    if (count > s->end - base)
        count = s->end - base;
    // The window is the whole of the bytes, never refilled.
    s->window = const_cast<uint8_t *>(bytes);
    s->windowStart = base;
    s->windowLength = bytes ? count : 0;
    s->position = base;
    s->onError = onError;
    s->fileSize = base + s->windowLength;
    s->borrowedWindow = true;
    s->SetByteOrder(false);
    return s;
}

void ByteStream::Free(ByteStream *stream)
{
    delete stream;
}

ByteStream::~ByteStream()
{
    if (!borrowedWindow)
        delete[] window;
}

// The read16/read32/read64 pointers pick the decoder once. Both creators start big-endian until a
// caller sets the order.
void ByteStream::SetByteOrder(bool little)
{
    littleEndian = little ? 1 : 0;
    read16 = little ? &ByteStream::ReadU16LE : &ByteStream::ReadU16BE;
    read32 = little ? &ByteStream::ReadU32LE : &ByteStream::ReadU32BE;
    read64 = little ? &ByteStream::ReadU64LE : &ByteStream::ReadU64BE;
}

// A position outside the range, including one at `end`, leaves nothing to read.
uint64_t ByteStream::Remaining() const
{
    if (position < base || position >= end)
        return 0;
    return end - position;
}

void ByteStream::Fail()
{
    if (onError)
        onError(this);
}

bool ByteStream::Fill(uint64_t offset, uint64_t count)
{
    // The whole request must lie inside the range; compared without sums
    // that could wrap.
    if (count == 0 || offset < base || offset >= end || count > end - offset) {
        Fail();
        return false;
    }
    // A request the window already holds reads nothing from the file.
    if (offset >= windowStart && offset - windowStart < windowLength
        && count <= windowLength - (offset - windowStart))
        return true;
    if (borrowedWindow) {
        // Bytes not in memory: as a file that ends early.
        Fail();
        return false;
    }
    // The window is reloaded at `offset` with as many bytes as fit, but never past `end`.
    uint64_t want = end - offset < kWindowSize ? end - offset : kWindowSize;
    windowStart = offset;
    position = offset;
    uint64_t got = 0;
    int fd = file ? fileno(file) : -1;
    // pread reads at an absolute offset and leaves the FILE's own position alone; offsets above
    // INT64_MAX are not passed to it because off_t can't hold them.
    while (got < want && fd >= 0 && offset + got <= (uint64_t)INT64_MAX) {
        ssize_t n = pread(fd, window + got, want - got, (off_t)(offset + got));
        if (n <= 0)
            break;
        got += (uint64_t)n;
    }
    // A short read keeps the bytes it did get in the window before reporting the failure.
    windowLength = got;
    if (got < want) {
        Fail();
        return false;
    }
    // A request larger than the window returns false here without calling the error callback.
    return count <= got;
}

// The offset is relative to `base`, and the limit is the lower of `end` and the file's size. With
// base 0x100, limit 0x180, offset 0x70 and count 0x20, the range starts at 0x170 and has only 0x10
// bytes left, so the position moves to 0x180 and the error callback is called.
bool ByteStream::CheckRange(uint64_t offset, uint64_t count)
{
    uint64_t from = base + offset;
    uint64_t limit = end < fileSize ? end : fileSize;
    if (offset <= UINT64_MAX - base && from >= base && from <= limit && count <= limit - from)
        return true;
    // Stand where a byte-by-byte read would have stopped.
    position = from >= base && from < limit ? limit : from;
    Fail();
    return false;
}

// Compares differences instead of sums, so a position far past the window can't wrap into it.
inline bool ByteStream::Have(uint64_t count) const
{
    return position >= windowStart && position - windowStart < windowLength
        && count <= windowLength - (position - windowStart);
}

// A failed read yields 0 and leaves `position` where it was; ReadString and SkipString rely on
// that to notice a failure.
uint64_t ByteStream::ReadU8()
{
    if (!Have(1) && !Fill(position, 1))
        return 0;
    return window[position++ - windowStart];
}

uint64_t ByteStream::ReadU16LE()
{
    if (!Have(2) && !Fill(position, 2))
        return 0;
    const uint8_t *p = window + (position - windowStart);
    position += 2;
    return LoadU16(true, p);
}

uint64_t ByteStream::ReadU16BE()
{
    if (!Have(2) && !Fill(position, 2))
        return 0;
    const uint8_t *p = window + (position - windowStart);
    position += 2;
    return LoadU16(false, p);
}

uint64_t ByteStream::ReadU32LE()
{
    if (!Have(4) && !Fill(position, 4))
        return 0;
    const uint8_t *p = window + (position - windowStart);
    position += 4;
    return LoadU32(true, p);
}

uint64_t ByteStream::ReadU32BE()
{
    if (!Have(4) && !Fill(position, 4))
        return 0;
    const uint8_t *p = window + (position - windowStart);
    position += 4;
    return LoadU32(false, p);
}

uint64_t ByteStream::ReadU64LE()
{
    if (!Have(8) && !Fill(position, 8))
        return 0;
    const uint8_t *p = window + (position - windowStart);
    position += 8;
    return LoadU64(true, p);
}

uint64_t ByteStream::ReadU64BE()
{
    if (!Have(8) && !Fill(position, 8))
        return 0;
    const uint8_t *p = window + (position - windowStart);
    position += 8;
    return LoadU64(false, p);
}

// A failed ReadU8 yields 0, which has no continuation bit, so the loop ends at the end of the
// range instead of running forever.
uint64_t ByteStream::ReadULEB128()
{
    uint64_t result = 0;
    unsigned index = 0;
    uint8_t byte;
    do {
        byte = (uint8_t)ReadU8();
        result |= Leb128Part(byte, index);
        index = (index + 1) & 31;   // only the shift modulo 32 matters
    } while (byte & 0x80);
    return result;
}

// The count is capped at five; Leb128SignBits adds sign bits only for numbers of one to four
// bytes.
int64_t ByteStream::ReadSLEB128()
{
    uint64_t result = 0;
    unsigned index = 0, count = 0;
    uint8_t byte;
    do {
        byte = (uint8_t)ReadU8();
        result |= Leb128Part(byte, index);
        index = (index + 1) & 31;
        if (count < 5)
            count++;
        else
            count = 5;
    } while (byte & 0x80);
    return (int64_t)(result | Leb128SignBits(byte, count));
}

void ByteStream::ReadBlock(uint8_t *buffer, uint64_t count)
{
    // What the window holds is copied at once; the next byte beyond it is
    // read as ReadU8 reads it (refilling the window, or failing as it does).
    uint64_t i = 0;
    while (i < count) {
        if (position >= windowStart && position - windowStart < windowLength) {
            uint64_t inWindow = windowLength - (position - windowStart);
            uint64_t n = count - i < inWindow ? count - i : inWindow;
            std::memcpy(buffer + i, window + (position - windowStart), n);
            position += n;
            i += n;
            continue;
        }
        // After a failure, position no longer advances, so each remaining byte becomes 0 and calls
        // the error callback again.
        buffer[i++] = (uint8_t)ReadU8();
    }
}

// Writes at most capacity - 1 characters and always a terminating NUL, then returns the number
// written. A string longer than that stops mid-way, and the rest of it stays unread.
uint64_t ByteStream::ReadString(char *buffer, uint64_t capacity)
{
    if (capacity == 0)
        return 0;
    uint64_t n = 0;
    while (n + 1 < capacity) {
        uint64_t before = position;
        char c = (char)ReadU8();
        if (c == 0 || position == before)   // the end, or a read that failed
            break;
        buffer[n++] = c;
    }
    buffer[n] = 0;
    return n;
}

// Stops at the NUL, which it consumes, or at the first read that doesn't move the position.
void ByteStream::SkipString()
{
    for (;;) {
        uint64_t before = position;
        if (ReadU8() == 0 || position == before)
            break;
    }
}
