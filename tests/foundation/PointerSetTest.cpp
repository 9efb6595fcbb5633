// Tests of the pointer set: membership across growth, duplicates and null.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/PointerSet.h"

namespace {

TEST(PointerSet, MembershipAcrossGrowth)
{
    std::vector<int> objects(5000);
    PointerSet set;
    EXPECT_FALSE(set.Contains(&objects[0]));
    for (int &o : objects)
        EXPECT_TRUE(set.Insert(&o));
    for (int i = 0; i < 5000; i += 2)
        EXPECT_FALSE(set.Insert(&objects[i])); // already there
    EXPECT_EQ(set.Count(), 5000u);
    for (int &o : objects)
        EXPECT_TRUE(set.Contains(&o));
    int other = 0;
    EXPECT_FALSE(set.Contains(&other));
    EXPECT_FALSE(set.Insert(nullptr));
    EXPECT_FALSE(set.Contains(nullptr));
}

} // namespace
