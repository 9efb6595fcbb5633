// Speed of the expression-node walks on a tree of 100,000 nodes that
// shares its subtrees: collecting every node once and printing the tree.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/PoolAllocator.h"
#include "foundation/String.h"
#include "ir/ExprNode.h"
#include "ircore/Location.h"
#include "ir/ProcContext.h"

namespace {

const int kNodes = 100000;

// A tree of kNodes distinct nodes: additions and multiplications over
// named places and constants, each new node taking as its left operand the
// node made just before (so the tree runs 100,000 deep) and as its right
// operand one of 16 shared leaves or one of 64 shared small subtrees.
struct SharedTree {
    PoolAllocator nodes{"bench.nodes", sizeof(ExprNode)};
    PoolAllocator locs{"bench.locs", sizeof(Location)};
    ProcContext context;
    ExprNode *root = nullptr;

    SharedTree()
    {
        context.nodePool = &nodes;
        context.locPool = &locs;
        std::vector<ExprNode *> made;
        Location x;
        x.kind = kLocName;
        x.name = "x";
        for (int i = 0; i < 16; ++i) {
            ExprNode *leaf = context.NewNode(i % 2 ? kExprConstant : kExprLocation);
            if (i % 2)
                leaf->payload.value = i * 1000;
            else
                leaf->payload.location = context.NewLocation(x);
            made.push_back(leaf);
        }
        std::vector<ExprNode *> small;
        for (int i = 0; i < 64; ++i) {
            ExprNode *node = context.NewNode(kExprSub);
            node->left = made[i % 16];
            node->right = made[(i + 5) % 16];
            made.push_back(node);
            small.push_back(node);
        }
        ExprNode *last = made.back();
        while (static_cast<int>(made.size()) < kNodes) {
            size_t n = made.size();
            ExprNode *node = context.NewNode(n % 3 ? kExprAdd : kExprMul);
            node->left = last;
            node->right = n % 7 ? made[n % 16] : small[n % 64];
            made.push_back(node);
            last = node;
        }
        root = made.back();
    }
};

SharedTree &Tree()
{
    static SharedTree tree;
    return tree;
}

void CollectNodes(benchmark::State &state)
{
    SharedTree &tree = Tree();
    GrowableArray<ExprNode *> list;
    for (auto _ : state) {
        ExprNode::CollectNodes(tree.root, list);
        benchmark::DoNotOptimize(list.Count());
    }
    state.counters["nodes"] = list.Count();
}
BENCHMARK(CollectNodes)->Unit(benchmark::kMillisecond);

void Print(benchmark::State &state)
{
    SharedTree &tree = Tree();
    ProcContextScope scope(&tree.context);
    size_t bytes = 0;
    for (auto _ : state) {
        String text;
        ExprNode::Print(tree.root, text);
        bytes = text.Length();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(Print)->Unit(benchmark::kMillisecond);

} // namespace
