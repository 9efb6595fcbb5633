// PoolAllocator: a named pool of fixed-size records carved from chunks and
// released only as a whole; every live pool is listed in gPoolList.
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
class PoolAllocator {
public:
    // Bytes of a chunk's data area (larger for objects that do not fit).
    static constexpr uint32_t kChunkSize = 2048;

    // An empty pool named `name` (a constant text, not copied) of records
    // of `objectSize` bytes (0 is taken as 1); joins gPoolList.
    PoolAllocator(const char *name, uint32_t objectSize);
    // Leaves gPoolList, then releases every chunk.
    virtual ~PoolAllocator();
    PoolAllocator(const PoolAllocator &) = delete;
    PoolAllocator &operator=(const PoolAllocator &) = delete;

    // The next record: ObjectSize() bytes, not cleared.
    void *Allocate();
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
    // in gPoolList, in registration order.
    static void PrintStats(TStream &out);

    // Takes the given pools out of gPoolList in one pass over it (the
    // others keep their order), so that an owner about to destroy many
    // pools at once does not search the list once per pool; the pools'
    // destructors then have nothing left to remove.
    static void LeaveListTogether(PoolAllocator *const *pools, size_t count);

private:
    // One block of records; data is not cleared.
    struct Chunk {
        Chunk *next;
        char *data;
        uint32_t used;  // bytes handed out from data
        uint32_t limit; // object size times the records that fit in data
    };

    Chunk *chunks_ = nullptr; // newest first
    uint32_t objectSize_;
    int handedOut_ = 0;
    const char *name_;
    bool listed_ = false; // in gPoolList
};

// Every live pool, in order of construction.
extern GrowableArray<PoolAllocator *> &gPoolList;

// Placement allocation of one record from `pool` (the size argument is
// ignored: the pool's object size applies).
void *operator new(size_t size, PoolAllocator &pool);
// Matching release for a throwing constructor: does nothing, records die
// with their pool.
void operator delete(void *object, PoolAllocator &pool) noexcept;
