// What the blocks on the ways into each block of a procedure write.
#include "decompiler/PriorBlockWrites.h"

#include <algorithm>
#include <unordered_set>

#include "decompiler/BasicBlock.h"

PriorBlockWrites::PriorBlockWrites(int registerCount) : registerCount_(registerCount > 0 ? registerCount : 0) {}

void PriorBlockWrites::Note(const BasicBlock *block, const std::vector<int> &registers, bool calls)
{
    if (!block)
        return;
    auto added = index_.emplace(block, blocks_.size());
    if (added.second) {
        blocks_.push_back(block);
        own_.resize(blocks_.size() * Words(), 0);
    }
    uint64_t *bits = &own_[added.first->second * Words()];
    for (int r : registers)
        if (r >= 0 && r < registerCount_)
            bits[static_cast<size_t>(r) / 64] |= uint64_t{1} << (r % 64);
    if (calls)
        bits[static_cast<size_t>(registerCount_) / 64] |= uint64_t{1} << (registerCount_ % 64);
}

void PriorBlockWrites::Spread()
{
    const size_t words = Words();
    // Every block a way back from a noted one reaches joins (writing
    // nothing itself), so that each block's predecessors are all known.
    for (size_t b = 0; b < blocks_.size(); ++b)
        for (const BasicBlock *p : blocks_[b]->predecessors)
            if (p && index_.emplace(p, blocks_.size()).second)
                blocks_.push_back(p);
    own_.resize(blocks_.size() * words, 0);
    prior_.assign(blocks_.size() * words, 0);
    // Which blocks each one is a predecessor of.
    std::vector<std::vector<size_t>> users(blocks_.size());
    for (size_t b = 0; b < blocks_.size(); ++b)
        for (const BasicBlock *p : blocks_[b]->predecessors)
            if (p)
                users[index_.at(p)].push_back(b);
    // A block's ways in write what its predecessors and their ways in
    // write; the sets only grow, so each block is queued again only when
    // one of its predecessors' sets grew.
    std::vector<size_t> work(blocks_.size());
    std::vector<char> queued(blocks_.size(), 1);
    for (size_t b = 0; b < blocks_.size(); ++b)
        work[b] = blocks_.size() - 1 - b;
    std::vector<uint64_t> gathered(words);
    while (!work.empty()) {
        const size_t b = work.back();
        work.pop_back();
        queued[b] = 0;
        std::fill(gathered.begin(), gathered.end(), 0);
        for (const BasicBlock *p : blocks_[b]->predecessors)
            if (p) {
                const size_t at = index_.at(p) * words;
                for (size_t w = 0; w < words; ++w)
                    gathered[w] |= own_[at + w] | prior_[at + w];
            }
        bool grew = false;
        for (size_t w = 0; w < words; ++w)
            if (gathered[w] != prior_[b * words + w]) {
                prior_[b * words + w] = gathered[w];
                grew = true;
            }
        if (grew)
            for (size_t u : users[b])
                if (!queued[u]) {
                    queued[u] = 1;
                    work.push_back(u);
                }
    }
}

void PriorBlockWrites::Mark(const uint64_t *bits, std::vector<char> &written, bool &called) const
{
    for (int r = 0; r < registerCount_ && static_cast<size_t>(r) < written.size(); ++r)
        if (bits[static_cast<size_t>(r) / 64] & (uint64_t{1} << (r % 64)))
            written[static_cast<size_t>(r)] = 1;
    if (bits[static_cast<size_t>(registerCount_) / 64] & (uint64_t{1} << (registerCount_ % 64)))
        called = true;
}

void PriorBlockWrites::Into(const BasicBlock *block, std::vector<char> &written, bool &called) const
{
    const size_t words = Words();
    auto found = index_.find(block);
    if (found != index_.end() && prior_.size() == blocks_.size() * words) {
        Mark(&prior_[found->second * words], written, called);
        return;
    }
    // A block the spread never met: walk back from it to the blocks it
    // did meet, whose own writes and ways in are known.
    std::vector<const BasicBlock *> work(block->predecessors.begin(), block->predecessors.end());
    std::unordered_set<const BasicBlock *> seen;
    while (!work.empty()) {
        const BasicBlock *prior = work.back();
        work.pop_back();
        if (!prior || !seen.insert(prior).second)
            continue;
        auto known = index_.find(prior);
        if (known != index_.end() && prior_.size() == blocks_.size() * words) {
            Mark(&own_[known->second * words], written, called);
            Mark(&prior_[known->second * words], written, called);
            continue;
        }
        if (known != index_.end())
            Mark(&own_[known->second * words], written, called);
        work.insert(work.end(), prior->predecessors.begin(), prior->predecessors.end());
    }
}
