// Flat hash index: first entry kept by Add, replaced by Set, lookups of
// missing keys, growth over many keys against a plain map, and emptying
// with and without giving the room back.
#include "foundation/FlatIndex.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

namespace {

struct PairKey {
    uint64_t value;
    uint32_t tag;
    bool operator==(const PairKey &other) const { return value == other.value && tag == other.tag; }
};

struct PairHash {
    // Deliberately weak: keys differing only in the tag collide often.
    size_t operator()(const PairKey &key) const { return static_cast<size_t>(key.value); }
};

} // namespace

TEST(FlatIndex, AddKeepsSetReplacesAndMissingIsNone)
{
    FlatIndex<int, std::hash<int>> index;
    EXPECT_EQ(index.Find(0), -1);
    index.Add(7, 1);
    index.Add(7, 2);
    EXPECT_EQ(index.Find(7), 1);
    index.Set(7, 3);
    EXPECT_EQ(index.Find(7), 3);
    index.Set(-5, 4);
    EXPECT_EQ(index.Find(-5), 4);
    EXPECT_EQ(index.Find(5), -1);
    EXPECT_EQ(index.Count(), 2u);
}

TEST(FlatIndex, AgreesWithMapOverGrowthClearAndRelease)
{
    std::mt19937_64 rng(74);
    FlatIndex<PairKey, PairHash> index;
    for (int round = 0; round < 3; ++round) {
        std::map<std::pair<uint64_t, uint32_t>, int> model;
        for (int i = 0; i < 20000; ++i) {
            // Few distinct values, so that the weak hash collides and
            // probing crosses the table's end.
            const PairKey key{rng() % 3000 * 0x100000000ull, static_cast<uint32_t>(rng() % 4)};
            const int position = i;
            if (rng() % 2) {
                index.Set(key, position);
                model[{key.value, key.tag}] = position;
            } else {
                index.Add(key, position);
                model.emplace(std::make_pair(key.value, key.tag), position);
            }
        }
        ASSERT_EQ(index.Count(), model.size());
        for (const auto &entry : model)
            ASSERT_EQ(index.Find(PairKey{entry.first.first, entry.first.second}), entry.second);
        EXPECT_EQ(index.Find(PairKey{1, 0}), -1);
        const size_t room = index.RoomBytes();
        if (round == 0) {
            index.Clear();
            EXPECT_EQ(index.RoomBytes(), room);
        } else {
            index.Release();
            EXPECT_EQ(index.RoomBytes(), 0u);
        }
        EXPECT_EQ(index.Count(), 0u);
        EXPECT_EQ(index.Find(PairKey{model.begin()->first.first, model.begin()->first.second}), -1);
    }
}

TEST(FlatIndex, ReserveTakesRoomOnceAndKeepsEntries)
{
    FlatIndex<int, std::hash<int>> index;
    index.Add(3, 30);
    index.Reserve(1000);
    const size_t room = index.RoomBytes();
    EXPECT_EQ(index.Find(3), 30);
    for (int i = 0; i < 1000; ++i)
        index.Add(i, i);
    // Filling up to the reserved count moves nothing.
    EXPECT_EQ(index.RoomBytes(), room);
    EXPECT_EQ(index.Find(3), 30);
    EXPECT_EQ(index.Find(999), 999);
    EXPECT_EQ(index.Find(1000), -1);
    // A smaller reservation keeps the room it has.
    index.Reserve(10);
    EXPECT_EQ(index.RoomBytes(), room);
}
