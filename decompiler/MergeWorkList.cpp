// MergeWorkList: the blocks worth trying again in the merge passes.
#include "decompiler/MergeWorkList.h"

#include "decompiler/BasicBlock.h"

namespace {

// The word must not be zero, since the builtin is undefined there; every caller passes a word
// already tested non-zero. For example, 0x10 gives 63 - 59 = 4.
int HighestBit(uint64_t word) { return 63 - __builtin_clzll(word); }
// The word must not be zero here either. For example, 0x18 gives 3.
int LowestBit(uint64_t word) { return __builtin_ctzll(word); }

// The bits of the word below bit `bit` (0..64).
uint64_t BitsBelow(uint64_t word, int bit) { return bit >= 64 ? word : word & ((uint64_t(1) << bit) - 1); }
// The bits of the word above bit `bit` (-1..63).
uint64_t BitsAbove(uint64_t word, int bit)
{
    // -1 comes from Above when the search starts at bit 0 of a word, so the whole word counts.
    if (bit < 0)
        return word;
    // (2 << bit) - 1 masks bits 0..bit. For example, bit 3 gives 15, and ~15 keeps bits 4 and up.
    // Bit 63 has nothing above it, and the shift would lose the bit, so it answers 0.
    return bit >= 63 ? 0 : word & ~((uint64_t(2) << bit) - 1);
}

} // namespace

// One word per 64 positions, rounded up, and one summary word per 64 words. For example, count 130
// gives 3 words and 1 summary word; count 0 gives no words.
MergeWorkList::PositionSet::PositionSet(int count)
    : words_((static_cast<size_t>(count) + 63) / 64), summary_((words_.size() + 63) / 64)
{
}

void MergeWorkList::PositionSet::Insert(int position)
{
    const size_t word = static_cast<size_t>(position) / 64;
    words_[word] |= uint64_t(1) << (position % 64);
    // Keeps the rule that summary bit w is set exactly when word w has a member.
    summary_[word / 64] |= uint64_t(1) << (word % 64);
}

void MergeWorkList::PositionSet::Erase(int position)
{
    const size_t word = static_cast<size_t>(position) / 64;
    words_[word] &= ~(uint64_t(1) << (position % 64));
    // The summary bit goes only when its word has emptied, so other members of the word keep it
    // set.
    if (!words_[word])
        summary_[word / 64] &= ~(uint64_t(1) << (word % 64));
}

int MergeWorkList::PositionSet::Below(int before) const
{
    if (before <= 0)
        return -1;
    const int last = before - 1;
    int word = last / 64;
    // Keeps bits 0..last%64 of the word holding `last`. For example, before 70 gives last 69, word
    // 1, bits 0..5.
    if (uint64_t bits = BitsBelow(words_[static_cast<size_t>(word)], last % 64 + 1))
        return word * 64 + HighestBit(bits);
    // The nearest word below that is not empty, by the summary.
    int group = word / 64;
    // The other words of the same summary group, below `word`.
    uint64_t groups = BitsBelow(summary_[static_cast<size_t>(group)], word % 64);
    // Earlier summary words are scanned whole. A non-zero summary bit guarantees the word it names
    // is non-empty, so the HighestBit calls below never see zero.
    while (!groups) {
        if (--group < 0)
            return -1;
        groups = summary_[static_cast<size_t>(group)];
    }
    word = group * 64 + HighestBit(groups);
    return word * 64 + HighestBit(words_[static_cast<size_t>(word)]);
}

int MergeWorkList::PositionSet::Above(int after) const
{
    // A negative `after` starts the search at position 0.
    const int first = after < 0 ? 0 : after + 1;
    int word = first / 64;
    // Past the last word there is nothing, and the vector must not be read there.
    if (static_cast<size_t>(word) >= words_.size())
        return -1;
    // first % 64 - 1 runs from -1 to 62, so the bits kept are those at first % 64 and above.
    if (uint64_t bits = BitsAbove(words_[static_cast<size_t>(word)], first % 64 - 1))
        return word * 64 + LowestBit(bits);
    int group = word / 64;
    uint64_t groups = BitsAbove(summary_[static_cast<size_t>(group)], word % 64);
    while (!groups) {
        if (static_cast<size_t>(++group) >= summary_.size())
            return -1;
        groups = summary_[static_cast<size_t>(group)];
    }
    word = group * 64 + LowestBit(groups);
    return word * 64 + LowestBit(words_[static_cast<size_t>(word)]);
}

MergeWorkList::MergeWorkList(const GrowableArray<BasicBlock *> &blocks)
    : blocks_(blocks), readers_(static_cast<size_t>(blocks.Count()))
{
    const int n = blocks.Count();
    // Every pattern's set covers positions 0..n-1 and starts empty until the Add calls below.
    for (PositionSet &worth : worth_)
        worth = PositionSet(n);
    position_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (blocks.At(i))
            position_.emplace(blocks.At(i), i); // a block listed twice keeps its first place
    // Null entries never become worth trying, so Below and Above never answer them.
    for (int i = 0; i < n; ++i)
        if (blocks.At(i))
            Add(i);
}

int MergeWorkList::PositionOf(const BasicBlock *block) const
{
    auto at = position_.find(block);
    return at == position_.end() ? -1 : at->second;
}

int MergeWorkList::Below(Pattern pattern, int before) const
{
    // PositionSet::Below reads the word holding before - 1 without a bounds check, so `before` is
    // clamped to the list's length.
    if (before > blocks_.Count())
        before = blocks_.Count();
    return worth_[pattern].Below(before);
}

int MergeWorkList::Above(Pattern pattern, int after) const { return worth_[pattern].Above(after); }

void MergeWorkList::Add(int position)
{
    for (PositionSet &worth : worth_)
        worth.Insert(position);
}

void MergeWorkList::Watch(int position, const BasicBlock *read)
{
    const int at = PositionOf(read);
    // A block's own change already makes it worth trying again in Changed, so reading itself is
    // not recorded.
    if (at < 0 || at == position)
        return;
    std::vector<int> &readers = readers_[static_cast<size_t>(at)];
    // Only the last entry is compared, which collapses repeated watches from one Drop (say `then`
    // is also a successor). Any duplicate left over only repeats an Add, and Add sets bits that
    // may already be set.
    if (readers.empty() || readers.back() != position)
        readers.push_back(position);
}

void MergeWorkList::Drop(Pattern pattern, int position, BasicBlock *then, BasicBlock *otherwise)
{
    // The erase happens even for a null block, so a null position stays out of the pattern's set.
    worth_[pattern].Erase(position);
    const BasicBlock *block = blocks_.At(position);
    if (!block)
        return;
    // What the patterns read beside the block itself; the counts that
    // decide which of these are read are the block's own.
    if (block->successors.Count() <= 2)
        for (const BasicBlock *next : block->successors)
            Watch(position, next);
    if (block->predecessors.Count() == 1)
        Watch(position, block->predecessors.At(0));
    // `then` and `otherwise` may be null; null is never in position_, so Watch ignores it.
    Watch(position, then);
    Watch(position, otherwise);
}

void MergeWorkList::Changed(const BasicBlock *block)
{
    const int at = PositionOf(block);
    if (at < 0)
        return;
    Add(at);
    std::vector<int> readers;
    // The swap empties the block's reader list before the readers are re-added. A reader records
    // its reads again only when a pattern drops it anew.
    readers.swap(readers_[static_cast<size_t>(at)]);
    for (int reader : readers)
        Add(reader);
}
