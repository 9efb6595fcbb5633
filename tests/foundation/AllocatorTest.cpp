// Tests of the zero-filling global allocator and the named pools.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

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
