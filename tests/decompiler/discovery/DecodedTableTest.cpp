// The walker's table of kept decodings: entries by address within pages of
// 256 addresses, a page bound to the section of its first entry, a page's
// limit of 255 entries.
#include <gtest/gtest.h>

#include "binfile/Section.h"
#include "decompiler/discovery/DecodedTable.h"

namespace {

TEST(DecodedTable, KeepsEntriesByAddressWithinTheirSection)
{
    Section text(nullptr, 0, 0x1000), other(nullptr, 0x1000, 0x1000);
    DecodedTable table;
    ASSERT_NE(table.Add(&text, Address(0x10FF)), nullptr);
    DecodedTable::Entry *e = table.Add(&text, Address(0x1100)); // the next page
    ASSERT_NE(e, nullptr);
    e->length = 5;
    e->target = Address(0x2000);
    e->flags = 2;
    const DecodedTable::Entry *found = table.Find(&text, Address(0x1100));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->length, 5);
    EXPECT_EQ(found->target, Address(0x2000));
    EXPECT_EQ(table.Find(&text, Address(0x1101)), nullptr);
    EXPECT_EQ(table.Add(&text, Address(0x1100)), nullptr) << "kept once";
    // Another section's bytes at the same addresses are not these.
    EXPECT_EQ(table.Find(&other, Address(0x1100)), nullptr);
    EXPECT_EQ(table.Add(&other, Address(0x1101)), nullptr);
    EXPECT_EQ(table.Count(), 2u);
    table.Clear();
    EXPECT_EQ(table.Find(&text, Address(0x1100)), nullptr);
    EXPECT_EQ(table.Count(), 0u);
}

TEST(DecodedTable, AFullPageKeepsNoMore)
{
    Section text(nullptr, 0, 0x1000);
    DecodedTable table;
    for (uint64_t a = 0x1000; a < 0x1000 + 255; ++a)
        ASSERT_NE(table.Add(&text, Address(a)), nullptr) << a;
    EXPECT_EQ(table.Add(&text, Address(0x10FF)), nullptr);
    EXPECT_EQ(table.Find(&text, Address(0x10FF)), nullptr);
    ASSERT_NE(table.Find(&text, Address(0x10FE)), nullptr);
    EXPECT_NE(table.Add(&text, Address(0x1100)), nullptr);
}

// One instruction in each page, as sections mapped over and over could
// give: the pages stop growing at the table's budget.
TEST(DecodedTable, StopsKeepingAtItsBudget)
{
    Section text(nullptr, 0, 0x1000);
    DecodedTable table;
    size_t kept = 0;
    for (uint64_t page = 0; page < (uint64_t(1) << 22); ++page)
        if (table.Add(&text, Address(page << 8)))
            ++kept;
    EXPECT_GT(kept, 100000u);
    EXPECT_LT(kept, size_t(1) << 22);
    EXPECT_EQ(table.Count(), kept);
}

} // namespace
