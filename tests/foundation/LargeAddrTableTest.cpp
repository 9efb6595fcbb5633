// Radix-tree address table: inserts reach the leaves, lookups answer none,
// 64-bit addresses are refused.
#include "foundation/LargeAddrTable.h"

#include <gtest/gtest.h>

#include "foundation/ReportError.h"

TEST(LargeAddrTable, InsertReachesLeafAndLookupsAnswerNone)
{
    LargeAddrTable t;
    int x = 0;
    EXPECT_EQ(t.FindEntry(0x401000), nullptr); // no path yet
    t.Insert(0x401000, &x);
    t.Insert(0x401020, &x); // same leaf: bits 0-4, 9-13, 18-22, 27-31 agree
    t.Insert(0xFFFFFFFF, &x);
    AddrTableSet *page = t.FindEntry(0x401000);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->First()->address.Value(), 0x401000u);
    EXPECT_EQ(page->count, 2);
    EXPECT_NE(t.FindEntry(0xFFFFFFFF), nullptr);
    EXPECT_EQ(t.FindEntry(0x401001), nullptr); // bits 0-4 select a missing leaf
    EXPECT_EQ(t.FindEntry(0x401040), nullptr); // same leaf, above its entries

    EXPECT_EQ(t.GetCount(), 0);
    EXPECT_EQ(t.GetSize(), 0);
    EXPECT_EQ(t.Find(0x401000), nullptr);
    EXPECT_EQ(t.First(), nullptr);
    EXPECT_EQ(t.FindPrevious(0x401020), nullptr);
    EXPECT_TRUE(t.FirstAddress().IsZero());

    t.Clear();
    EXPECT_EQ(t.FindEntry(0x401000), nullptr);
}

TEST(LargeAddrTable, SixtyFourBitAddressIsReported)
{
    LargeAddrTable t;
    ResetReportedErrors();
    EXPECT_EQ(t.FindEntry(0x100000000ull), nullptr);
    EXPECT_EQ(ReportedErrorCount(), 1);
    EXPECT_STREQ(LastReportedError(), "LargeAddrTable: not implemented for 64-bit addresses.");
}
