// Single-assignment values: constants and import pointers held by
// temporaries written once go into their uses.
//
// Over every node of every expression statement (BuildCallTree order):
//   t = c; ... f(t) ...                  => ... f(c) ...      t written once
//   t = *(cast)&__imp__NAME; ... t ...   => ... __imp__NAME ...
//   x * c1 + c2                          => c2 + x * c1
// A temporary written by two assignments keeps every use. Assignments are
// taken from the last to the first; within one, the uses in collection
// order, left operand before right.
//
// The destinations are keyed by their shape (node kind and temporary
// number), so each node's operands are looked up once instead of being
// compared with every assignment.
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "binfile/Symbol.h"
#include "decompiler/Proc.h"
#include "ir/ExprNode.h"
#include "ir/Location.h"
#include "ir/NodeSet.h"

namespace {

// The shape of a temporary location node without operands: what
// ExprNode::SameTree compares for such a node.
struct TempKey {
    uint32_t nodeKind;
    int64_t number;
    bool operator==(const TempKey &other) const { return nodeKind == other.nodeKind && number == other.number; }
};

struct TempKeyHash {
    size_t operator()(const TempKey &key) const
    {
        return std::hash<int64_t>()(key.number) * 31 + key.nodeKind;
    }
};

// A temporary's location node (48, 49) without operands, the only shape an
// assignment destination takes here.
bool IsTempLeaf(const ExprNode *node)
{
    return ExprNode::IsRegisterOrStack(node) && !ExprNode::IsRegister(node) && !node->left && !node->right;
}

TempKey KeyOf(const ExprNode *node)
{
    return TempKey{node->kind, node->payload.location->value};
}

// One operand slot of a node that reads a temporary.
struct UseSlot {
    ExprNode *node;
    bool left;
};

// The symbol node of "*(cast)&SYMBOL" when SYMBOL's name begins with
// "__imp__"; none otherwise.
ExprNode *ImportSlotSymbol(const ExprNode *source)
{
    if (!source || source->kind != kExprDeref)
        return nullptr;
    const ExprNode *cast = source->left;
    if (!cast || cast == source || cast->kind != kExprCast)
        return nullptr;
    const ExprNode *address = cast->left;
    if (!address || address == cast || address->kind != kExprAddressOf)
        return nullptr;
    ExprNode *symbol = address->left;
    if (!symbol || symbol == address || symbol->kind != kExprSymbol || !symbol->payload.symbol)
        return nullptr;
    static const char kPrefix[] = "__imp__";
    return std::strncmp(symbol->payload.symbol->NameText(), kPrefix, sizeof kPrefix - 1) == 0 ? symbol : nullptr;
}

} // namespace

bool Proc::ComputeFrame()
{
    GrowableArray<ExprNode *> nodes;
    BuildCallTree(nodes);
    return ComputeFrame(nodes);
}

bool Proc::ComputeFrame(const GrowableArray<ExprNode *> &nodes)
{
    const int count = nodes.Count();
    // Assignments per destination shape, and every operand slot that reads
    // a temporary, by the temporary's shape, in collection order.
    std::unordered_map<TempKey, int, TempKeyHash> writes;
    std::unordered_map<TempKey, std::vector<UseSlot>, TempKeyHash> uses;
    for (int i = 0; i < count; ++i) {
        ExprNode *n = nodes.At(i);
        if (!n)
            continue;
        if (n->kind == kExprAssign) {
            if (IsTempLeaf(n->left))
                ++writes[KeyOf(n->left)];
            continue;
        }
        if (n->left != n && IsTempLeaf(n->left))
            uses[KeyOf(n->left)].push_back(UseSlot{n, true});
        if (n->right != n && IsTempLeaf(n->right))
            uses[KeyOf(n->right)].push_back(UseSlot{n, false});
    }

    bool replaced = false;
    for (int i = count - 1; i >= 0; --i) {
        ExprNode *a = nodes.At(i);
        if (!a || a->kind != kExprAssign || !IsTempLeaf(a->left) || a->left == a)
            continue;
        const TempKey key = KeyOf(a->left);
        if (writes[key] != 1)
            continue; // written more than once
        ExprNode *value = ImportSlotSymbol(a->right);
        if (!value && a->right != a && ExprNode::IsConstant(a->right))
            value = a->right;
        if (!value)
            continue;
        auto found = uses.find(key);
        if (found == uses.end())
            continue;
        const ExprNode *destination = a->left;
        for (const UseSlot &slot : found->second) {
            ExprNode *&operand = slot.left ? slot.node->left : slot.node->right;
            // A slot already given a value reads no temporary any more.
            if (operand == value || !IsTempLeaf(operand) || !ExprNode::SameTree(operand, destination))
                continue;
            operand = value;
            replaced = true;
        }
    }

    // x * c1 + c2 => c2 + x * c1, each node once even when collected twice
    // (swapping it twice would undo the swap).
    NodeSet swapped;
    for (int i = count - 1; i >= 0; --i) {
        ExprNode *n = nodes.At(i);
        if (!n || n->kind != kExprAdd || !n->left || n->left == n || n->left->kind != kExprMul ||
            n->left->right == n->left || !ExprNode::IsConstant(n->left->right) || n->right == n ||
            !ExprNode::IsConstant(n->right))
            continue;
        if (!swapped.Insert(n))
            continue;
        ExprNode *product = n->left;
        n->left = n->right;
        n->right = product;
    }
    return replaced;
}
