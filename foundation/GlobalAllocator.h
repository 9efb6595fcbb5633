// The engine's global single-object allocator: every object made with the
// ordinary `new` starts with every byte 0, so constructors set only what
// differs from 0. Arrays (`new T[]`) are not guaranteed to be cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// While 0 (the default; nothing in the engine sets it) the allocator is a
// thin layer over the platform's allocation, clearing what it hands out;
// outside sanitizer builds, released blocks of up to BlockCache's largest
// class wait in a per-thread cache for the next request of their class.
// While not 0 it keeps released blocks in per-size lists and hands them out
// again, cleared.
extern unsigned char gTrackAllocations;

// Bytes handed out and not given back by the tracking allocator.
int64_t TrackedAllocationBytes();
// Counts of blocks of exactly `size` bytes in use and kept free by the
// tracking allocator (0 and 0 when it has no class of that size).
void TrackedAllocationCounts(size_t size, int *used, int *free);

// A block the caller writes whole before reading any of it (a table it
// fills, a buffer it copies into), which so needs no clearing: not cleared,
// except in the tracking mode, whose blocks are all cleared. Released with
// operator delete, sized or not, like any block of operator new. Null when
// there is no memory.
void *AllocateUncleared(size_t size);

// As std::allocator, with blocks from AllocateUncleared: for containers
// whose elements are all made with values (a std::vector grown by
// resize or assign constructs each element), never for objects that count
// on starting as zeros.
template <class T>
struct UnclearedAllocator {
    using value_type = T;
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        void *block = AllocateUncleared(n * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return static_cast<T *>(block);
    }
    void deallocate(T *p, size_t n) noexcept { ::operator delete(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const UnclearedAllocator<U> &) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const UnclearedAllocator<U> &) const noexcept
    {
        return false;
    }
};
