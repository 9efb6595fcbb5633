// What the blocks on the ways into each block of a procedure write: the
// registers and whether one of them calls, gathered for every block at
// once, where a walk back from each block asked would cost the whole
// procedure per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class BasicBlock;

class PriorBlockWrites {
public:
    // Registers 0 .. registerCount - 1 are tracked; others are ignored.
    explicit PriorBlockWrites(int registerCount);

    // Notes what `block` itself writes (repeatable: the notes add up).
    void Note(const BasicBlock *block, const std::vector<int> &registers, bool calls);

    // Spreads the notes along the predecessor links; call once, after the
    // last note. A block that no note reaches (not noted, nor a
    // predecessor of a noted block, transitively) is answered by a walk.
    void Spread();

    // Marks in `written` (registerCount entries) the registers written by
    // the blocks with a way of one link or more into `block` (the block
    // itself when it lies on a loop), and sets `called` when one of them
    // calls. Blocks never noted write nothing.
    void Into(const BasicBlock *block, std::vector<char> &written, bool &called) const;

private:
    // One bit per register, then one for a call.
    size_t Words() const { return (static_cast<size_t>(registerCount_) + 1 + 63) / 64; }
    void Mark(const uint64_t *bits, std::vector<char> &written, bool &called) const;

    int registerCount_;
    std::unordered_map<const BasicBlock *, size_t> index_;
    std::vector<const BasicBlock *> blocks_;
    std::vector<uint64_t> own_;   // per block: what it writes itself
    std::vector<uint64_t> prior_; // per block: what the ways into it write
};
