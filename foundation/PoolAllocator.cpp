// Named pools of fixed-size records and the global pool list.
#include "foundation/PoolAllocator.h"

#include "foundation/TStream.h"

namespace {

// The list outlives every pool: pools are also destroyed by the
// destructors of other static objects at exit (the workspace's project and
// its procedures), after the list's own destructor would have run, so the
// list is never destroyed. A union member is constant-initialized and not
// destroyed with the union; what it holds at exit stays reachable.
union PoolListStorage {
    constexpr PoolListStorage() : list() {}
    ~PoolListStorage() {}
    GrowableArray<PoolAllocator *> list;
};

PoolListStorage poolListStorage;

} // namespace

GrowableArray<PoolAllocator *> &gPoolList = poolListStorage.list;

PoolAllocator::PoolAllocator(const char *name, uint32_t objectSize)
    // Zero-size records would make a chunk's record count a division by
    // zero; each record takes at least one byte instead.
    : objectSize_(objectSize ? objectSize : 1), name_(name)
{
    listed_ = gPoolList.Append(this);
}

PoolAllocator::~PoolAllocator()
{
    for (int i = listed_ ? gPoolList.Count() - 1 : -1; i >= 0; --i) {
        if (gPoolList.At(i) == this) {
            gPoolList.RemoveAt(i);
            break;
        }
    }
    FreeAll();
}

void *PoolAllocator::Allocate()
{
    Chunk *c = chunks_;
    if (!c || static_cast<uint64_t>(c->used) + objectSize_ > c->limit) {
        // A record larger than the usual chunk gets a chunk of its own size.
        uint32_t size = objectSize_ > kChunkSize ? objectSize_ : kChunkSize;
        c = new Chunk;
        c->data = new char[size];
        c->used = 0;
        c->limit = objectSize_ * (size / objectSize_);
        c->next = chunks_;
        chunks_ = c;
    }
    void *object = c->data + c->used;
    c->used += objectSize_;
    ++handedOut_;
    return object;
}

void PoolAllocator::FreeAll()
{
    while (chunks_) {
        Chunk *c = chunks_;
        chunks_ = c->next;
        delete[] c->data;
        delete c;
    }
}

void PoolAllocator::ForEachRecord(void (*visit)(void *record)) const
{
    for (const Chunk *c = chunks_; c; c = c->next)
        for (uint32_t at = 0; at + objectSize_ <= c->used; at += objectSize_)
            visit(c->data + at);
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
    for (const PoolAllocator *pool : gPoolList)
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
    PoolAllocator **items = gPoolList.Items();
    int kept = 0;
    const int total = gPoolList.Count();
    for (int i = 0; i < total; ++i)
        if (items[i] && items[i]->listed_)
            items[kept++] = items[i];
    while (gPoolList.Count() > kept)
        gPoolList.RemoveAt(gPoolList.Count() - 1);
}

void *operator new(size_t, PoolAllocator &pool) { return pool.Allocate(); }

void operator delete(void *, PoolAllocator &) noexcept {}
