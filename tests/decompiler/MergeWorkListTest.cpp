// The work list of the merge passes: the positions left to try come out in
// order across word and summary boundaries, and a changed block brings back
// itself and the blocks that read it, and no others.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/MergeWorkList.h"

namespace {

struct Blocks {
    std::vector<std::unique_ptr<BasicBlock>> made;
    GrowableArray<BasicBlock *> list;

    explicit Blocks(int count)
    {
        for (int i = 0; i < count; ++i) {
            made.emplace_back(new BasicBlock(nullptr));
            list.Append(made.back().get());
        }
    }
    void Link(int from, int to)
    {
        list[from]->successors.Append(list[to]);
        list[to]->predecessors.Append(list[from]);
    }
};

std::vector<int> Down(const MergeWorkList &work, MergeWorkList::Pattern pattern, int from)
{
    std::vector<int> out;
    for (int i = work.Below(pattern, from); i >= 0; i = work.Below(pattern, i))
        out.push_back(i);
    return out;
}

std::vector<int> Up(const MergeWorkList &work, MergeWorkList::Pattern pattern)
{
    std::vector<int> out;
    for (int i = work.Above(pattern, -1); i >= 0; i = work.Above(pattern, i))
        out.push_back(i);
    return out;
}

TEST(MergeWorkList, WalksWhatIsLeftInBothDirections)
{
    // 64 positions to a word, 64 words to a summary word.
    const int count = 9000;
    Blocks blocks(count);
    MergeWorkList work(blocks.list);
    const std::vector<int> kept = {0, 1, 63, 64, 127, 4095, 4096, 4097, 8191, 8192, 8999};
    const std::set<int> keep(kept.begin(), kept.end());
    for (int i = 0; i < count; ++i)
        if (!keep.count(i))
            work.Drop(MergeWorkList::kIfElse, i, nullptr, nullptr);
    EXPECT_EQ(Up(work, MergeWorkList::kIfElse), kept);
    EXPECT_EQ(Down(work, MergeWorkList::kIfElse, count), std::vector<int>(kept.rbegin(), kept.rend()));
    EXPECT_EQ(Down(work, MergeWorkList::kIfElse, count + 100).front(), 8999) << "a start past the end";
    EXPECT_EQ(work.Below(MergeWorkList::kIfElse, 4096), 4095);
    EXPECT_EQ(work.Above(MergeWorkList::kIfElse, 4097), 8191);
    EXPECT_EQ(work.Below(MergeWorkList::kIfElse, 0), -1);
    EXPECT_EQ(work.Above(MergeWorkList::kIfElse, 8999), -1);
    // The other patterns still try every block.
    EXPECT_EQ(work.Below(MergeWorkList::kIfThen, count), count - 1);
    EXPECT_EQ(Up(work, MergeWorkList::kAbsorption).size(), static_cast<size_t>(count));

    const GrowableArray<BasicBlock *> empty;
    MergeWorkList none(empty);
    EXPECT_EQ(none.Below(MergeWorkList::kIfAndOr, 5), -1);
    EXPECT_EQ(none.Above(MergeWorkList::kIfAndOr, -1), -1);
}

TEST(MergeWorkList, ChangedBlockBringsBackItsReaders)
{
    // 0 -> 1 -> 2; 3 alone but named by 4's gotos; 5 with three
    // successors (which the patterns do not read).
    Blocks blocks(9);
    blocks.Link(0, 1);
    blocks.Link(1, 2);
    blocks.Link(5, 1);
    blocks.Link(5, 6);
    blocks.Link(5, 7);
    MergeWorkList work(blocks.list);
    for (int i = 0; i < 9; ++i)
        work.Drop(MergeWorkList::kStraightLine, i, i == 4 ? blocks.list[3] : nullptr, nullptr);
    work.Drop(MergeWorkList::kIfThen, 1, nullptr, nullptr);
    EXPECT_TRUE(Up(work, MergeWorkList::kStraightLine).empty());

    // 1 is read by 0 (its successor) and by 2 (its single predecessor);
    // 1 has two predecessors, so it read neither.
    work.Changed(blocks.list[1]);
    EXPECT_EQ(Up(work, MergeWorkList::kStraightLine), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(work.Above(MergeWorkList::kIfThen, 0), 1) << "back for every pattern";

    for (int i : {0, 1, 2})
        work.Drop(MergeWorkList::kStraightLine, i, nullptr, nullptr);
    work.Changed(blocks.list[3]);
    EXPECT_EQ(Up(work, MergeWorkList::kStraightLine), (std::vector<int>{3, 4})) << "named by a goto";
    work.Changed(blocks.list[6]);
    EXPECT_EQ(Up(work, MergeWorkList::kStraightLine), (std::vector<int>{3, 4, 6}));
    BasicBlock outside(nullptr);
    work.Changed(&outside);
    EXPECT_EQ(work.PositionOf(&outside), -1);
    EXPECT_EQ(Up(work, MergeWorkList::kStraightLine), (std::vector<int>{3, 4, 6}));
}

} // namespace
