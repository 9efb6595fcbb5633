// NodeSet: membership stays right across the move from the in-place
// entries to the hash table, through growth, after erasures and in tables
// that earlier sets gave back.
#include <gtest/gtest.h>

#include <vector>

#include "ir/NodeSet.h"

namespace {

TEST(NodeSetTest, EachEntryIsNewOnceAcrossTheMoveToTheTableAndItsGrowth)
{
    std::vector<int> nodes(1000);
    for (size_t count : {1u, 16u, 17u, 1000u}) {
        NodeSet set;
        for (size_t i = 0; i < count; ++i) {
            EXPECT_TRUE(set.Insert(&nodes[i])) << count << " " << i;
            // An entry added before is found again, wherever it is kept.
            EXPECT_FALSE(set.Insert(&nodes[i / 2])) << count << " " << i;
        }
        for (size_t i = 0; i < nodes.size(); ++i)
            EXPECT_EQ(set.Contains(&nodes[i]), i < count) << count << " " << i;
    }
}

TEST(NodeSetTest, AnErasedEntryIsNewAgain)
{
    std::vector<int> nodes(40);
    for (size_t count : {8u, 40u}) {
        NodeSet set;
        for (size_t i = 0; i < count; ++i)
            set.Insert(&nodes[i]);
        for (size_t i = 0; i < count; i += 2)
            set.Erase(&nodes[i]);
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(set.Insert(&nodes[i]), i % 2 == 0) << count << " " << i;
        for (size_t i = 0; i < count; ++i)
            EXPECT_TRUE(set.Contains(&nodes[i]));
    }
}

TEST(NodeSetTest, ATableGivenBackHoldsNothingOfItsLastSet)
{
    // Each set fills a table, gives it back, and the next one takes it
    // again: none sees the entries (or the tombs) of the one before, also
    // once the tables' marks have run out and start again.
    std::vector<int> nodes(2 * 600);
    for (int round = 0; round < 140000; ++round) {
        const size_t count = round % 1000 == 0 ? 600 : 20;
        const size_t base = (round % 2) * 600;
        NodeSet set;
        for (size_t i = 0; i < count; ++i) {
            ASSERT_FALSE(set.Contains(&nodes[(600 - base) + i])) << round << " " << i;
            ASSERT_TRUE(set.Insert(&nodes[base + i])) << round << " " << i;
        }
        if (round % 7 == 0)
            set.Erase(&nodes[base]);
        ASSERT_EQ(set.Contains(&nodes[base]), round % 7 != 0) << round;
    }
}

} // namespace
