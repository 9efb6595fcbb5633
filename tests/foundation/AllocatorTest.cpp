// Tests of the zero-filling global allocator and the named pools.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "foundation/BlockCache.h"
#include "foundation/GlobalAllocator.h"
#include "foundation/PoolAllocator.h"
#include "foundation/String.h"

namespace {

struct Filled {
    unsigned char bytes[200];
};

bool AllZero(const void *p, size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

TEST(GlobalAllocator, NewObjectsStartZeroedAfterReuse)
{
    for (int round = 0; round < 20; ++round) {
        Filled *f = new Filled;
        ASSERT_TRUE(AllZero(f->bytes, sizeof f->bytes)) << "round " << round;
        std::memset(f->bytes, 0xAB, sizeof f->bytes);
        delete f;
    }
    // A String made with new has no buffer without any constructor work.
    String *s = new String;
    EXPECT_FALSE(s->HasBuffer());
    delete s;
}

// Small blocks are cleared by the allocator itself and large ones come
// cleared from the platform: both sides of the line start zeroed when a
// block freed dirty is handed out again.
TEST(GlobalAllocator, BlocksOfEverySizeStartZeroedAfterReuse)
{
    for (size_t size : {size_t(0), size_t(1), size_t(24), size_t(4095), size_t(4096), size_t(4097),
                        size_t(70000), size_t(300000)}) {
        for (int round = 0; round < 3; ++round) {
            void *block = ::operator new(size);
            ASSERT_TRUE(AllZero(block, size)) << "size " << size << " round " << round;
            std::memset(block, 0xCD, size);
            ::operator delete(block);
        }
    }
}

// Requests on both sides of the size-class steps and of the largest class,
// released with and without their size: a block handed out again, by the
// class cache or by the platform, starts zeroed over the whole request.
TEST(GlobalAllocator, ClassedBlocksStartZeroedWhicheverDeleteReleasedThem)
{
    const size_t sizes[] = {1, 7, 8, 9, 16, 17, 24, 25, 40, 41, 56, 100, 1016, 1024, 1032, 1033, 1100};
    for (bool sized : {true, false}) {
        for (size_t size : sizes) {
            for (int round = 0; round < 3; ++round) {
                void *block = ::operator new(size);
                ASSERT_TRUE(AllZero(block, size)) << "size " << size << " sized " << sized << " round " << round;
                std::memset(block, 0xEE, size);
                if (sized)
                    ::operator delete(block, size);
                else
                    ::operator delete(block);
            }
        }
    }
}

// Blocks handed out uncleared hold their whole request, go back through
// either delete like any other block, and leave the blocks made after them
// zeroed; the tracking mode clears and counts them as its own.
TEST(GlobalAllocator, UnclearedBlocksMixWithZeroedOnes)
{
    const size_t sizes[] = {0, 1, 24, 25, 1032, 1033, 4097, 70000};
    for (bool sized : {true, false}) {
        for (size_t size : sizes) {
            for (int round = 0; round < 3; ++round) {
                void *raw = AllocateUncleared(size);
                ASSERT_NE(raw, nullptr);
                std::memset(raw, 0xAB, size);
                if (sized)
                    ::operator delete(raw, size);
                else
                    ::operator delete(raw);
                void *block = ::operator new(size);
                ASSERT_TRUE(AllZero(block, size)) << "size " << size << " sized " << sized << " round " << round;
                ::operator delete(block, size);
            }
        }
    }
    std::vector<uint32_t, UnclearedAllocator<uint32_t>> table;
    for (uint32_t i = 0; i < 5000; ++i)
        table.push_back(i * 3);
    table.resize(6000);
    EXPECT_EQ(table[4999], 4999u * 3);
    EXPECT_EQ(table[5999], 0u);

    const size_t size = 4091;
    int64_t bytesBefore = TrackedAllocationBytes();
    gTrackAllocations = 1;
    void *dirty = AllocateUncleared(size);
    std::memset(dirty, 0x77, size);
    ::operator delete(dirty);
    void *tracked = AllocateUncleared(size);
    const bool cleared = AllZero(tracked, size);
    const int64_t bytesHeld = TrackedAllocationBytes() - bytesBefore;
    ::operator delete(tracked);
    gTrackAllocations = 0;
    EXPECT_TRUE(cleared);
    EXPECT_EQ(bytesHeld, static_cast<int64_t>(size));
    EXPECT_EQ(TrackedAllocationBytes(), bytesBefore);
}

// Blocks made on one thread and released on another, and a thread that
// ends holding released blocks: the others' later blocks still start
// zeroed and nothing is released twice (the leak checker and the address
// sanitizer see every block in their builds).
TEST(GlobalAllocator, BlocksCrossThreadsAndOutliveTheirThread)
{
    std::vector<Filled *> mine;
    for (int i = 0; i < 500; ++i) {
        mine.push_back(new Filled);
        std::memset(mine.back()->bytes, 0x11, sizeof mine.back()->bytes);
    }
    std::vector<Filled *> theirs;
    std::thread worker([&] {
        for (Filled *f : mine)
            delete f;
        for (int i = 0; i < 500; ++i) {
            theirs.push_back(new Filled);
            std::memset(theirs.back()->bytes, 0x22, sizeof theirs.back()->bytes);
        }
        for (int i = 0; i < 250; ++i) {
            delete theirs.back();
            theirs.pop_back();
        }
    });
    worker.join();
    for (Filled *f : theirs)
        delete f;
    for (int i = 0; i < 1000; ++i) {
        Filled *f = new Filled;
        ASSERT_TRUE(AllZero(f->bytes, sizeof f->bytes)) << i;
        delete f;
    }
}

TEST(BlockCache, ClassesServeTheirRequestsAndTakeBackTheirRoom)
{
    EXPECT_EQ(BlockCache::ClassBytes(1), 24u);
    EXPECT_EQ(BlockCache::ClassBytes(BlockCache::kClassCount), BlockCache::kClassedBytes);
    int previous = 1;
    for (size_t size = 0; size <= BlockCache::kClassedBytes; ++size) {
        const int cls = BlockCache::ClassOfRequest(size);
        ASSERT_GE(cls, 1) << size;
        ASSERT_LE(cls, BlockCache::kClassCount) << size;
        // The smallest class with room for the request, rising with it.
        ASSERT_GE(BlockCache::ClassBytes(cls), size) << size;
        ASSERT_TRUE(cls == 1 || BlockCache::ClassBytes(cls - 1) < size) << size;
        ASSERT_GE(cls, previous) << size;
        previous = cls;
    }
    // A room between two classes joins the lower one; a room outside
    // every class joins none.
    const struct {
        size_t room;
        int cls;
    } rooms[] = {{0, 0}, {23, 0}, {24, 1}, {39, 1}, {40, 2}, {41, 2}, {1031, 63}, {1032, 64}, {1033, 0}, {5000, 0}};
    for (const auto &r : rooms)
        EXPECT_EQ(BlockCache::ClassOfRoom(r.room), r.cls) << r.room;
    for (int cls = 1; cls <= BlockCache::kClassCount; ++cls)
        EXPECT_EQ(BlockCache::ClassOfRoom(BlockCache::ClassBytes(cls)), cls);
#if defined(__GLIBC__)
    // A block released without its size joins the class its room tells:
    // at least the class it was made for (the library may hand out a
    // larger free block whole), never one with more room than it has.
    for (int cls = 1; cls <= BlockCache::kClassCount; ++cls) {
        void *block = std::malloc(BlockCache::ClassBytes(cls));
        ASSERT_NE(block, nullptr);
        const size_t room = malloc_usable_size(block);
        const int joins = BlockCache::ClassOfRoom(room);
        EXPECT_TRUE(joins >= cls || room > BlockCache::kClassedBytes) << cls;
        EXPECT_TRUE(joins == 0 || BlockCache::ClassBytes(joins) <= room) << cls;
        std::free(block);
    }
#endif
}

TEST(BlockCache, ClearZeroesTheRequestAndStaysInsideTheClassRoom)
{
    unsigned char buffer[BlockCache::kClassedBytes + 64];
    for (size_t size = 1; size <= BlockCache::kClassedBytes; ++size) {
        alignas(16) static unsigned char block[sizeof buffer];
        std::memset(block, 0xAB, sizeof block);
        BlockCache::Clear(block, size);
        ASSERT_TRUE(AllZero(block, size)) << size;
        // Nothing past the request rounded up to 8 changes.
        const size_t end = (size + 7) & ~size_t{7};
        ASSERT_LE(end, BlockCache::ClassBytes(BlockCache::ClassOfRequest(size))) << size;
        std::memcpy(buffer, block, sizeof block);
        for (size_t i = end; i < sizeof block; ++i)
            ASSERT_EQ(buffer[i], 0xAB) << size << " at " << i;
    }
}

TEST(BlockCache, KeepsBlocksPerClassUpToItsLimitUntilClosed)
{
    // No room at first; then room for two blocks of class 2 (40 bytes
    // each), not three.
    BlockCache cache(0);
    EXPECT_EQ(cache.Take(2), nullptr);
    void *a = std::malloc(BlockCache::ClassBytes(2));
    void *b = std::malloc(BlockCache::ClassBytes(2));
    void *c = std::malloc(BlockCache::ClassBytes(2));
    void *d = std::malloc(BlockCache::ClassBytes(1));
    EXPECT_FALSE(cache.Keep(a, 2));
    cache.SetLimit(80);
    EXPECT_TRUE(cache.Keep(a, 2));
    EXPECT_TRUE(cache.Keep(b, 2));
    EXPECT_EQ(cache.Bytes(), 80u);
    EXPECT_FALSE(cache.Keep(c, 2));
    EXPECT_FALSE(cache.Keep(d, 1));
    // Last kept, first taken; another class has none.
    EXPECT_EQ(cache.Take(1), nullptr);
    EXPECT_EQ(cache.Take(2), b);
    EXPECT_EQ(cache.Bytes(), 40u);
    EXPECT_TRUE(cache.Keep(d, 1));
    EXPECT_EQ(cache.Bytes(), 64u);

    static std::vector<void *> released;
    released.clear();
    cache.Close([](void *block) {
        released.push_back(block);
        std::free(block);
    });
    EXPECT_TRUE(cache.IsClosed());
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_EQ(released.size(), 2u);
    EXPECT_EQ(cache.Take(2), nullptr);
    EXPECT_EQ(cache.Take(1), nullptr);
    // Closed: nothing is kept any more, whatever the limit asked.
    cache.SetLimit(1000);
    EXPECT_FALSE(cache.Keep(b, 2));
    std::free(b);
    std::free(c);
}

TEST(GlobalAllocator, NullDeleteIsIgnoredInBothModes)
{
    ::operator delete(nullptr);
    gTrackAllocations = 1;
    ::operator delete(nullptr);
    gTrackAllocations = 0;
    SUCCEED();
}

TEST(GlobalAllocator, TrackingRecyclesBlocksOfTheSameSizeCleared)
{
    // An odd size no other code asks for while tracking is on.
    const size_t size = 4093;
    int64_t bytesBefore = TrackedAllocationBytes();
    unsigned char copy[size];

    gTrackAllocations = 1;
    void *a = ::operator new(size);
    std::memset(a, 0x5A, size);
    uintptr_t first = reinterpret_cast<uintptr_t>(a);
    ::operator delete(a);
    int usedAfterDelete, freeAfterDelete;
    TrackedAllocationCounts(size, &usedAfterDelete, &freeAfterDelete);
    void *b = ::operator new(size);
    std::memcpy(copy, b, size);
    int64_t bytesWhileHeld = TrackedAllocationBytes();
    int usedHeld, freeHeld;
    TrackedAllocationCounts(size, &usedHeld, &freeHeld);
    ::operator delete(b);
    gTrackAllocations = 0;

    EXPECT_EQ(first, reinterpret_cast<uintptr_t>(b));
    EXPECT_TRUE(AllZero(copy, size));
    EXPECT_EQ(usedAfterDelete, 0);
    EXPECT_EQ(freeAfterDelete, 1);
    EXPECT_EQ(usedHeld, 1);
    EXPECT_EQ(freeHeld, 0);
    EXPECT_EQ(bytesWhileHeld - bytesBefore, static_cast<int64_t>(size));
    EXPECT_EQ(TrackedAllocationBytes(), bytesBefore);
}

TEST(GlobalAllocator, TrackingPanicsOnBlocksItDidNotHandOut)
{
    // Made before tracking: a platform block. Kept in a volatile so the
    // compiler does not take the panicking delete for a real one.
    void *volatile outside = ::operator new(24);
    testing::internal::CaptureStderr();
    gTrackAllocations = 1;
    ::operator delete(outside);
    gTrackAllocations = 0;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "panic: deleting non-allocated object!\n");
    // The block went back to the platform (the leak checker fails the run
    // when it was lost), so it is not released again here.
}

// Pool layouts: how many chunks and bytes a run of allocations uses.
struct PoolCase {
    uint32_t objectSize;
    int allocations;
    uint32_t wantObjectSize;
    int wantChunks;
    uint64_t wantBytes;
};

TEST(PoolAllocator, ChunkCountsTable)
{
    const PoolCase cases[] = {
        {48, 42, 48, 1, 2016},      // 2048 / 48 = 42 per chunk
        {48, 43, 48, 2, 2064},      // the 43rd opens a second chunk
        {56, 36, 56, 1, 2016},      // 36 per chunk, 32 bytes left empty
        {56, 37, 56, 2, 2072},
        {2048, 1, 2048, 1, 2048},   // one per chunk
        {2048, 3, 2048, 3, 6144},
        {1024, 2, 1024, 1, 2048},   // exactly two per chunk
        {1024, 3, 1024, 2, 3072},
        {4, 512, 4, 1, 2048},       // bit-set pool of up to 32 bits
        {4, 513, 4, 2, 2052},
        {0, 2048, 1, 1, 2048},      // size 0 is taken as 1
        {0, 2049, 1, 2, 2049},
        {5000, 1, 5000, 1, 5000},   // larger than a chunk: a chunk of its own
        {5000, 3, 5000, 3, 15000},
        {3000, 2, 3000, 2, 6000},
        {7, 0, 7, 0, 0},
    };
    for (const PoolCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.objectSize << " x " << c.allocations);
        PoolAllocator pool("test.table", c.objectSize);
        for (int i = 0; i < c.allocations; ++i) {
            void *p = pool.Allocate();
            // Write the whole record: the sanitizer catches any overflow.
            std::memset(p, 0xCD, pool.ObjectSize());
        }
        EXPECT_EQ(pool.ObjectSize(), c.wantObjectSize);
        EXPECT_EQ(pool.ChunkCount(), c.wantChunks);
        EXPECT_EQ(pool.TotalBytes(), c.wantBytes);
        EXPECT_EQ(pool.ObjectsHandedOut(), c.allocations);
    }
}

TEST(PoolAllocator, RecordsAreCarvedInOrder)
{
    PoolAllocator pool("test.order", 48);
    char *first = static_cast<char *>(pool.Allocate());
    char *second = static_cast<char *>(pool.Allocate());
    EXPECT_EQ(second - first, 48);
}

TEST(PoolAllocator, FreeAllStartsAFreshChunkAndKeepsTheCount)
{
    PoolAllocator pool("test.freeall", 100);
    for (int i = 0; i < 30; ++i)
        pool.Allocate();
    EXPECT_EQ(pool.ChunkCount(), 2);
    pool.FreeAll();
    EXPECT_EQ(pool.ChunkCount(), 0);
    EXPECT_EQ(pool.TotalBytes(), 0u);
    pool.Allocate();
    EXPECT_EQ(pool.ChunkCount(), 1);
    EXPECT_EQ(pool.TotalBytes(), 100u);
    EXPECT_EQ(pool.ObjectsHandedOut(), 31);
}

TEST(PoolAllocator, ChunksLetGoAreKeptForTheNextPool)
{
    PoolAllocator other("test.other", 16);
    const int before = PoolAllocator::SpareChunkCount();
    if (before + 3 > PoolAllocator::kMaxSpareChunks)
        GTEST_SKIP() << "spare list full";
    {
        // Three chunks: the first alone, the next two from one slab of two.
        PoolAllocator first("test.first", 48);
        for (int i = 0; i < 85; ++i)
            std::memset(first.Allocate(), 0xAB, 48);
        PoolAllocator big("test.big", 5000); // chunks of another size are released
        big.Allocate();
        first.FreeAll();
        // Only the slab of a single chunk is kept.
        EXPECT_EQ(PoolAllocator::SpareChunkCount(), before + 1);
    }
    // A kept chunk serves a pool of another record size; the layout is
    // that of a fresh chunk.
    for (int i = 0; i < 3; ++i)
        std::memset(other.Allocate(), 0xCD, 16);
    EXPECT_EQ(PoolAllocator::SpareChunkCount(), before);
    EXPECT_EQ(other.ChunkCount(), 1);
    EXPECT_EQ(other.TotalBytes(), 48u);
}

TEST(PoolAllocator, AGrowingPoolTakesItsChunksInRuns)
{
    // The first chunk comes alone, the next ones from slabs of 2, 4, 8,
    // ... chunks: neighbouring chunks of one slab lie a chunk apart. After
    // FreeAll the pool starts again from a slab of one.
    PoolAllocator pool("test.runs", 64); // 32 records per chunk
    const std::ptrdiff_t stride = 2048 + 16; // data and chunk header
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<char *> firsts;
        for (int i = 0; i < 32 * 7; ++i) {
            char *record = static_cast<char *>(pool.Allocate());
            std::memset(record, 0xCD, 64);
            if (i % 32 == 0)
                firsts.push_back(record);
        }
        EXPECT_EQ(pool.ChunkCount(), 7);
        EXPECT_EQ(pool.TotalBytes(), 7u * 32u * 64u);
        EXPECT_NE(firsts[1] - firsts[0], stride);
        EXPECT_EQ(firsts[2] - firsts[1], stride);
        EXPECT_NE(firsts[3] - firsts[2], stride);
        for (int i = 4; i < 7; ++i)
            EXPECT_EQ(firsts[i] - firsts[i - 1], stride);
        pool.FreeAll();
    }
}

struct Record {
    int a;
    double b;
    Record(int x, double y) : a(x), b(y) {}
};

TEST(PoolAllocator, PlacementNewBuildsRecordsInThePool)
{
    PoolAllocator pool("test.records", sizeof(Record));
    Record *r = new (pool) Record(7, 2.5);
    Record *s = new (pool) Record(8, 3.5);
    EXPECT_EQ(r->a, 7);
    EXPECT_EQ(s->b, 3.5);
    EXPECT_EQ(reinterpret_cast<char *>(s) - reinterpret_cast<char *>(r),
              static_cast<long>(sizeof(Record)));
    EXPECT_EQ(pool.ObjectsHandedOut(), 2);
}

int IndexInPoolList(const PoolAllocator *pool) { return PoolList().IndexOf(const_cast<PoolAllocator *>(pool)); }

TEST(PoolAllocator, RegistrationFollowsLifetime)
{
    int before = PoolList().Count();
    PoolAllocator *first = new PoolAllocator("test.first", 8);
    PoolAllocator *second = new PoolAllocator("test.second", 8);
    PoolAllocator *third = new PoolAllocator("test.third", 8);
    EXPECT_EQ(PoolList().Count(), before + 3);
    EXPECT_EQ(IndexInPoolList(first), before);
    EXPECT_EQ(IndexInPoolList(second), before + 1);
    EXPECT_EQ(IndexInPoolList(third), before + 2);

    delete second;
    EXPECT_EQ(PoolList().Count(), before + 2);
    EXPECT_EQ(PoolList().At(before), first);
    EXPECT_EQ(PoolList().At(before + 1), third);

    delete third;
    delete first;
    EXPECT_EQ(PoolList().Count(), before);
}

TEST(PoolAllocator, LeavingTogetherKeepsTheOthersInOrder)
{
    const int before = PoolList().Count();
    PoolAllocator *pools[5];
    for (PoolAllocator *&pool : pools)
        pool = new PoolAllocator("test.pool", 8);
    PoolAllocator *leaving[] = {pools[3], pools[0], nullptr, pools[3]};
    PoolAllocator::LeaveListTogether(leaving, 4);
    ASSERT_EQ(PoolList().Count(), before + 3);
    EXPECT_EQ(IndexInPoolList(pools[1]), before);
    EXPECT_EQ(IndexInPoolList(pools[2]), before + 1);
    EXPECT_EQ(IndexInPoolList(pools[4]), before + 2);
    // Their destructors find nothing left to remove; the others still
    // leave one by one.
    delete pools[0];
    delete pools[3];
    EXPECT_EQ(PoolList().Count(), before + 3);
    delete pools[2];
    EXPECT_EQ(PoolList().Count(), before + 2);
    EXPECT_EQ(IndexInPoolList(pools[4]), before + 1);
    delete pools[1];
    delete pools[4];
    EXPECT_EQ(PoolList().Count(), before);
}

// Owns pools until static destruction, like the workspace owns its files'
// procedures: it is constructed before the engine's own statics, so it is
// destroyed after them, and its pools must still find the list to leave.
struct LatePoolOwner {
    std::vector<PoolAllocator *> pools;
    ~LatePoolOwner()
    {
        // A list destroyed before its pools has lost them (or worse).
        if (static_cast<size_t>(PoolList().Count()) < pools.size())
            std::abort();
        PoolAllocator::LeaveListTogether(pools.data(), pools.size());
        for (PoolAllocator *pool : pools)
            delete pool;
    }
} gLatePoolOwner;

TEST(PoolAllocator, PoolsOwnedByStaticsLeaveTheListAtExit)
{
    // Enough pools that the list's storage is a block of its own, freed
    // if the list were destroyed with the other statics.
    for (int i = 0; i < 300; ++i)
        gLatePoolOwner.pools.push_back(new PoolAllocator("test.late", 8));
    EXPECT_GE(PoolList().Count(), 300);
}

TEST(PoolAllocator, PrintStatsListsEveryPoolInOrder)
{
    PoolAllocator nodes("proc.nodes", 48);
    PoolAllocator bits("proc.bitset", 4);
    for (int i = 0; i < 43; ++i)
        nodes.Allocate();
    bits.Allocate();
    String out;
    PoolAllocator::PrintStats(out);
    std::string text = out.Text();
    size_t a = text.find("proc.nodes: objsize=48  npages=2  allocated=2064\n");
    size_t b = text.find("proc.bitset: objsize=4  npages=1  allocated=4\n");
    ASSERT_NE(a, std::string::npos) << text;
    ASSERT_NE(b, std::string::npos) << text;
    EXPECT_LT(a, b);
}

} // namespace
