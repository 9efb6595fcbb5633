// The record arena's chunks.
#include "foundation/RecordArena.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Builds with the address sanitizer take every chunk from calloc, so that
// the sanitizer sees the chunks and the leak checker scans them.
#if defined(__SANITIZE_ADDRESS__)
#define ZAV_ARENA_MAPS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAV_ARENA_MAPS 0
#endif
#endif
#if !defined(ZAV_ARENA_MAPS)
#if defined(__linux__) && defined(MADV_HUGEPAGE)
// Linux with MADV_HUGEPAGE and no sanitizer: large chunks come from mappings of their own.
#define ZAV_ARENA_MAPS 1
#else
#define ZAV_ARENA_MAPS 0
#endif
#endif

namespace {

// Chunk headers are padded to this, the largest alignment handed out.
constexpr size_t kHeaderBytes = 32;

// A zero-filled mapping of `bytes` (a multiple of the large chunk size)
// aligned to the large chunk size and advised for large pages; null when
// there is none.
void *MapLarge(size_t bytes)
{
#if ZAV_ARENA_MAPS
    const size_t align = RecordArena::kLargeChunkBytes;
    // Maps one large chunk more than asked, so an aligned start lies inside; e.g. a mapping 1 MiB
    // past a 2 MiB boundary starts 1 MiB later, and 1 MiB is cut off each end.
    const size_t span = bytes + align;
    void *raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    uintptr_t first = reinterpret_cast<uintptr_t>(raw);
    uintptr_t start = (first + align - 1) & ~(uintptr_t(align) - 1);
    if (start > first)
        munmap(raw, start - first);
    uintptr_t end = start + bytes;
    // What remains is exactly `bytes` long, so UnmapLarge can later be given the chunk's own size.
    if (first + span > end)
        munmap(reinterpret_cast<void *>(end), first + span - end);
    // The advice's result is not checked: the mapping serves with ordinary pages either way.
    madvise(reinterpret_cast<void *>(start), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(start);
#else
    (void)bytes;
    return nullptr;
#endif
}

void UnmapLarge(void *block, size_t bytes)
{
#if ZAV_ARENA_MAPS
    munmap(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace

RecordArena::RecordArena(size_t firstChunkBytes)
{
    if (firstChunkBytes < 1024)
        firstChunkBytes = 1024;
    if (firstChunkBytes > kLargeChunkBytes)
        firstChunkBytes = kLargeChunkBytes;
    // firstBytes_ is kept so Release can restart the growth from the first size.
    firstBytes_ = nextBytes_ = firstChunkBytes;
}

RecordArena::~RecordArena() { Release(); }

void RecordArena::Release()
{
    while (chunks_) {
        Chunk *chunk = chunks_;
        chunks_ = chunk->next;
        // Each chunk's header records whether it was mapped or taken from calloc, so it goes back
        // the same way.
        if (chunk->mapped)
            UnmapLarge(chunk, chunk->bytes);
        else
            std::free(chunk);
    }
    // A null cursor makes the next Allocate take a new chunk.
    cursor_ = limit_ = nullptr;
    nextBytes_ = firstBytes_;
    reserved_ = 0;
}

bool RecordArena::NewChunk(size_t need)
{
    // Keeps need plus the header, and the rounding up to a large chunk, from overflowing.
    if (need > SIZE_MAX / 2 - kLargeChunkBytes - kHeaderBytes)
        return false;
    size_t bytes = nextBytes_;
    // Sizes grow fourfold and stop at the large size: 16 KiB, 64 KiB, 256 KiB, 1 MiB, then 2 MiB
    // (4 MiB capped) from then on.
    if (nextBytes_ < kLargeChunkBytes) {
        nextBytes_ *= 4;
        if (nextBytes_ > kLargeChunkBytes)
            nextBytes_ = kLargeChunkBytes;
    }
    // A larger request gets a chunk of its own size, and the growth schedule still advances.
    if (bytes < need + kHeaderBytes)
        bytes = need + kHeaderBytes;
    void *block = nullptr;
    bool mapped = false;
    if (bytes >= kLargeChunkBytes) {
        // Rounds up to whole large chunks: 3 MiB becomes 4 MiB.
        bytes = (bytes + kLargeChunkBytes - 1) & ~(kLargeChunkBytes - 1);
        block = MapLarge(bytes);
        mapped = block != nullptr;
    }
    // When mapping fails or is not built in, calloc gives the chunk, also zero-filled.
    if (!block)
        block = std::calloc(1, bytes);
    if (!block)
        return false;
    Chunk *chunk = static_cast<Chunk *>(block);
    chunk->next = chunks_;
    chunk->bytes = bytes;
    chunk->mapped = mapped;
    chunks_ = chunk;
    cursor_ = static_cast<char *>(block) + kHeaderBytes;
    limit_ = static_cast<char *>(block) + bytes;
    reserved_ += bytes;
    return true;
}

void *RecordArena::Allocate(size_t size, size_t align)
{
    // align must be a nonzero power of two no larger than the header padding.
    if (align == 0 || align > kHeaderBytes || (align & (align - 1)) != 0)
        return nullptr;
    if (size == 0)
        size = 1;
    if (size > SIZE_MAX / 4)
        return nullptr;
    // The first pass tries the newest chunk; the second pass uses a new chunk of size + align
    // bytes, in which the aligned record always fits. The old chunk's remaining bytes are never
    // used.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (cursor_) {
            uintptr_t at = (reinterpret_cast<uintptr_t>(cursor_) + align - 1) & ~(uintptr_t(align) - 1);
            uintptr_t end = reinterpret_cast<uintptr_t>(limit_);
            if (at <= end && size <= end - at) {
                cursor_ = reinterpret_cast<char *>(at + size);
                return reinterpret_cast<void *>(at);
            }
        }
        if (attempt == 0 && !NewChunk(size + align))
            return nullptr;
    }
    return nullptr;
}
