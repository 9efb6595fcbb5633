// PoolAllocator: a named pool of fixed-size records carved from chunks and
// released only as a whole; every live pool is listed in the pool list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/GrowableArray.h"

class TStream;

// A named pool of records of one size. Records come from 2048-byte chunks
// (a chunk of the object size when that is larger), are not cleared, and
// are never released one by one: FreeAll or the destructor drops them all.
// Make objects with `new (pool) T(...)`; sizeof(T) must not exceed the
// pool's object size.
//
// Chunks are taken from the heap in runs (slabs) that double in length as
// the pool grows, up to kMaxSlabChunks: a large procedure's records then
// lie one after another in memory instead of in 2 KB pieces scattered
// among everything else, which is what its many walks over them pay for.
// A slab of one chunk is what a small pool takes, and what the spare list
// keeps.
class PoolAllocator {
public:
    // Bytes of a chunk's data area (larger for objects that do not fit).
    static constexpr uint32_t kChunkSize = 2048;

    // An empty pool named `name` (a constant text, not copied) of records
    // of `objectSize` bytes (0 is taken as 1); joins the pool list.
    PoolAllocator(const char *name, uint32_t objectSize);
    // Leaves the pool list, then releases every chunk.
    virtual ~PoolAllocator();
    PoolAllocator(const PoolAllocator &) = delete;
    PoolAllocator &operator=(const PoolAllocator &) = delete;

    // The next record: ObjectSize() bytes, not cleared. The usual case,
    // room left in the newest chunk, is inlined into the callers (every
    // node and place of an analysis comes from here).
    void *Allocate()
    {
        Chunk *c = chunks_;
        if (!c || static_cast<uint64_t>(c->used) + objectSize_ > c->limit)
            return AllocateInNewChunk();
        void *object = c->Data() + c->used;
        c->used += objectSize_;
        ++handedOut_;
        return object;
    }
    // Releases every chunk and with them every record of the pool. The
    // count of records handed out is kept.
    void FreeAll();

    // Calls `visit` with every record handed out since the last FreeAll,
    // so that the owner of a pool whose records own memory can release it
    // before the records are dropped.
    void ForEachRecord(void (*visit)(void *record)) const;

    // The sum of the bytes handed out from every chunk.
    uint64_t TotalBytes() const;
    int ChunkCount() const;
    uint32_t ObjectSize() const { return objectSize_; }
    // Records handed out over the pool's life (FreeAll does not lower it).
    int ObjectsHandedOut() const { return handedOut_; }
    const char *Name() const { return name_; }

    // Appends "%s: objsize=%d  npages=%d  allocated=%d\n" for every pool
    // in the pool list, in registration order.
    static void PrintStats(TStream &out);

    // Takes the given pools out of the pool list in one pass over it (the
    // others keep their order), so that an owner about to destroy many
    // pools at once does not search the list once per pool; the pools'
    // destructors then have nothing left to remove.
    static void LeaveListTogether(PoolAllocator *const *pools, size_t count);

    // Chunks of the usual size kept for reuse after their pool let them go
    // (the analysis makes and drops the pools of one procedure after
    // another: taking a kept chunk saves a trip through the heap).
    static int SpareChunkCount();
    // The most chunks kept for reuse (16 MiB of records).
    static constexpr int kMaxSpareChunks = 8192;
    // The most chunks of the usual size one slab holds (64 KiB of records).
    static constexpr uint32_t kMaxSlabChunks = 32;

private:
    // One block of records: this header, then the data (not cleared), in
    // one allocation.
    struct Chunk {
        Chunk *next;
        uint32_t used;  // bytes handed out from data
        uint32_t limit; // object size times the records that fit in data
        char *Data() { return reinterpret_cast<char *>(this + 1); }
        const char *Data() const { return reinterpret_cast<const char *>(this + 1); }
    };
    static_assert(sizeof(Chunk) % alignof(std::max_align_t) == 0, "records after the header stay aligned");
    // One heap block: this header, then `chunks` chunks one after another,
    // the first `carved` of them in use.
    struct Slab {
        Slab *next;
        uint32_t chunks;
        uint32_t carved;
        Chunk *At(uint32_t index, uint32_t dataSize)
        {
            char *first = reinterpret_cast<char *>(this + 1);
            return reinterpret_cast<Chunk *>(first + size_t{index} * (sizeof(Chunk) + dataSize));
        }
    };
    static_assert(sizeof(Slab) % alignof(std::max_align_t) == 0, "chunks after the header stay aligned");

    // The next chunk, from the newest slab while it has one left, else
    // from a new slab; null when there is no memory.
    Chunk *NewChunk();
    // Allocate once the newest chunk is full (or there is none): the
    // record from a new chunk.
    void *AllocateInNewChunk();
    // Gives a slab of this pool back: one of a single chunk of the usual
    // size is kept for reuse while other pools live and the spare list has
    // room; any other is released.
    void DropSlab(Slab *slab) const;
    // Bytes of data of this pool's chunks.
    uint32_t ChunkDataSize() const { return objectSize_ > kChunkSize ? objectSize_ : kChunkSize; }

    Chunk *chunks_ = nullptr; // newest first
    Slab *slabs_ = nullptr;   // newest first
    uint32_t nextSlabChunks_ = 1;
    uint32_t objectSize_;
    int handedOut_ = 0;
    const char *name_;
    bool listed_ = false; // in the pool list
};

// Every live pool, in order of construction. The list is never destroyed:
// pools owned by objects that static destruction reaches late (the
// workspace's files and their procedures) still leave it at exit.
GrowableArray<PoolAllocator *> &PoolList();

// Placement allocation of one record from `pool` (the size argument is
// ignored: the pool's object size applies).
inline void *operator new(size_t, PoolAllocator &pool) { return pool.Allocate(); }
// Matching release for a throwing constructor: does nothing, records die
// with their pool.
void operator delete(void *object, PoolAllocator &pool) noexcept;
