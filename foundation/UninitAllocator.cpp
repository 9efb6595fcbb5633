// Blocks for buffers read from files.
#include "foundation/UninitAllocator.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Builds with the address sanitizer take every block from the heap, so
// that the sanitizer sees them.
#if defined(__SANITIZE_ADDRESS__)
#define ZAV_BUFFER_MAPS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAV_BUFFER_MAPS 0
#endif
#endif
#if !defined(ZAV_BUFFER_MAPS)
#if defined(__linux__) && defined(MAP_POPULATE)
#define ZAV_BUFFER_MAPS 1
#else
#define ZAV_BUFFER_MAPS 0
#endif
#endif

namespace {

// Blocks of at least this size are mapped.
constexpr size_t kMappedBytes = 256 * 1024;

} // namespace

void *AllocateFileBuffer(size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
#if ZAV_BUFFER_MAPS
    if (bytes >= kMappedBytes) {
        void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (block != MAP_FAILED)
            return block;
        return nullptr;
    }
#endif
    return std::malloc(bytes);
}

void FreeFileBuffer(void *block, size_t bytes)
{
    if (!block)
        return;
    if (bytes == 0)
        bytes = 1;
#if ZAV_BUFFER_MAPS
    if (bytes >= kMappedBytes) {
        munmap(block, bytes);
        return;
    }
#endif
    std::free(block);
}
