// The dominator analysis against slow references that follow the
// definitions (dominators by path removal, the frontier by its definition)
// or the plain scans (immediate dominators, natural loops, intervals,
// numbering) over a few thousand random graphs; the edge cases as tables;
// the dominator dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/DominatorAnalysis.h"
#include "decompiler/Loop.h"
#include "foundation/ReportError.h"
#include "foundation/String.h"

namespace {

using Edges = std::vector<std::pair<int, int>>;

// Blocks 0..n-1 linked by the edges in order (successors and predecessors
// in edge order); the exit is the block `exit` (-1: none).
struct BlockGraph {
    // Creates n blocks numbered by index and links them in edge order. The first pass counts each
    // block's out- and in-edges so every successor and predecessor array is reserved once at its
    // final size before the second pass appends. A duplicated edge is counted and appended twice.
    BlockGraph(int n, const Edges &edges)
    {
        for (int i = 0; i < n; ++i) {
            owned.emplace_back(new BasicBlock(nullptr));
            // The number is narrowed to 16 bits; the largest graph here has 60,000 blocks, which
            // still fits.
            owned.back()->number = static_cast<uint16_t>(i);
            list.Append(owned.back().get());
        }
        // Per-block edge counts, indexed by block number; each edge's ends must lie in 0..n-1.
        std::vector<int> out(static_cast<size_t>(n)), in(static_cast<size_t>(n));
        for (auto e : edges) {
            ++out[static_cast<size_t>(e.first)];
            ++in[static_cast<size_t>(e.second)];
        }
        for (int i = 0; i < n; ++i) {
            At(i)->successors.Reserve(out[static_cast<size_t>(i)]);
            At(i)->predecessors.Reserve(in[static_cast<size_t>(i)]);
        }
        for (auto e : edges) {
            At(e.first)->successors.Append(At(e.second));
            At(e.second)->predecessors.Append(At(e.first));
        }
    }
    // No bounds check: i must name one of the n blocks.
    BasicBlock *At(int i) const { return owned[static_cast<size_t>(i)].get(); }
    int Count() const { return static_cast<int>(owned.size()); }

    // The unique_ptrs own the blocks, while `list` holds only raw pointers. An analysis that has
    // run over `list` must therefore be gone before this graph is destroyed.
    std::vector<std::unique_ptr<BasicBlock>> owned;
    GrowableArray<BasicBlock *> list;
};

// Turns a block list into block numbers, with -1 for a null entry, so results compare directly
// with the reference's int vectors.
std::vector<int> Numbers(const GrowableArray<BasicBlock *> &blocks)
{
    std::vector<int> out;
    for (const BasicBlock *b : blocks)
        out.push_back(b ? b->number : -1);
    return out;
}

// --- References ---

struct Reference {
    // Adjacency lists in edge order, built the same way as BlockGraph, so orders that depend on
    // successor order agree.
    std::vector<std::vector<int>> succ, pred;
    int n = 0;
    int exit = -1;

    Reference(int count, const Edges &edges, int exitBlock) : succ(static_cast<size_t>(count)), pred(static_cast<size_t>(count)), n(count), exit(exitBlock)
    {
        for (auto e : edges) {
            succ[static_cast<size_t>(e.first)].push_back(e.second);
            pred[static_cast<size_t>(e.second)].push_back(e.first);
        }
    }

    // Blocks reached from `from` over `next` without passing `removed`.
    std::vector<bool> Reach(int from, const std::vector<std::vector<int>> &next, int removed) const
    {
        // A negative start (no exit) or a start that is itself removed reaches nothing. Dominators
        // relies on this: when the candidate is the root, every reached block loses its path and
        // gets the root as a dominator.
        std::vector<bool> seen(static_cast<size_t>(n));
        if (from < 0 || from == removed)
            return seen;
        // An explicit stack, so deep graphs need no recursion; order of visiting does not matter
        // for a reachability set.
        std::vector<int> stack{from};
        seen[static_cast<size_t>(from)] = true;
        while (!stack.empty()) {
            int b = stack.back();
            stack.pop_back();
            for (int s : next[static_cast<size_t>(b)])
                if (s != removed && !seen[static_cast<size_t>(s)]) {
                    seen[static_cast<size_t>(s)] = true;
                    stack.push_back(s);
                }
        }
        return seen;
    }

    // d dominates b: every path from the root to b passes d; every block
    // dominates a block the root does not reach.
    std::vector<std::vector<int>> Dominators(int root, const std::vector<std::vector<int>> &next) const
    {
        // Candidates d are tried in ascending order, so every list comes out sorted by block
        // number. For example, on the chain 0→1→2, removing 1 leaves 2 unreached, so dom[2] =
        // {0,1,2}. A block the root does not reach gets all n blocks.
        std::vector<std::vector<int>> dom(static_cast<size_t>(n));
        const std::vector<bool> reached = Reach(root, next, -1);
        for (int d = 0; d < n; ++d) {
            const std::vector<bool> without = Reach(root, next, d);
            for (int b = 0; b < n; ++b)
                if (!reached[static_cast<size_t>(b)] || b == d || !without[static_cast<size_t>(b)])
                    dom[static_cast<size_t>(b)].push_back(d);
        }
        return dom;
    }

    // The immediate dominators by the scan over working sets, S over a copy
    // of B's set; -1 for the root and for blocks the root does not reach.
    static std::vector<int> Immediate(const std::vector<std::vector<int>> &dom, const std::vector<bool> &reached,
                                      int root, int n, std::vector<std::vector<int>> &children)
    {
        // Starts from the strict dominators, each block's set minus the block itself.
        std::vector<std::set<int>> work(static_cast<size_t>(n));
        for (int b = 0; b < n; ++b)
            for (int d : dom[static_cast<size_t>(b)])
                if (d != b)
                    work[static_cast<size_t>(b)].insert(d);
        std::vector<int> idom(static_cast<size_t>(n), -1);
        children.assign(static_cast<size_t>(n), {});
        // Each reached non-root block drops every t that is also a strict dominator of another
        // member s, which leaves only the closest one. Iterating a copy is needed because entries
        // are erased from work[b]. When s < b, work[s] is already reduced to its own immediate
        // dominator. Even then the result holds, since each strict dominator except the closest is
        // the immediate dominator of the next one down the chain.
        for (int b = 0; b < n; ++b) {
            if (b == root || !reached[static_cast<size_t>(b)])
                continue;
            const std::set<int> copy = work[static_cast<size_t>(b)];
            for (int s : copy) {
                std::vector<int> remove;
                for (int t : work[static_cast<size_t>(b)])
                    if (t != s && work[static_cast<size_t>(s)].count(t))
                        remove.push_back(t);
                for (int t : remove)
                    work[static_cast<size_t>(b)].erase(t);
            }
        }
        // Takes the last remaining entry, normally the only one. Children are appended in
        // ascending block order, and the root and unreached blocks get -1 and no parent.
        for (int b = 0; b < n; ++b) {
            if (b == root || !reached[static_cast<size_t>(b)])
                continue;
            for (int d : work[static_cast<size_t>(b)])
                idom[static_cast<size_t>(b)] = d;
            if (idom[static_cast<size_t>(b)] >= 0)
                children[static_cast<size_t>(idom[static_cast<size_t>(b)])].push_back(b);
        }
        return idom;
    }

    // Depth-first numbers counting down from n as blocks finish.
    std::vector<int> Numbering() const
    {
        // Recursive walk in successor order, starting at block 0. The first block to finish gets
        // n, and each later one gets one less. For example, on the chain 0→1→2, block 2 gets 3,
        // block 1 gets 2 and block 0 gets 1. Blocks the walk never reaches keep 0.
        std::vector<int> number(static_cast<size_t>(n), 0);
        std::vector<bool> seen(static_cast<size_t>(n));
        int counter = n;
        std::function<void(int)> visit = [&](int b) {
            seen[static_cast<size_t>(b)] = true;
            for (int s : succ[static_cast<size_t>(b)])
                if (!seen[static_cast<size_t>(s)])
                    visit(s);
            number[static_cast<size_t>(b)] = counter--;
        };
        visit(0);
        return number;
    }

    // Loops of the back edges, members as the backward walk adds them.
    std::vector<std::vector<int>> Loops(const std::vector<std::vector<int>> &dom) const
    {
        // A back edge is latch→header where the header dominates the latch. Latches start at 1, so
        // no edge out of the entry forms a loop, matching the self-looping entry case. Loops come
        // in ascending latch order, then the latch's successor order.
        std::vector<std::vector<int>> loops;
        for (int latch = 1; latch < n; ++latch)
            for (int header : succ[static_cast<size_t>(latch)]) {
                const auto &d = dom[static_cast<size_t>(latch)];
                if (std::find(d.begin(), d.end(), header) == d.end())
                    continue;
                std::vector<int> members{header};
                std::vector<int> stack;
                // For a self loop the member list is just the header and nothing is walked.
                if (latch != header) {
                    members.push_back(latch);
                    stack.push_back(latch);
                }
                // Walks predecessors backward from the latch. The header is already a member, so
                // the walk stops there. Members are recorded in the order they are first found.
                while (!stack.empty()) {
                    int b = stack.back();
                    stack.pop_back();
                    for (int p : pred[static_cast<size_t>(b)])
                        if (std::find(members.begin(), members.end(), p) == members.end()) {
                            members.push_back(p);
                            stack.push_back(p);
                        }
                }
                loops.push_back(members);
            }
        return loops;
    }

    // Intervals by rescanning the remaining blocks after every addition.
    std::vector<std::vector<int>> Intervals() const
    {
        // The header 0 starts the first interval, and block 0 is never in `remaining`.
        std::vector<std::vector<int>> intervals;
        std::vector<int> remaining;
        for (int b = 1; b < n; ++b)
            remaining.push_back(b);
        std::vector<bool> inAny(static_cast<size_t>(n));
        int header = 0;
        for (;;) {
            std::vector<int> interval{header};
            inAny[static_cast<size_t>(header)] = true;
            // Adds the first remaining block whose predecessors all lie in the interval, then
            // rescans from the start. A block with no predecessors passes vacuously, which is how
            // an unreached block joins the first interval. For example, with edges 0→1, 1→2, 2→1,
            // 2→3, 3→1, block 1 has predecessors outside {0}, so the intervals are {0} and
            // {1,2,3}.
            for (bool added = true; added;) {
                added = false;
                for (size_t i = 0; i < remaining.size(); ++i) {
                    int b = remaining[i];
                    bool all = true;
                    for (int p : pred[static_cast<size_t>(b)])
                        if (std::find(interval.begin(), interval.end(), p) == interval.end())
                            all = false;
                    if (all) {
                        interval.push_back(b);
                        inAny[static_cast<size_t>(b)] = true;
                        remaining.erase(remaining.begin() + static_cast<long>(i));
                        added = true;
                        break;
                    }
                }
            }
            intervals.push_back(interval);
            // The next header is the first remaining block with a predecessor already in some
            // interval. When none exists, the walk ends and the blocks still left belong to no
            // interval.
            header = -1;
            for (size_t i = 0; i < remaining.size() && header < 0; ++i)
                for (int p : pred[static_cast<size_t>(remaining[i])])
                    if (inAny[static_cast<size_t>(p)]) {
                        header = remaining[i];
                        remaining.erase(remaining.begin() + static_cast<long>(i));
                        break;
                    }
            if (header < 0)
                return intervals;
        }
    }
};

// A random graph of 1..14 blocks: mostly forward edges, some back edges,
// self loops and blocks left unreached or unable to reach the exit.
Edges RandomEdges(std::mt19937 &random, int n)
{
    // Draws up to 2n+1 pairs and drops repeats, so edges are distinct. The count can be zero, and
    // self loops and back edges arise whenever a pair is drawn that way.
    Edges edges;
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::uniform_int_distribution<int> count(0, 2 * n + 1);
    for (int i = count(random); i > 0; --i) {
        int a = pick(random), b = pick(random);
        if (std::find(edges.begin(), edges.end(), std::make_pair(a, b)) == edges.end())
            edges.emplace_back(a, b);
    }
    return edges;
}

// Computes every expected result once from the reference, then checks the analysis against it on
// two runs.
void ExpectMatchesReference(int n, const Edges &edges, int exit, const std::string &what)
{
    BlockGraph g(n, edges);
    DominatorAnalysis analysis;
    const Reference ref(n, edges, exit);
    const auto dom = ref.Dominators(0, ref.succ);
    // Post-dominators are dominators over the predecessor lists from the exit. Without an exit,
    // the list is left empty here and filled below.
    const auto pdom = exit >= 0 ? ref.Dominators(exit, ref.pred) : std::vector<std::vector<int>>(static_cast<size_t>(n));
    const std::vector<bool> reached = ref.Reach(0, ref.succ, -1);
    const std::vector<bool> reachesExit = ref.Reach(exit, ref.pred, -1);
    std::vector<std::vector<int>> children, postChildren;
    const std::vector<int> idom = Reference::Immediate(dom, reached, 0, n, children);
    // Without an exit, every block is given all n blocks as post-dominators, just as for a block
    // the root does not reach.
    std::vector<std::vector<int>> fullPdom = pdom;
    if (exit < 0)
        for (auto &row : fullPdom)
            for (int d = 0; d < n; ++d)
                row.push_back(d);
    // With no exit, `reachesExit` is all false, so every expected immediate post-dominator is -1
    // and no block has post-dominator children.
    const std::vector<int> ipdom = Reference::Immediate(fullPdom, reachesExit, exit, n, postChildren);
    const std::vector<int> numbers = ref.Numbering();
    const auto loops = ref.Loops(dom);
    const auto intervals = ref.Intervals();

    // Running the same analysis twice over the same blocks checks that Run replaces, rather than
    // accumulates, every per-block result and the loop and interval lists.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(what + (run ? " (second run)" : ""));
        analysis.Run(g.list, exit >= 0 ? g.At(exit) : nullptr);
        for (int b = 0; b < n; ++b) {
            const BasicBlock *block = g.At(b);
            SCOPED_TRACE("block " + std::to_string(b));
            ASSERT_EQ(Numbers(block->dominatorList), dom[static_cast<size_t>(b)]);
            ASSERT_EQ(Numbers(block->postDominatorList), fullPdom[static_cast<size_t>(b)]);
            ASSERT_EQ(block->idom ? block->idom->number : -1, idom[static_cast<size_t>(b)]);
            ASSERT_EQ(block->ipdom ? block->ipdom->number : -1, ipdom[static_cast<size_t>(b)]);
            ASSERT_EQ(Numbers(block->domChildren), children[static_cast<size_t>(b)]);
            ASSERT_EQ(Numbers(block->postDomChildren), postChildren[static_cast<size_t>(b)]);
            // Depth-first numbers are checked only for reached blocks, since the reference leaves
            // unreached ones at 0.
            if (reached[static_cast<size_t>(b)])
                ASSERT_EQ(block->dfoNumber, numbers[static_cast<size_t>(b)]);
            ASSERT_EQ(block->visited, 0) << "every run ends with the marks clear";
        }
        // Loop order must match the reference's latch-then-successor order, and each loop's number
        // must be its index.
        ASSERT_EQ(analysis.Loops().Count(), static_cast<int>(loops.size()));
        for (int i = 0; i < analysis.Loops().Count(); ++i) {
            const Loop *loop = analysis.Loops()[i];
            ASSERT_EQ(loop->number, i);
            ASSERT_EQ(Numbers(loop->members), loops[static_cast<size_t>(i)]);
            // Each member's own loop list must point back at the loop.
            for (const BasicBlock *member : loop->members)
                ASSERT_GE(member->loops.IndexOf(const_cast<Loop *>(loop)), 0);
        }
        ASSERT_EQ(analysis.Intervals().Count(), static_cast<int>(intervals.size()));
        for (int i = 0; i < analysis.Intervals().Count(); ++i)
            ASSERT_EQ(Numbers(*analysis.Intervals()[i]), intervals[static_cast<size_t>(i)]);

        // The frontier of every reached block, by its definition.
        BasicBlock::ClearVisited(g.list);
        // The visited marks are cleared first, and again after this check, so the marks the
        // frontier walk leaves do not disturb the next run.
        analysis.ComputeFrontierOf(g.At(0));
        for (int x = 0; x < n; ++x) {
            if (!reached[static_cast<size_t>(x)])
                continue;
            // A block y is in x's frontier when x dominates a reached predecessor of y but does
            // not strictly dominate y. This includes y = x, as for a loop header that dominates
            // its own latch.
            std::set<int> expected;
            for (int y = 0; y < n; ++y) {
                const auto &dy = dom[static_cast<size_t>(y)];
                const bool strictly = x != y && std::find(dy.begin(), dy.end(), x) != dy.end();
                for (int p : ref.pred[static_cast<size_t>(y)]) {
                    const auto &dp = dom[static_cast<size_t>(p)];
                    if (reached[static_cast<size_t>(p)] && std::find(dp.begin(), dp.end(), x) != dp.end() && !strictly)
                        expected.insert(y);
                }
            }
            const std::vector<int> got = Numbers(g.At(x)->frontier);
            ASSERT_EQ(std::set<int>(got.begin(), got.end()), expected) << "frontier of " << x;
            // The set comparison hides repeats; the size check catches a block listed twice.
            ASSERT_EQ(got.size(), expected.size()) << "each block once";
        }
        BasicBlock::ClearVisited(g.list);
    }
}

TEST(DominatorAnalysis, MatchesReferencesOnRandomGraphs)
{
    // A fixed seed makes every round reproducible.
    std::mt19937 random(20261213);
    for (int round = 0; round < 2000; ++round) {
        const int n = 1 + static_cast<int>(random() % 14);
        // One out of three rounds keeps the raw random graph; the others add the missing
        // fall-through edges i→i+1.
        Edges edges = RandomEdges(random, n);
        // Most graphs look like procedures: a chain of fall-throughs from
        // the entry to the exit, the last block.
        if (round % 3 != 0)
            for (int i = 0; i + 1 < n; ++i)
                if (std::find(edges.begin(), edges.end(), std::make_pair(i, i + 1)) == edges.end())
                    edges.emplace_back(i, i + 1);
        // Every seventh round has no exit. Round 0, for instance, is both chainless and exitless.
        const int exit = round % 7 == 0 ? -1 : n - 1;
        ExpectMatchesReference(n, edges, exit, "round " + std::to_string(round));
        // An ASSERT inside the helper leaves only the helper, so the loop stops here instead of
        // flooding the log with later rounds.
        if (HasFatalFailure())
            return;
    }
}

TEST(DominatorAnalysis, EdgeCases)
{
    struct Case {
        const char *what;
        int n;
        Edges edges;
        int exit;
        std::vector<int> loopSizes;   // members of each loop found
        // The number of intervals expected.
        int intervals;
    } cases[] = {
        {"one block that is also the exit", 1, {}, 0, {}, 1},
        {"a block jumping to itself", 3, {{0, 1}, {1, 1}, {1, 2}}, 2, {1}, 2},
        {"the entry jumping to itself forms no loop", 2, {{0, 0}, {0, 1}}, 1, {}, 1},
        {"two back edges to one header", 4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}, {3, 1}}, 3, {2, 3}, 2},
        {"an unreached block without predecessors", 3, {{0, 2}}, 2, {}, 1},
    };
    // Each case first goes through the full reference comparison. Then a fresh graph and analysis
    // check the loop sizes and interval count against the table.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExpectMatchesReference(c.n, c.edges, c.exit, c.what);
        BlockGraph g(c.n, c.edges);
        DominatorAnalysis analysis;
        analysis.Run(g.list, g.At(c.exit));
        std::vector<int> sizes;
        for (const Loop *loop : analysis.Loops())
            sizes.push_back(loop->members.Count());
        EXPECT_EQ(sizes, c.loopSizes);
        EXPECT_EQ(analysis.Intervals().Count(), c.intervals);
    }

    // One block: its own only dominator and post-dominator. (Each graph
    // outlives the analysis that names its blocks.)
    BlockGraph one(1, {});
    // The same graph as the two-back-edges case. The loops are {1,2} from latch 2 and {1,3,2} from
    // latch 3.
    BlockGraph two(4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}, {3, 1}});
    BlockGraph unreached(3, {{0, 2}});
    // One analysis is reused over three graphs. The graphs are declared first, so they are
    // destroyed after it.
    DominatorAnalysis analysis;
    analysis.Run(one.list, one.At(0));
    EXPECT_EQ(Numbers(one.At(0)->dominatorList), std::vector<int>{0});
    EXPECT_EQ(Numbers(one.At(0)->postDominatorList), std::vector<int>{0});

    // Two loops on one header: each member lists both; the outermost is
    // the larger, the innermost the smaller.
    analysis.Run(two.list, two.At(3));
    // Blocks 1 and 2 lie in both loops, while block 3 lies only in the larger one.
    EXPECT_EQ(two.At(1)->loops.Count(), 2);
    EXPECT_EQ(two.At(2)->loops.Count(), 2);
    EXPECT_EQ(two.At(1)->OutermostLoop()->members.Count(), 3);
    EXPECT_EQ(two.At(1)->InnermostLoop()->members.Count(), 2);
    EXPECT_EQ(two.At(3)->OutermostLoop(), two.At(3)->loops[0]) << "one loop: that loop";
    EXPECT_EQ(two.At(2)->OutermostLoop(), nullptr) << "heads none of its two loops";

    // Unreached: every block dominates it; it joins the first interval.
    analysis.Run(unreached.list, unreached.At(2));
    // Block 1 has no predecessors. Removing any block keeps it unreached, so all three blocks
    // dominate it.
    EXPECT_EQ(Numbers(unreached.At(1)->dominatorList), (std::vector<int>{0, 1, 2}));
    // The rescan takes block 1 first, since it has no predecessors, then block 2, whose only
    // predecessor is 0.
    EXPECT_EQ(Numbers(*analysis.Intervals()[0]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(analysis.IndexOf(unreached.At(2)), 2);
    EXPECT_EQ(analysis.IndexOf(nullptr), 0);
}

TEST(DominatorAnalysis, ReleaseEmptiesLoopListsAndAnEmptyListDoesNothing)
{
    BlockGraph g(3, {{0, 1}, {1, 1}, {1, 2}});
    DominatorAnalysis analysis;
    analysis.Run(g.list, g.At(2));
    ASSERT_EQ(g.At(1)->loops.Count(), 1);
    // Release must also empty each block's loop list, not only the analysis's own list.
    analysis.Release();
    EXPECT_EQ(g.At(1)->loops.Count(), 0);
    EXPECT_EQ(analysis.Loops().Count(), 0);
    GrowableArray<BasicBlock *> none;
    // An empty block list with no exit must run and produce no intervals.
    analysis.Run(none, nullptr);
    EXPECT_EQ(analysis.Intervals().Count(), 0);
}

TEST(DominatorAnalysis, DeepWalksUseNoCallStack)
{
    // The numbering walks 60,000 blocks deep along the chain; every block
    // is also reached from the entry and leads to the exit, so the sets
    // stay small.
    const int n = 60000;
    Edges edges;
    // Block 0 jumps to every middle block, and each middle block falls through and also jumps to
    // the last block. The edge n-2→n-1 therefore appears twice.
    for (int i = 1; i + 1 < n; ++i)
        edges.emplace_back(0, i);
    for (int i = 1; i + 1 < n; ++i) {
        edges.emplace_back(i, i + 1);
        edges.emplace_back(i, n - 1);
    }
    BlockGraph g(n, edges);
    DominatorAnalysis analysis;
    // A recursive walk of 60,000 blocks would be one frame per block of the chain. The analysis
    // must finish without that.
    analysis.Run(g.list, g.At(n - 1));
    // All n blocks are reached and block 0 finishes last, so it gets 1.
    EXPECT_EQ(g.At(0)->dfoNumber, 1);
    // Block n-2 is reached both directly from 0 and along the chain, so its closest dominator is
    // 0.
    EXPECT_EQ(g.At(n - 2)->idom, g.At(0));
    EXPECT_EQ(g.At(n - 2)->ipdom, g.At(n - 1));
    EXPECT_EQ(analysis.Intervals().Count(), 1);
}

TEST(DominatorAnalysis, ListsBeyondTheBudgetAreNotMade)
{
    // A chain of 6,000 blocks: its dominator lists would hold 18M entries.
    const int n = 6000;
    Edges edges;
    for (int i = 0; i + 1 < n; ++i)
        edges.emplace_back(i, i + 1);
    // The back edge makes blocks n/2..n-1 a loop of 3,000 members.
    edges.emplace_back(n - 1, n / 2);
    BlockGraph g(n, edges);
    DominatorAnalysis analysis;
    // Clearing the error record first makes the count and last message refer to this run alone; it
    // is cleared again at the end for the tests that follow.
    ResetReportedErrors();
    analysis.Run(g.list, g.At(n - 1));
    EXPECT_GE(ReportedErrorCount(), 1);
    EXPECT_STREQ(LastReportedError(), "out of memory");
    EXPECT_TRUE(g.At(n - 1)->dominatorList.IsEmpty());
    // What needs no lists is there.
    EXPECT_EQ(g.At(n - 1)->idom, g.At(n - 2));
    ASSERT_EQ(analysis.Loops().Count(), 1);
    EXPECT_EQ(analysis.Loops()[0]->members.Count(), n / 2);
    ResetReportedErrors();
}

TEST(Loop, Classify)
{
    struct Case {
        const char *what;
        Edges edges;
        std::vector<int> members; // header, latch, others
        int kind, follow;
    } cases[] = {
        {"header and latch both leave: from the header", {{0, 1}, {0, 2}, {1, 0}, {1, 3}}, {0, 1}, kLoopPreTested, 2},
        {"header's second successor leaves", {{0, 2}, {0, 1}, {1, 0}}, {0, 1}, kLoopPreTested, 2},
        {"latch leaves", {{0, 1}, {1, 3}, {1, 0}}, {0, 1}, kLoopPostTested, 3},
        {"exit elsewhere: lowest number", {{0, 1}, {1, 4}, {4, 3}, {4, 2}, {4, 0}}, {0, 4, 1}, kLoopOther, 2},
        {"no exit", {{0, 1}, {1, 0}}, {0, 1}, kLoopOther, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses five blocks, so member numbers up to 4 are valid whatever the edges.
        BlockGraph g(5, c.edges);
        // The constructor takes header and latch; other members are appended after them, in the
        // table's order.
        Loop loop(g.At(c.members[0]), g.At(c.members[1]));
        for (size_t i = 2; i < c.members.size(); ++i)
            loop.members.Append(g.At(c.members[i]));
        EXPECT_EQ(loop.Classify(), c.kind);
        EXPECT_EQ(loop.kind, c.kind);
        // A null follow is compared as -1, as in the no-exit case.
        EXPECT_EQ(loop.follow ? loop.follow->number : -1, c.follow);
    }
    BlockGraph self(1, {{0, 0}});
    Loop one(self.At(0), self.At(0));
    EXPECT_EQ(one.members.Count(), 1) << "a one-block loop has one member";
}

TEST(BasicBlockDump, DominatorLinesAndLoopsBrokenEvery16Members)
{
    const int n = 20;
    Edges edges;
    for (int i = 0; i + 1 < n; ++i)
        edges.emplace_back(i, i + 1);
    // Blocks 1..19 form one loop through the back edge 19→1. Block 2 is thus dominated by 0, 1 and
    // 2, and post-dominated by itself and every later block.
    edges.emplace_back(n - 1, 1);
    BlockGraph g(n, edges);
    DominatorAnalysis analysis;
    analysis.Run(g.list, g.At(n - 1));
    String text;
    g.At(2)->DumpDominators(text);
    // Run alone leaves the frontier line empty here; the frontier is filled by ComputeFrontierOf,
    // which this test does not call. The loop members follow the backward walk from latch 19 down
    // to block 2.
    EXPECT_EQ(std::string(text.Text()),
              "// Dominators: L0   L1   L2   \n"
              "// Post Dominators: L2   L3   L4   L5   L6   L7   L8   L9   L10  L11  L12  L13  L14  L15  L16  L17  L18  "
              "L19  \n"
              "// Imm.Dominator: L1     ---  Imm.PostDominator: L3   \n"
              "// Dominator Tree: L3   \n"
              "// PostDominator Tree: L1   \n"
              "// Dominance Frontier: \n"
              "// Loops: L0=H1  B19  B18  B17  B16  B15  B14  B13  B12  B11  B10  B9  B8  B7  B6  \n"
              "//        B5  B4  B3  B2  \n");
    // A block belonging to no graph or analysis must dump nothing at all.
    BasicBlock dead(nullptr);
    String none;
    dead.DumpDominators(none);
    EXPECT_STREQ(none.Text(), "") << "nothing for a dead block";
}

} // namespace
