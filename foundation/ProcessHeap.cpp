// The console program's heap set-up.
#include "foundation/ProcessHeap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZAV_HEAP_IS_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAV_HEAP_IS_SANITIZERS 1
#endif
#endif

#if defined(__GLIBC__) && !defined(ZAV_HEAP_IS_SANITIZERS)
#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>

namespace {

constexpr size_t kMB = size_t{1} << 20;
// The heap's top kept when memory is freed.
constexpr size_t kKeptTop = 64 * kMB;
// The first part of the heap that asks for huge pages, taken as blocks
// just below the largest size the library still takes from the heap. It
// spans 1 GB: the whole-file analysis of a large library grows the heap
// to some 600 MB, and what lies past the part is faulted in 4 KB pages
// (tens of thousands of faults, and as many misses of the address
// translations on every walk). The part is address space only until the
// heap grows into it.
constexpr size_t kHugeBlock = 32 * kMB;
constexpr int kHugeBlocks = 32;
constexpr uintptr_t kHugePage = 2 * kMB;

// Whether the system gives huge pages to memory that asks for them and
// only to that ("[madvise]"); with "[always]" every part of the heap has
// them already, with "[never]" none.
bool HugePagesOnRequest()
{
    FILE *setting = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (!setting)
        return false;
    char text[128] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, setting);
    std::fclose(setting);
    text[got] = '\0';
    return std::strstr(text, "[madvise]") != nullptr;
}

// Takes the blocks from the heap, asks for huge pages over the range they
// cover (whole pages only) and frees them again: the heap's top then
// spans that range, and what the program allocates next is carved from
// it.
void AskHugePagesForHeap()
{
    void *blocks[kHugeBlocks] = {};
    int taken = 0;
    // A block is the size less room for the library's header, so that it
    // stays below the heap's limit.
    const size_t size = kHugeBlock - 64 * 1024;
    for (; taken < kHugeBlocks; ++taken) {
        blocks[taken] = std::malloc(size);
        if (!blocks[taken])
            break;
    }
    // Only blocks that follow each other in the heap make one range.
    bool adjacent = taken > 0;
    for (int i = 1; i < taken && adjacent; ++i) {
        const uintptr_t before = reinterpret_cast<uintptr_t>(blocks[i - 1]);
        const uintptr_t here = reinterpret_cast<uintptr_t>(blocks[i]);
        adjacent = here > before && here - before - size < 4096;
    }
    if (adjacent) {
        const uintptr_t low = (reinterpret_cast<uintptr_t>(blocks[0]) + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t high = (reinterpret_cast<uintptr_t>(blocks[taken - 1]) + size) & ~(kHugePage - 1);
        if (high > low)
            madvise(reinterpret_cast<void *>(low), high - low, MADV_HUGEPAGE);
    }
    while (taken-- > 0)
        std::free(blocks[taken]);
}

} // namespace

void TuneProcessHeap()
{
    const bool huge = HugePagesOnRequest();
    // With the huge-page part the kept top covers it too: trimming it
    // would give the range back and with it the request.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(huge ? kKeptTop + kHugeBlock * kHugeBlocks : kKeptTop));
    mallopt(M_TOP_PAD, static_cast<int>(16 * kMB));
    if (!huge)
        return;
    // Allocations below the block size come from the heap (and so from
    // the huge-page part) rather than from mappings of their own.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHugeBlock));
    AskHugePagesForHeap();
}

#else

void TuneProcessHeap() {}

#endif
