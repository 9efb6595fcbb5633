// What the ways into each block write: the spread answers every block as a
// walk back over its predecessors does, loops, blocks that were never
// noted and blocks the spread never met included.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <unordered_set>
#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/PriorBlockWrites.h"

namespace {

struct Graph {
    std::vector<std::unique_ptr<BasicBlock>> made;

    explicit Graph(int count)
    {
        for (int i = 0; i < count; ++i)
            made.emplace_back(new BasicBlock(nullptr));
    }
    BasicBlock *operator[](int i) const { return made[static_cast<size_t>(i)].get(); }
    void Link(int from, int to)
    {
        made[static_cast<size_t>(from)]->successors.Append(made[static_cast<size_t>(to)].get());
        made[static_cast<size_t>(to)]->predecessors.Append(made[static_cast<size_t>(from)].get());
    }
};

struct Answer {
    std::vector<char> written;
    bool called = false;
};

Answer Ask(const PriorBlockWrites &prior, const BasicBlock *block, int registers)
{
    Answer answer;
    answer.written.assign(static_cast<size_t>(registers), 0);
    prior.Into(block, answer.written, answer.called);
    return answer;
}

} // namespace

TEST(PriorBlockWrites, LoopsAndBlocksNeverNoted)
{
    // 0 -> 1 -> 2 -> 1 (a loop), 2 -> 3; 4 is a predecessor of 0 that is
    // never noted; 5 follows 3 and is neither noted nor anyone's
    // predecessor.
    Graph g(6);
    g.Link(4, 0);
    g.Link(0, 1);
    g.Link(1, 2);
    g.Link(2, 1);
    g.Link(2, 3);
    g.Link(3, 5);
    const int registers = 70; // past one word of bits
    PriorBlockWrites prior(registers);
    prior.Note(g[0], {1, 200, -1}, false); // out of range: ignored
    prior.Note(g[1], {65}, false);
    prior.Note(g[2], {2}, true);
    prior.Note(g[2], {3}, false); // notes add up
    prior.Note(g[3], {69}, false);
    prior.Spread();

    auto regs = [](const Answer &a) {
        std::vector<int> out;
        for (size_t r = 0; r < a.written.size(); ++r)
            if (a.written[r])
                out.push_back(static_cast<int>(r));
        return out;
    };
    const Answer entry = Ask(prior, g[0], registers);
    EXPECT_EQ(regs(entry), std::vector<int>{});
    EXPECT_FALSE(entry.called);
    // On the loop: its own writes come back round, with 2's call.
    const Answer head = Ask(prior, g[1], registers);
    EXPECT_EQ(regs(head), (std::vector<int>{1, 2, 3, 65}));
    EXPECT_TRUE(head.called);
    EXPECT_EQ(regs(Ask(prior, g[3], registers)), (std::vector<int>{1, 2, 3, 65}));
    // Met by no spread: walked back to 3.
    const Answer after = Ask(prior, g[5], registers);
    EXPECT_EQ(regs(after), (std::vector<int>{1, 2, 3, 65, 69}));
    EXPECT_TRUE(after.called);
}

TEST(PriorBlockWrites, AgreesWithAWalkBackOnRandomGraphs)
{
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const int count = 1 + static_cast<int>(random() % 40);
        const int registers = 1 + static_cast<int>(random() % 130);
        Graph g(count);
        const int edges = static_cast<int>(random() % (3 * count));
        for (int e = 0; e < edges; ++e)
            g.Link(static_cast<int>(random() % count), static_cast<int>(random() % count));
        PriorBlockWrites prior(registers);
        std::vector<std::vector<int>> own(static_cast<size_t>(count));
        std::vector<char> calls(static_cast<size_t>(count), 0);
        // Some blocks are left out of the notes.
        for (int b = 0; b < count; ++b) {
            if (random() % 5 == 0)
                continue;
            for (int k = static_cast<int>(random() % 4); k > 0; --k)
                own[static_cast<size_t>(b)].push_back(static_cast<int>(random() % registers));
            calls[static_cast<size_t>(b)] = random() % 7 == 0;
            prior.Note(g[b], own[static_cast<size_t>(b)], calls[static_cast<size_t>(b)] != 0);
        }
        prior.Spread();
        for (int b = 0; b < count; ++b) {
            Answer expected;
            expected.written.assign(static_cast<size_t>(registers), 0);
            std::vector<const BasicBlock *> work(g[b]->predecessors.begin(), g[b]->predecessors.end());
            std::unordered_set<const BasicBlock *> seen;
            while (!work.empty()) {
                const BasicBlock *p = work.back();
                work.pop_back();
                if (!seen.insert(p).second)
                    continue;
                int at = 0;
                while (g[at] != p)
                    ++at;
                for (int r : own[static_cast<size_t>(at)])
                    expected.written[static_cast<size_t>(r)] = 1;
                expected.called = expected.called || calls[static_cast<size_t>(at)];
                work.insert(work.end(), p->predecessors.begin(), p->predecessors.end());
            }
            const Answer got = Ask(prior, g[b], registers);
            EXPECT_EQ(got.written, expected.written) << "round " << round << " block " << b;
            EXPECT_EQ(got.called, expected.called) << "round " << round << " block " << b;
        }
    }
}
