// The engine's global single-object allocator: zero-filled blocks, with an
// optional tracking mode that recycles released blocks by size.
//
// This file is linked into every program directly (not from the engine
// library) so that its operator new wins over any other definition.
#include "foundation/GlobalAllocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

unsigned char gTrackAllocations = 0;

namespace {

// One block handed out by the tracking allocator.
struct BlockRecord {
    BlockRecord *next;
    void *block;
};

// The blocks of one size, in use and kept for reuse.
struct SizeClass {
    size_t size;
    SizeClass *next;
    BlockRecord *freeList;
    BlockRecord *usedList;
    int freeCount;
    int usedCount;
};

// Newest size class first. The bookkeeping uses the platform allocation
// directly, never operator new.
SizeClass *gSizeClasses = nullptr;
int64_t gTrackedBytes = 0;

// Blocks up to this size come from malloc and are cleared here: the C
// library's calloc passes over its per-thread cache of freed blocks, so the
// many small objects of an analysis, made and freed by the thousand, would
// all go through its slower general path. Larger blocks come from calloc,
// which need not clear memory fresh from the system.
constexpr size_t kClearedHereBytes = 4096;

void *PlatformBlock(size_t size)
{
    if (size == 0)
        size = 1;
    if (size > kClearedHereBytes)
        return std::calloc(1, size);
    void *block = std::malloc(size);
    if (!block)
        return nullptr;
#if defined(__GNUC__)
    // Keeps the compiler from folding the malloc and the clearing back
    // into a calloc.
    __asm__ __volatile__("" : : "r"(block) : "memory");
#endif
    std::memset(block, 0, size);
    return block;
}

void *TrackedNew(size_t size)
{
    SizeClass *cls = gSizeClasses;
    while (cls && cls->size != size)
        cls = cls->next;
    if (!cls) {
        cls = static_cast<SizeClass *>(std::calloc(1, sizeof(SizeClass)));
        if (!cls)
            return nullptr;
        cls->size = size;
        cls->next = gSizeClasses;
        gSizeClasses = cls;
    }
    BlockRecord *record = cls->freeList;
    if (record) {
        cls->freeList = record->next;
        --cls->freeCount;
        std::memset(record->block, 0, size);
    } else {
        void *block = PlatformBlock(size);
        if (!block)
            return nullptr;
        record = static_cast<BlockRecord *>(std::malloc(sizeof(BlockRecord)));
        if (!record) {
            std::free(block);
            return nullptr;
        }
        record->block = block;
    }
    record->next = cls->usedList;
    cls->usedList = record;
    gTrackedBytes += static_cast<int64_t>(size);
    ++cls->usedCount;
    return record->block;
}

void TrackedDelete(void *block)
{
    for (SizeClass *cls = gSizeClasses; cls; cls = cls->next) {
        for (BlockRecord **link = &cls->usedList; *link; link = &(*link)->next) {
            BlockRecord *record = *link;
            if (record->block != block)
                continue;
            *link = record->next;
            record->next = cls->freeList;
            cls->freeList = record;
            gTrackedBytes -= static_cast<int64_t>(cls->size);
            --cls->usedCount;
            ++cls->freeCount;
            return;
        }
    }
    // A block the tracker did not hand out came from the platform before
    // tracking began: it goes back there rather than being lost.
    std::fputs("panic: deleting non-allocated object!\n", stderr);
    std::free(block);
}

void *AllocateZeroed(size_t size)
{
    return gTrackAllocations ? TrackedNew(size) : PlatformBlock(size);
}

void Release(void *block)
{
    if (!block)
        return;
    if (gTrackAllocations)
        TrackedDelete(block);
    else
        std::free(block);
}

} // namespace

int64_t TrackedAllocationBytes() { return gTrackedBytes; }

void TrackedAllocationCounts(size_t size, int *used, int *free)
{
    *used = 0;
    *free = 0;
    for (SizeClass *cls = gSizeClasses; cls; cls = cls->next) {
        if (cls->size == size) {
            *used = cls->usedCount;
            *free = cls->freeCount;
            return;
        }
    }
}

void *operator new(size_t size)
{
    void *block = AllocateZeroed(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    return AllocateZeroed(size);
}

void operator delete(void *block) noexcept { Release(block); }

void operator delete(void *block, size_t) noexcept { Release(block); }

void operator delete(void *block, const std::nothrow_t &) noexcept { Release(block); }

// Over-aligned objects: zero-filled too, always straight from the platform.
namespace {
void *AlignedZeroed(size_t size, std::align_val_t align)
{
    size_t alignment = static_cast<size_t>(align);
    if (alignment < sizeof(void *))
        alignment = sizeof(void *);
    void *block = nullptr;
    if (posix_memalign(&block, alignment, size ? size : 1) != 0)
        return nullptr;
    std::memset(block, 0, size);
    return block;
}
} // namespace

void *operator new(size_t size, std::align_val_t align)
{
    void *block = AlignedZeroed(size, align);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void *operator new(size_t size, std::align_val_t align, const std::nothrow_t &) noexcept
{
    return AlignedZeroed(size, align);
}

void operator delete(void *block, std::align_val_t) noexcept { std::free(block); }

void operator delete(void *block, size_t, std::align_val_t) noexcept { std::free(block); }

void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept
{
    std::free(block);
}
