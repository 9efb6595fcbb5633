// The owner of a translation's pools releases what its records own: run
// under the leak checker, a named place left behind fails the test.
#include <gtest/gtest.h>

#include <string>

#include "ircore/Location.h"
#include "processors/TranslationPools.h"

namespace {

// Named places over several chunks of the location pool.
int MakeNamedPlaces(TranslationPools &pools, int count)
{
    for (int i = 0; i < count; ++i) {
        Location *loc = new (pools.locs) Location();
        loc->kind = kLocName;
        loc->name.Assign(("a named place long enough to live on the heap " + std::to_string(i)).c_str());
    }
    return pools.locs.ChunkCount();
}

TEST(TranslationPools, ResetAndDestructionReleaseEveryLocation)
{
    TranslationPools pools("test.pools.nodes", "test.pools.locs");
    EXPECT_GT(MakeNamedPlaces(pools, 200), 1);
    pools.Reset();
    EXPECT_EQ(pools.locs.ChunkCount(), 0);
    EXPECT_EQ(pools.nodes.ChunkCount(), 0);
    pools.locs.ForEachRecord([](void *) { FAIL() << "record after reset"; });

    // The pools serve again; what they hold now goes with them.
    MakeNamedPlaces(pools, 50);
}

TEST(TranslationPools, ForEachRecordVisitsEachRecordOnce)
{
    PoolAllocator pool("test.pools.ints", sizeof(int));
    static int sum;
    sum = 0;
    for (int i = 1; i <= 1000; ++i)
        new (pool) int(i);
    pool.ForEachRecord([](void *record) { sum += *static_cast<int *>(record); });
    EXPECT_EQ(sum, 1000 * 1001 / 2);
}

}  // namespace
