// Tests of the record arena: zeroed, aligned, disjoint blocks across chunk
// growth, oversized requests and refused alignments.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/RecordArena.h"

namespace {

TEST(RecordArena, BlocksAreZeroedAlignedAndDisjointAcrossChunks)
{
    RecordArena arena;
    // About 5 MiB in blocks of varying size: the chunks grow past the
    // large-chunk size.
    struct Block {
        uint8_t *at;
        size_t size;
    };
    std::vector<Block> blocks;
    size_t total = 0;
    for (int i = 0; total < 5u * 1024 * 1024; ++i) {
        size_t size = 1 + static_cast<size_t>(i * 37) % 300;
        size_t align = size_t(1) << (i % 5); // 1 .. 16
        uint8_t *p = static_cast<uint8_t *>(arena.Allocate(size, align));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << i;
        for (size_t k = 0; k < size; ++k)
            ASSERT_EQ(p[k], 0) << i;
        std::memset(p, static_cast<int>(i & 0xFF) | 1, size);
        blocks.push_back({p, size});
        total += size;
    }
    // Every block still holds its own fill: none overlaps another.
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t k = 0; k < blocks[i].size; ++k)
            ASSERT_EQ(blocks[i].at[k], static_cast<uint8_t>((static_cast<int>(i) & 0xFF) | 1)) << i;
    EXPECT_GE(arena.ReservedBytes(), total);
    // Chunks grow geometrically: far fewer bytes reserved than twice used.
    EXPECT_LT(arena.ReservedBytes(), 2 * total + RecordArena::kLargeChunkBytes);
}

TEST(RecordArena, OversizedRequestsAndBadAlignments)
{
    RecordArena arena;
    const size_t big = RecordArena::kLargeChunkBytes * 2 + 5;
    uint8_t *p = static_cast<uint8_t *>(arena.Allocate(big, 8));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[big - 1], 0);
    p[big - 1] = 1;
    EXPECT_NE(arena.Allocate(0, 1), nullptr);    // a size of 0 still gives a block
    EXPECT_EQ(arena.Allocate(8, 3), nullptr);    // not a power of two
    EXPECT_EQ(arena.Allocate(8, 64), nullptr);   // beyond what the arena aligns to
    EXPECT_EQ(arena.Allocate(SIZE_MAX - 4, 8), nullptr);
}

// A small first chunk grows fourfold up to the large chunk size; Release
// gives everything back and the arena starts again from its first size.
TEST(RecordArena, SmallFirstChunkAndRelease)
{
    RecordArena arena(2048);
    ASSERT_NE(arena.Allocate(100, 8), nullptr);
    EXPECT_EQ(arena.ReservedBytes(), 2048u);
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(arena.Allocate(100, 8), nullptr);
    EXPECT_EQ(arena.ReservedBytes(), 2048u + 8192u);
    for (int round = 0; round < 2; ++round) {
        size_t total = 0;
        while (total < 3 * RecordArena::kLargeChunkBytes) {
            uint8_t *p = static_cast<uint8_t *>(arena.Allocate(1000, 16));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p[0] | p[999], 0);
            p[0] = p[999] = 1;
            total += 1000;
        }
        // No chunk beyond the large size: the reserve stays within one
        // large chunk of what was used.
        EXPECT_LT(arena.ReservedBytes(), total + 2 * RecordArena::kLargeChunkBytes);
        arena.Release();
        EXPECT_EQ(arena.ReservedBytes(), 0u);
        ASSERT_NE(arena.Allocate(8, 8), nullptr);
        EXPECT_EQ(arena.ReservedBytes(), 2048u);
    }
    // Sizes outside 1 KiB .. 2 MiB are taken as the nearest bound.
    RecordArena tiny(1);
    ASSERT_NE(tiny.Allocate(8, 8), nullptr);
    EXPECT_EQ(tiny.ReservedBytes(), 1024u);
    RecordArena huge(SIZE_MAX);
    ASSERT_NE(huge.Allocate(8, 8), nullptr);
    EXPECT_EQ(huge.ReservedBytes(), RecordArena::kLargeChunkBytes);
}

} // namespace
