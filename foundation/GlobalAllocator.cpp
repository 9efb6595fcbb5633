// The engine's global allocator: zero-filled blocks, small released ones
// kept per thread for reuse, with an optional tracking mode that recycles
// released blocks by size.
//
// This file is linked into every program directly (not from the engine
// library) so that its operator new wins over any other definition.
#include "foundation/GlobalAllocator.h"
#include "foundation/BlockCache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Small blocks released outside the tracking mode wait in a per-thread
// cache for the next request of their size class (see BlockCache below).
// Builds with a sanitizer hand every block to the platform and take it back
// at once, so that the sanitizer sees each allocation and each release.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZAV_SANITIZE)
#define ZAV_BLOCK_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define ZAV_BLOCK_CACHE 0
#endif
#endif
#if !defined(ZAV_BLOCK_CACHE)
// The cache asks the C library for the room of a block released without
// its size.
#if defined(__GLIBC__)
#define ZAV_BLOCK_CACHE 1
#include <malloc.h>
#else
#define ZAV_BLOCK_CACHE 0
#endif
#endif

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

constexpr size_t kClassedBytes = BlockCache::kClassedBytes;

void *PlatformBlock(size_t size)
{
    if (size == 0)
        size = 1;
    if (size > kClearedHereBytes)
        return std::calloc(1, size);
    // A small block gets the whole room of its class, so that it can join
    // the class's cache when it is released with its size.
    const bool classed = size <= kClassedBytes;
    void *block = std::malloc(classed ? BlockCache::ClassBytes(BlockCache::ClassOfRequest(size)) : size);
    if (!block)
        return nullptr;
#if defined(__GNUC__)
    // Keeps the compiler from folding the malloc and the clearing back
    // into a calloc.
    __asm__ __volatile__("" : : "r"(block) : "memory");
#endif
    if (classed)
        BlockCache::Clear(block, size);
    else
        std::memset(block, 0, size);
    return block;
}

#if ZAV_BLOCK_CACHE

// The released small blocks one thread keeps for reuse. An analysis makes
// and frees millions of small objects (list cells, hash nodes, vectors of
// a few entries): taking them from here spares the C library's general
// path, whose own per-thread cache holds only a few blocks of each size.
//
// Each thread has its own cache, so the lists stay sound when the
// graphical program or the server runs code on other threads; a block
// released by another thread than the one that made it simply joins the
// releasing thread's cache. The cache holds at most kCachedBytes, so that
// blocks of one size freed by the thousand do not stay out of reach of the
// requests of other sizes for long; past that, released blocks go back to
// the platform. When a thread ends, its cache goes back to the platform
// too, and releases after that (static destruction at exit) bypass it.
//
// A thread's cache starts with no room: the first release it refuses
// arranges for the thread's end to empty it (tCacheCloser), then gives it
// its room. The common release so needs one comparison, not two.
constexpr size_t kCachedBytes = size_t{4} << 20;

thread_local BlockCache tCache(0);

void FreeToPlatform(void *block) { std::free(block); }

struct CacheCloser {
    bool made = false;
    ~CacheCloser() { tCache.Close(FreeToPlatform); }
};

thread_local CacheCloser tCacheCloser;

void *CachedBlock(size_t size)
{
    void *block = tCache.Take(BlockCache::ClassOfRequest(size));
    if (!block)
        return PlatformBlock(size);
    BlockCache::Clear(block, size);
    return block;
}

// A block the cache refused: the thread's first release, a full cache, or
// a closed one (cls is 0 for a block no class takes).
__attribute__((noinline)) void RefusedBlock(void *block, int cls)
{
    BlockCache &cache = tCache;
    if (cls != 0 && !cache.IsClosed() && !tCacheCloser.made) {
        tCacheCloser.made = true;
        cache.SetLimit(kCachedBytes);
        if (cache.Keep(block, cls))
            return;
    }
    std::free(block);
}

// Keeps a released block with room for the class `cls`, or gives it back
// to the platform.
inline void CacheOrFree(void *block, int cls)
{
    if (cls == 0 || !tCache.Keep(block, cls))
        RefusedBlock(block, cls);
}

// A block released with the size it was asked for: a request of that size
// made it with the room of the size's class (PlatformBlock).
void ReleaseUntracked(void *block, size_t size)
{
    CacheOrFree(block, size <= kClassedBytes ? BlockCache::ClassOfRequest(size) : 0);
}

// A block released without its size: its room tells its class.
void ReleaseUntracked(void *block) { CacheOrFree(block, BlockCache::ClassOfRoom(malloc_usable_size(block))); }

#else

void *CachedBlock(size_t size) { return PlatformBlock(size); }

void ReleaseUntracked(void *block, size_t) { std::free(block); }

void ReleaseUntracked(void *block) { std::free(block); }

#endif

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

// A block with the room of its size's class, as PlatformBlock makes it,
// so that it joins the cache alike when released; not cleared.
void *UnclearedBlock(size_t size)
{
    if (size == 0)
        size = 1;
    if (size > kClassedBytes)
        return std::malloc(size);
#if ZAV_BLOCK_CACHE
    const int cls = BlockCache::ClassOfRequest(size);
    if (void *block = tCache.Take(cls))
        return block;
    return std::malloc(BlockCache::ClassBytes(cls));
#else
    return std::malloc(BlockCache::ClassBytes(BlockCache::ClassOfRequest(size)));
#endif
}

void *AllocateZeroed(size_t size)
{
    if (gTrackAllocations)
        return TrackedNew(size);
    return size <= kClassedBytes ? CachedBlock(size) : PlatformBlock(size);
}

void Release(void *block)
{
    if (!block)
        return;
    if (gTrackAllocations)
        TrackedDelete(block);
    else
        ReleaseUntracked(block);
}

void Release(void *block, size_t size)
{
    if (!block)
        return;
    if (gTrackAllocations)
        TrackedDelete(block);
    else
        ReleaseUntracked(block, size);
}

} // namespace

void *AllocateUncleared(size_t size)
{
    if (gTrackAllocations)
        return TrackedNew(size);
    return UnclearedBlock(size);
}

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

void operator delete(void *block, size_t size) noexcept { Release(block, size); }

void operator delete(void *block, const std::nothrow_t &) noexcept { Release(block); }

#if ZAV_BLOCK_CACHE
// Arrays: the C++ library's own forms call the single-object ones above
// through a further hop; these do the same directly. (Sanitizer builds keep
// the sanitizer's array forms, which check that arrays are released as
// arrays.)
void *operator new[](size_t size)
{
    void *block = AllocateZeroed(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void *operator new[](size_t size, const std::nothrow_t &) noexcept { return AllocateZeroed(size); }

void operator delete[](void *block) noexcept { Release(block); }

void operator delete[](void *block, size_t size) noexcept { Release(block, size); }

void operator delete[](void *block, const std::nothrow_t &) noexcept { Release(block); }
#endif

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
