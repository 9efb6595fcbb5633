// DominatorAnalysis: numbering, dominators, post-dominators, immediate
// dominators and their trees, natural loops, intervals and the dominance
// frontier.
//
// The sets are the greatest fixed point of the usual equations
//   dom(entry) = {entry}, dom(b) = {b} + the intersection of dom(p), p a predecessor
//   pdom(exit) = {exit},  pdom(b) = {b} + the intersection of pdom(s), s a successor
// For a block the entry reaches, dom(b) is the chain of its immediate
// dominators, which are found first (each the strict dominator with the
// most dominators); the lists are read off that tree in block order, so the
// analysis needs no set of one bit per block and block. A block the entry
// does not reach keeps the full set (every block dominates it) and has no
// immediate dominator; likewise for the post-dominators of a block that
// does not reach the exit.
#include "decompiler/DominatorAnalysis.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_set>
#include <utility>

#include "decompiler/BasicBlock.h"
#include "decompiler/Loop.h"
#include "foundation/ReportError.h"
#include "foundation/SmallStack.h"
#include "ir/NodeSet.h"

namespace {

// Lowest position first.
using MinHeap = std::priority_queue<int, std::vector<int>, std::greater<int>>;

} // namespace

DominatorAnalysis::~DominatorAnalysis() { Release(); }

void DominatorAnalysis::Release()
{
    FreeLoops();
    FreeIntervals();
    blocks_.Clear();
    index_.clear();
    exit_ = nullptr;
    reached_.clear();
    reachesExit_.clear();
    forwardOrder_.clear();
    backwardOrder_.clear();
}

void DominatorAnalysis::FreeLoops()
{
    for (BasicBlock *block : blocks_)
        if (block)
            block->loops.Clear();
    loops_.DeleteAll();
}

void DominatorAnalysis::FreeIntervals() { intervals_.DeleteAll(); }

int DominatorAnalysis::Find(const BasicBlock *block) const
{
    auto at = index_.find(block);
    return at == index_.end() ? -1 : at->second;
}

int DominatorAnalysis::IndexOf(const BasicBlock *block) const
{
    const int at = Find(block);
    return at < 0 ? 0 : at;
}

void DominatorAnalysis::Run(const GrowableArray<BasicBlock *> &blocks, BasicBlock *exit)
{
    FreeLoops();
    FreeIntervals();
    CollectBlocks(blocks);
    exit_ = exit;
    if (blocks_.IsEmpty())
        return;
    NumberBlocks();
    ComputeDominators();
    ComputePostDominators();
    ComputeImmediateDominators();
    ComputeImmediatePostDominators();
    FindLoops();
    ComputeIntervals();
    ClearBlockMarks();
    for (std::vector<int> *v : {&domIdom_, &postIdom_, &enter_, &leave_})
        std::vector<int>().swap(*v);
}

void DominatorAnalysis::CollectBlocks(const GrowableArray<BasicBlock *> &blocks)
{
    blocks_.Clear();
    index_.clear();
    blocks_.Reserve(blocks.Count());
    for (BasicBlock *block : blocks) {
        // A block listed twice (or none) would give two rows one bit.
        if (!block || index_.count(block))
            continue;
        index_.emplace(block, blocks_.Count());
        blocks_.Append(block);
    }
    for (BasicBlock *block : blocks_) {
        block->dominatorList.RemoveAll();
        block->postDominatorList.RemoveAll();
        block->domChildren.RemoveAll();
        block->postDomChildren.RemoveAll();
        // A frontier of the former tree would name blocks by stale
        // dominators: it is computed again on demand.
        block->frontier.RemoveAll();
        block->idom = nullptr;
        block->ipdom = nullptr;
    }
}

void DominatorAnalysis::NumberBlocks()
{
    const int n = blocks_.Count();
    // Depth first from the entry, successors in order; a block takes the
    // counter when all its successors are done, and the counter counts
    // down, so the entry gets the lowest number of the reached blocks.
    reached_.assign(static_cast<size_t>(n), 0);
    forwardOrder_.clear();
    int counter = n;
    std::vector<std::pair<int, int>> stack; // block, next successor
    reached_[0] = 1;
    blocks_[0]->visited = 1;
    stack.emplace_back(0, 0);
    while (!stack.empty()) {
        auto &top = stack.back();
        BasicBlock *block = blocks_[top.first];
        if (top.second < block->successors.Count()) {
            const int next = Find(block->successors[top.second++]);
            if (next >= 0 && !reached_[static_cast<size_t>(next)]) {
                reached_[static_cast<size_t>(next)] = 1;
                blocks_[next]->visited = 1;
                stack.emplace_back(next, 0);
            }
            continue;
        }
        block->dfoNumber = static_cast<uint16_t>(counter--);
        forwardOrder_.push_back(top.first);
        stack.pop_back();
    }
    std::reverse(forwardOrder_.begin(), forwardOrder_.end());

    // The same backwards from the exit, for the post-dominators.
    reachesExit_.assign(static_cast<size_t>(n), 0);
    backwardOrder_.clear();
    const int exit = Find(exit_);
    if (exit < 0)
        return;
    reachesExit_[static_cast<size_t>(exit)] = 1;
    stack.emplace_back(exit, 0);
    while (!stack.empty()) {
        auto &top = stack.back();
        BasicBlock *block = blocks_[top.first];
        if (top.second < block->predecessors.Count()) {
            const int next = Find(block->predecessors[top.second++]);
            if (next >= 0 && !reachesExit_[static_cast<size_t>(next)]) {
                reachesExit_[static_cast<size_t>(next)] = 1;
                stack.emplace_back(next, 0);
            }
            continue;
        }
        backwardOrder_.push_back(top.first);
        stack.pop_back();
    }
    std::reverse(backwardOrder_.begin(), backwardOrder_.end());
}

std::vector<int> DominatorAnalysis::ImmediateOf(int root, bool reverse, const std::vector<int> &order)
{
    // The iterative algorithm of Cooper, Harvey and Kennedy over the blocks
    // the root reaches, in reverse post-order: a block's immediate
    // dominator is the nearest common ancestor of its processed
    // neighbours'. Blocks the root does not reach keep -1 (their
    // neighbours are unreached too, so they change nothing).
    const int n = blocks_.Count();
    std::vector<int> idom(static_cast<size_t>(n), -1);
    if (root < 0)
        return idom;
    std::vector<int> rank(static_cast<size_t>(n), -1);
    for (size_t i = 0; i < order.size(); ++i)
        rank[static_cast<size_t>(order[i])] = static_cast<int>(i);
    auto common = [&](int a, int b) {
        while (a != b) {
            while (rank[static_cast<size_t>(a)] > rank[static_cast<size_t>(b)])
                a = idom[static_cast<size_t>(a)];
            while (rank[static_cast<size_t>(b)] > rank[static_cast<size_t>(a)])
                b = idom[static_cast<size_t>(b)];
        }
        return a;
    };
    idom[static_cast<size_t>(root)] = root;
    for (bool changed = true; changed;) {
        changed = false;
        for (int b : order) {
            if (b == root)
                continue;
            int best = -1;
            const GrowableArray<BasicBlock *> &next = reverse ? blocks_[b]->successors : blocks_[b]->predecessors;
            for (BasicBlock *neighbour : next) {
                const int p = Find(neighbour);
                if (p < 0 || idom[static_cast<size_t>(p)] < 0)
                    continue;
                best = best < 0 ? p : common(p, best);
            }
            if (best >= 0 && idom[static_cast<size_t>(b)] != best) {
                idom[static_cast<size_t>(b)] = best;
                changed = true;
            }
        }
    }
    return idom;
}

void DominatorAnalysis::ListsFromTree(const std::vector<int> &idom, int root, bool post)
{
    const int n = blocks_.Count();
    for (int i = 0; i < n; ++i)
        (post ? blocks_[i]->postDominatorList : blocks_[i]->dominatorList).RemoveAll();
    // The lists of a long chain of blocks, or of many blocks that are not
    // reached, hold blocks times blocks entries: beyond the budget they are
    // not made (the trees, immediate dominators and loops do not need them).
    std::vector<int> depth(static_cast<size_t>(n), 0);
    uint64_t total = 0;
    std::vector<int> path;
    for (int i = 0; i < n; ++i) {
        if (root < 0 || idom[static_cast<size_t>(i)] < 0) {
            total += static_cast<uint64_t>(n);
            continue;
        }
        // Depths along the tree, each found once: walk up to a block whose
        // depth is known, then fill in on the way back.
        path.clear();
        int d = i;
        while (d != root && depth[static_cast<size_t>(d)] == 0) {
            path.push_back(d);
            d = idom[static_cast<size_t>(d)];
        }
        int known = d == root ? 1 : depth[static_cast<size_t>(d)];
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            depth[static_cast<size_t>(*it)] = ++known;
        depth[static_cast<size_t>(root)] = 1;
        total += static_cast<uint64_t>(depth[static_cast<size_t>(i)] > 0 ? depth[static_cast<size_t>(i)] : 1);
    }
    if (total > kMaxListEntries) {
        ReportError("out of memory");
        return;
    }
    std::vector<int> chain;
    for (int i = 0; i < n; ++i) {
        GrowableArray<BasicBlock *> &list = post ? blocks_[i]->postDominatorList : blocks_[i]->dominatorList;
        if (root < 0 || idom[static_cast<size_t>(i)] < 0) {
            // Not reached from the root: every block.
            list.Reserve(n);
            for (BasicBlock *block : blocks_)
                list.Append(block);
            continue;
        }
        chain.clear();
        for (int d = i;; d = idom[static_cast<size_t>(d)]) {
            chain.push_back(d);
            if (d == root)
                break;
        }
        // The walk up usually meets lower and lower numbers (higher and
        // higher ones for the post-dominators): then the chain is only
        // reversed, or kept.
        if (std::is_sorted(chain.rbegin(), chain.rend()))
            std::reverse(chain.begin(), chain.end());
        else if (!std::is_sorted(chain.begin(), chain.end()))
            std::sort(chain.begin(), chain.end());
        list.Reserve(static_cast<int>(chain.size()));
        for (int d : chain)
            list.Append(blocks_[d]);
    }
}

void DominatorAnalysis::ComputeDominators()
{
    domIdom_ = ImmediateOf(0, false, forwardOrder_);
    ListsFromTree(domIdom_, 0, false);
}

void DominatorAnalysis::ComputePostDominators()
{
    postIdom_ = ImmediateOf(Find(exit_), true, backwardOrder_);
    ListsFromTree(postIdom_, Find(exit_), true);
}

namespace {

// Makes room in each block's child list for the children the tree gives
// it, so that a block with thousands of children does not grow its list
// 128 entries at a time.
void ReserveChildren(const GrowableArray<BasicBlock *> &blocks, const std::vector<int> &idom, bool post)
{
    std::vector<int> count(idom.size(), 0);
    for (size_t i = 0; i < idom.size(); ++i)
        if (idom[i] >= 0 && static_cast<size_t>(idom[i]) != i)
            ++count[static_cast<size_t>(idom[i])];
    for (size_t i = 0; i < idom.size(); ++i) {
        BasicBlock *block = blocks[static_cast<int>(i)];
        (post ? block->postDomChildren : block->domChildren).Reserve(count[i]);
    }
}

} // namespace

void DominatorAnalysis::ComputeImmediateDominators()
{
    const int n = blocks_.Count();
    ReserveChildren(blocks_, domIdom_, false);
    for (int i = 1; i < n; ++i) {
        const int d = domIdom_[static_cast<size_t>(i)];
        if (d < 0 || d == i)
            continue;
        blocks_[i]->idom = blocks_[d];
        blocks_[d]->domChildren.Append(blocks_[i]);
    }
}

void DominatorAnalysis::ComputeImmediatePostDominators()
{
    const int n = blocks_.Count();
    ReserveChildren(blocks_, postIdom_, true);
    for (int i = 0; i < n; ++i) {
        const int d = postIdom_[static_cast<size_t>(i)];
        if (d < 0 || d == i || blocks_[i] == exit_)
            continue;
        blocks_[i]->ipdom = blocks_[d];
        blocks_[d]->postDomChildren.Append(blocks_[i]);
    }
}

bool DominatorAnalysis::Dominates(int d, int b) const
{
    if (domIdom_[static_cast<size_t>(b)] < 0)
        return true; // not reached: every block dominates it
    if (domIdom_[static_cast<size_t>(d)] < 0)
        return false;
    return enter_[static_cast<size_t>(d)] <= enter_[static_cast<size_t>(b)] &&
           leave_[static_cast<size_t>(b)] <= leave_[static_cast<size_t>(d)];
}

void DominatorAnalysis::FindLoops()
{
    const int n = blocks_.Count();
    // Entry and leave times of a walk over the dominator tree: d dominates
    // b when b's span lies within d's.
    enter_.assign(static_cast<size_t>(n), 0);
    leave_.assign(static_cast<size_t>(n), 0);
    int clock = 0;
    std::vector<std::pair<int, int>> stack{{0, 0}};
    enter_[0] = clock++;
    while (!stack.empty()) {
        auto &top = stack.back();
        const BasicBlock *block = blocks_[top.first];
        if (top.second < block->domChildren.Count()) {
            const int child = Find(block->domChildren[top.second++]);
            enter_[static_cast<size_t>(child)] = clock++;
            stack.emplace_back(child, 0);
            continue;
        }
        leave_[static_cast<size_t>(top.first)] = clock++;
        stack.pop_back();
    }
    for (int latch = 1; latch < n; ++latch) {
        BasicBlock *block = blocks_[latch];
        for (BasicBlock *next : block->successors) {
            const int header = Find(next);
            if (header >= 0 && Dominates(header, latch))
                loops_.Append(BuildNaturalLoop(next, block));
        }
    }
    for (int i = 0; i < loops_.Count(); ++i)
        loops_[i]->number = i;
}

Loop *DominatorAnalysis::BuildNaturalLoop(BasicBlock *header, BasicBlock *latch)
{
    Loop *loop = new Loop(header, latch);
    std::unordered_set<const BasicBlock *> members{header};
    std::vector<BasicBlock *> stack;
    if (latch != header) {
        members.insert(latch);
        stack.push_back(latch);
    }
    while (!stack.empty()) {
        BasicBlock *block = stack.back();
        stack.pop_back();
        for (BasicBlock *previous : block->predecessors) {
            if (Find(previous) < 0 || !members.insert(previous).second)
                continue;
            loop->members.Append(previous);
            stack.push_back(previous);
        }
    }
    for (BasicBlock *member : loop->members) {
        // Most blocks are in few loops: room for four at first.
        if (member->loops.Capacity() == 0)
            member->loops.Reserve(4);
        member->loops.Append(loop);
    }
    return loop;
}

void DominatorAnalysis::ClearBlockMarks()
{
    for (BasicBlock *block : blocks_)
        block->visited = 0;
}

void DominatorAnalysis::ComputeIntervals()
{
    FreeIntervals();
    ClearBlockMarks();
    const int n = blocks_.Count();
    // users[p]: the blocks that list p among their predecessors, once per
    // listing; a block qualifies for an interval when as many of its
    // predecessor entries are in it as it has entries.
    std::vector<std::vector<int>> users(static_cast<size_t>(n));
    std::vector<int> predCount(static_cast<size_t>(n));
    for (int b = 0; b < n; ++b) {
        predCount[static_cast<size_t>(b)] = blocks_[b]->predecessors.Count();
        for (BasicBlock *previous : blocks_[b]->predecessors) {
            const int p = Find(previous);
            if (p >= 0)
                users[static_cast<size_t>(p)].push_back(b);
        }
    }
    std::vector<uint8_t> remaining(static_cast<size_t>(n), 1);
    std::vector<int> stamp(static_cast<size_t>(n), -1); // interval whose count inCount holds
    std::vector<int> inCount(static_cast<size_t>(n), 0);
    MinHeap headers; // remaining blocks with a predecessor in some interval
    remaining[0] = 0;
    int header = 0;
    for (int current = 0;; ++current) {
        BlockInterval *interval = new BlockInterval;
        interval->Reserve(BlockInterval::kGrowBy);
        MinHeap ready; // remaining blocks whose predecessors are all in this interval
        if (current == 0)
            for (int b = 1; b < n; ++b)
                if (predCount[static_cast<size_t>(b)] == 0)
                    ready.push(b);
        for (int add = header; add >= 0;) {
            interval->Append(blocks_[add]);
            remaining[static_cast<size_t>(add)] = 0;
            for (int user : users[static_cast<size_t>(add)]) {
                const size_t u = static_cast<size_t>(user);
                if (!remaining[u])
                    continue;
                headers.push(user);
                if (stamp[u] != current) {
                    stamp[u] = current;
                    inCount[u] = 0;
                }
                if (++inCount[u] == predCount[u])
                    ready.push(user);
            }
            add = -1;
            while (!ready.empty() && add < 0) {
                if (remaining[static_cast<size_t>(ready.top())])
                    add = ready.top();
                ready.pop();
            }
        }
        intervals_.Append(interval);
        header = -1;
        while (!headers.empty() && header < 0) {
            if (remaining[static_cast<size_t>(headers.top())])
                header = headers.top();
            headers.pop();
        }
        if (header < 0)
            break;
    }
}

void DominatorAnalysis::ComputeFrontierOf(BasicBlock *block)
{
    if (!block || block->visited)
        return;
    block->visited = 1;
    // Children first (post-order over the dominator tree), each once.
    struct Frame {
        BasicBlock *block;
        int next; // children taken so far
    };
    SmallStack<Frame> stack{{block, 0}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        BasicBlock *x = top.block;
        if (top.next < x->domChildren.Count()) {
            BasicBlock *child = x->domChildren[top.next++];
            if (child && !child->visited) {
                child->visited = 1;
                stack.push_back({child, 0});
            }
            continue;
        }
        x->frontier.RemoveAll();
        // Most frontiers are a few blocks: the set holds those in place.
        NodeSet seen;
        for (BasicBlock *next : x->successors)
            if (next && next->idom != x && seen.Insert(next))
                x->frontier.Append(next);
        for (BasicBlock *child : x->domChildren) {
            if (!child)
                continue;
            for (BasicBlock *f : child->frontier)
                if (f && f->idom != x && seen.Insert(f))
                    x->frontier.Append(f);
        }
        stack.pop_back();
    }
}
