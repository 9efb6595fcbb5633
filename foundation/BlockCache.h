// BlockCache: released small heap blocks kept by size class, for the
// global allocator to hand out again before it asks the platform.
#pragma once

#include <cstddef>
#include <cstring>

// One list of released blocks per size class, linked through the blocks'
// first word, holding at most a given number of bytes. Class c holds
// blocks with room for ClassBytes(c) bytes, for c from 1 to kClassCount.
// The steps follow the C library's own (a block of n bytes from glibc has
// room for the smallest 16 * c + 8 not below n, or more when it hands out
// a larger free block whole), so that the room a released block reports
// puts it back into the class it was made for, or a larger one.
//
// Plain data that starts empty without a constructor running: the global
// allocator keeps one per thread. Not thread-safe by itself.
class BlockCache {
public:
    static constexpr int kClassCount = 64;
    static constexpr size_t ClassBytes(int cls) { return 16 * static_cast<size_t>(cls) + 8; }
    // The largest request a class serves.
    static constexpr size_t kClassedBytes = 16 * static_cast<size_t>(kClassCount) + 8;

    // The class serving a request of `size` bytes (at most kClassedBytes).
    static int ClassOfRequest(size_t size)
    {
        return size <= ClassBytes(1) ? 1 : static_cast<int>((size + 7) >> 4);
    }
    // The class a block with room for `room` bytes joins; 0 for none (less
    // room than the smallest class or more than the largest).
    static int ClassOfRoom(size_t room)
    {
        return room < ClassBytes(1) || room > kClassedBytes ? 0 : static_cast<int>((room - 8) >> 4);
    }

    // Clears the first `size` bytes (at most kClassedBytes) of a block of
    // size `size`'s class, aligned to 16, with 16-byte stores, the last one
    // ending at `size` rounded up to 8 (within the class's room): most
    // objects are a few words long, for which a string instruction or a
    // call costs more than the stores themselves.
    static void Clear(void *block, size_t size)
    {
        unsigned char *bytes = static_cast<unsigned char *>(block);
        const size_t end = (size + 7) & ~size_t{7};
        static constexpr unsigned char kZero[16] = {};
        if (end < 16) {
            std::memcpy(bytes, kZero, 8);
            return;
        }
        for (size_t at = 0; at + 16 < end; at += 16) {
            std::memcpy(bytes + at, kZero, 16);
#if defined(__GNUC__)
            // Keeps the compiler from turning the loop back into a
            // memset call.
            __asm__ __volatile__("" : : "r"(bytes) : "memory");
#endif
        }
        std::memcpy(bytes + end - 16, kZero, 16);
    }

    // A cache holding at most `limit` bytes of blocks.
    constexpr explicit BlockCache(size_t limit) : limit_(limit) {}

    // Sets the most bytes of blocks the cache holds from now on (the
    // blocks it holds stay); no effect once closed.
    void SetLimit(size_t limit)
    {
        if (!closed_)
            limit_ = limit;
    }

    // A kept block of class `cls` (not cleared); null when there is none.
    void *Take(int cls)
    {
        FreeBlock *block = heads_[cls];
        if (!block)
            return nullptr;
        heads_[cls] = block->next;
        bytes_ -= ClassBytes(cls);
        return block;
    }
    // Keeps a released block with room for ClassBytes(cls) bytes; false
    // (the caller releases it) when that would pass the limit or the cache
    // is closed.
    bool Keep(void *block, int cls)
    {
        if (bytes_ + ClassBytes(cls) > limit_)
            return false;
        FreeBlock *freed = static_cast<FreeBlock *>(block);
        freed->next = heads_[cls];
        heads_[cls] = freed;
        bytes_ += ClassBytes(cls);
        return true;
    }
    // Hands every kept block to `release` and keeps none from then on.
    void Close(void (*release)(void *))
    {
        closed_ = true;
        limit_ = 0;
        for (FreeBlock *&head : heads_) {
            while (FreeBlock *block = head) {
                head = block->next;
                release(block);
            }
        }
        bytes_ = 0;
    }
    // Bytes of room of the blocks kept.
    size_t Bytes() const { return bytes_; }
    size_t Limit() const { return limit_; }
    bool IsClosed() const { return closed_; }

private:
    struct FreeBlock {
        FreeBlock *next;
    };

    FreeBlock *heads_[kClassCount + 1] = {}; // per class; heads_[0] unused
    size_t bytes_ = 0;
    size_t limit_;        // 0 once closed
    bool closed_ = false;
};
