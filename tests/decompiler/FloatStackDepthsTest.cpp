// Depths of the x87 stack before each instruction: straight code, call
// results, loops and merges, and the cases that must leave the registers
// named from the top (unknown effects, several fitting depths, broken
// rules).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decompiler/FloatStackDepths.h"

namespace {

// One block per string, steps by letter: 'l' a load (push 1), 's' a store
// that pops (needs 1), 'a' a popping two-operand operation (needs 2, pops
// 1), 'o' an operation on st0 (needs 1), 'c' a call, 'r' a return, 'u' an
// unknown effect, '.' something else. "->" and the successor indexes
// follow; "?" in the depths marks a step without one.
struct Graph {
    const char *blocks[4];
};

FloatStackStep Step(char c)
{
    FloatStackStep s;
    switch (c) {
    case 'l': s.kind = FloatStackStep::kStack; s.push = 1; break;
    case 's': s.kind = FloatStackStep::kStack; s.push = -1; s.need = 1; break;
    case 'a': s.kind = FloatStackStep::kStack; s.push = -1; s.need = 2; break;
    case 'o': s.kind = FloatStackStep::kStack; s.need = 1; break;
    case 'c': s.kind = FloatStackStep::kCall; break;
    case 'r': s.kind = FloatStackStep::kReturn; break;
    case 'u': s.kind = FloatStackStep::kUnknown; break;
    default: break;
    }
    return s;
}

std::vector<FloatStackBlock> Build(const Graph &g)
{
    std::vector<FloatStackBlock> blocks;
    for (const char *text : g.blocks) {
        if (!text)
            break;
        FloatStackBlock block;
        const std::string s(text);
        const size_t arrow = s.find("->");
        for (char c : s.substr(0, arrow))
            if (c != ' ')
                block.steps.push_back(Step(c));
        if (arrow != std::string::npos)
            for (char c : s.substr(arrow + 2))
                if (c >= '0' && c <= '9')
                    block.successors.push_back(c - '0');
        blocks.push_back(block);
    }
    return blocks;
}

std::string Show(const std::vector<std::vector<int>> &depths)
{
    std::string out;
    for (const auto &block : depths) {
        if (!out.empty())
            out += '|';
        for (int d : block)
            out += d < 0 ? '?' : static_cast<char>('0' + d);
    }
    return out;
}

struct Case {
    const char *name;
    Graph graph;
    bool named;
    const char *depths; // checked when named
};

const Case kCases[] = {
    {"load, operate, store", {{"l o s r"}}, true, "0110"},
    // The callee's result is on the stack when a store follows the call;
    // a result pushed on top of it is combined with it.
    {"call result stored", {{"c s r"}}, true, "010"},
    {"call result used under a load", {{"c l a s r"}}, true, "01210"},
    // After the last call nothing tells whether a result came back: the
    // return has no single depth, and needs none.
    {"call result dropped", {{"c . s c r"}}, true, "0110?"},
    // A loop adding into a value kept on the stack, then a branch on the
    // way out that leaves one value on both paths.
    {"loop and merge",
     {{"l -> 1", "l o a -> 1 2", ". -> 3", "r"}},
     true,
     "0|122|1|1"},
    {"merge of two pushes", {{". -> 1 2", "l -> 3", "l -> 3", "s r"}}, true, "0|0|0|10"},
    // Whether the callee left a result cannot be told: the load and store
    // fit both depths.
    {"several depths fit", {{"c l s r"}}, false, ""},
    {"unknown effect", {{"l u s r"}}, false, ""},
    {"call with a value on the stack", {{"l c s r"}}, false, ""},
    {"pop of the empty stack", {{"s r"}}, false, ""},
    {"paths arrive at different depths", {{". -> 1 2", "l -> 3", ". -> 3", "s r"}}, false, ""},
    {"more than eight values", {{"l l l l l l l l l r"}}, false, ""},
};

TEST(FloatStackDepthsTest, DepthsFromTheRules)
{
    for (const Case &c : kCases) {
        std::vector<std::vector<int>> depths;
        const bool named = SolveFloatStackDepths(Build(c.graph), 0, depths);
        EXPECT_EQ(named, c.named) << c.name << ": " << Show(depths);
        if (c.named && named)
            EXPECT_EQ(Show(depths), c.depths) << c.name;
    }
}

TEST(FloatStackDepthsTest, BlocksNotReachedAndBadIndexes)
{
    // A block no path reaches asks nothing; successors out of range are
    // ignored, and an entry out of range names nothing.
    std::vector<FloatStackBlock> blocks = Build({{"l s r -> 9", "s s s"}});
    std::vector<std::vector<int>> depths;
    EXPECT_TRUE(SolveFloatStackDepths(blocks, 0, depths));
    EXPECT_EQ(Show(depths), "010|???");
    EXPECT_FALSE(SolveFloatStackDepths(blocks, 5, depths));
    EXPECT_FALSE(SolveFloatStackDepths({}, 0, depths));
}

} // namespace
