// Named pools of fixed-size records and the global pool list.
#include "foundation/PoolAllocator.h"

#include <cstdlib>
#include <new>

#include "foundation/TStream.h"

namespace {

// Slabs of one chunk of kChunkSize bytes of data kept for reuse, newest
// first. Plain data that static destruction never touches: pools owned by
// objects that die late at exit still find it.
void *gSpareChunks = nullptr;
int gSpareCount = 0;
// Pools alive; when the last one goes, the spare chunks are released.
int gLivePools = 0;

void ReleaseSpareChunks()
{
    while (gSpareChunks) {
        void *chunk = gSpareChunks;
        gSpareChunks = *static_cast<void **>(chunk);
        std::free(chunk);
    }
    gSpareCount = 0;
}

} // namespace

GrowableArray<PoolAllocator *> &PoolList()
{
    static GrowableArray<PoolAllocator *> *list = new GrowableArray<PoolAllocator *>;
    return *list;
}

PoolAllocator::PoolAllocator(const char *name, uint32_t objectSize)
    // Zero-size records would make a chunk's record count a division by
    // zero; each record takes at least one byte instead.
    : objectSize_(objectSize ? objectSize : 1), name_(name)
{
    listed_ = PoolList().Append(this);
    ++gLivePools;
}

PoolAllocator::~PoolAllocator()
{
    GrowableArray<PoolAllocator *> &list = PoolList();
    for (int i = listed_ ? list.Count() - 1 : -1; i >= 0; --i) {
        if (list.At(i) == this) {
            list.RemoveAt(i);
            break;
        }
    }
    FreeAll();
    if (--gLivePools == 0)
        ReleaseSpareChunks();
}

int PoolAllocator::SpareChunkCount() { return gSpareCount; }

PoolAllocator::Chunk *PoolAllocator::NewChunk()
{
    const uint32_t size = ChunkDataSize();
    Slab *slab = slabs_;
    if (slab && slab->carved < slab->chunks)
        return slab->At(slab->carved++, size);
    // A record larger than the usual chunk gets a chunk of its own size,
    // one to a slab.
    const uint32_t count = size == kChunkSize ? nextSlabChunks_ : 1;
    if (count == 1 && size == kChunkSize && gSpareChunks) {
        slab = static_cast<Slab *>(gSpareChunks);
        gSpareChunks = *static_cast<void **>(gSpareChunks);
        --gSpareCount;
    } else {
        slab = static_cast<Slab *>(std::malloc(sizeof(Slab) + size_t{count} * (sizeof(Chunk) + size)));
        if (!slab)
            return nullptr;
    }
    slab->chunks = count;
    slab->carved = 1;
    slab->next = slabs_;
    slabs_ = slab;
    if (size == kChunkSize && nextSlabChunks_ < kMaxSlabChunks)
        nextSlabChunks_ *= 2;
    return slab->At(0, size);
}

void PoolAllocator::DropSlab(Slab *slab) const
{
    // gLivePools counts this pool: another must live to take the slab.
    // A kept slab's first bytes link it into the spare list.
    if (slab->chunks == 1 && ChunkDataSize() == kChunkSize && gLivePools > 1 && gSpareCount < kMaxSpareChunks) {
        *reinterpret_cast<void **>(slab) = gSpareChunks;
        gSpareChunks = slab;
        ++gSpareCount;
        return;
    }
    std::free(slab);
}

void *PoolAllocator::AllocateInNewChunk()
{
    Chunk *c = NewChunk();
    if (!c)
        throw std::bad_alloc();
    c->used = 0;
    c->limit = objectSize_ * (ChunkDataSize() / objectSize_);
    c->next = chunks_;
    chunks_ = c;
    void *object = c->Data();
    c->used = objectSize_;
    ++handedOut_;
    return object;
}

void PoolAllocator::FreeAll()
{
    chunks_ = nullptr;
    while (slabs_) {
        Slab *slab = slabs_;
        slabs_ = slab->next;
        DropSlab(slab);
    }
    nextSlabChunks_ = 1;
}

void PoolAllocator::ForEachRecord(void (*visit)(void *record)) const
{
    for (const Chunk *c = chunks_; c; c = c->next)
        for (uint32_t at = 0; at + objectSize_ <= c->used; at += objectSize_)
            visit(const_cast<char *>(c->Data()) + at);
}

uint64_t PoolAllocator::TotalBytes() const
{
    uint64_t total = 0;
    for (const Chunk *c = chunks_; c; c = c->next)
        total += c->used;
    return total;
}

int PoolAllocator::ChunkCount() const
{
    int n = 0;
    for (const Chunk *c = chunks_; c; c = c->next)
        ++n;
    return n;
}

void PoolAllocator::PrintStats(TStream &out)
{
    for (const PoolAllocator *pool : PoolList())
        out.Printf("%s: objsize=%u  npages=%d  allocated=%llu\n", pool->Name(), pool->ObjectSize(),
                   pool->ChunkCount(), static_cast<unsigned long long>(pool->TotalBytes()));
}

void PoolAllocator::LeaveListTogether(PoolAllocator *const *pools, size_t count)
{
    // Every pool in the list is alive, so its own mark says whether it
    // stays: no look-up per entry.
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        if (pools[i] && pools[i]->listed_) {
            pools[i]->listed_ = false;
            any = true;
        }
    }
    if (!any)
        return;
    GrowableArray<PoolAllocator *> &list = PoolList();
    PoolAllocator **items = list.Items();
    int kept = 0;
    const int total = list.Count();
    for (int i = 0; i < total; ++i)
        if (items[i] && items[i]->listed_)
            items[kept++] = items[i];
    while (list.Count() > kept)
        list.RemoveAt(list.Count() - 1);
}

void operator delete(void *, PoolAllocator &) noexcept {}
