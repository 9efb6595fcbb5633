// ExprTree: the expression of one statement: its root node, the sets of the
// locations it reads, writes and leaves live, and the pools its nodes and
// locations come from. Built from the micro-code of one instruction; holds
// the local rewrites the pipeline applies (identities, the select idiom,
// constant folding, self-operations) and the printer with the liveness
// annotation.
#pragma once

#include <cstdint>
#include <type_traits>

class BitSet;
class ExprNode;
class InsnCode;
class Location;
class PoolAllocator;
class TStream;

class ExprTree {
public:
    // A tree of `root` (may be none) over the pools (none: the current
    // procedure context's); all four sets absent.
    explicit ExprTree(ExprNode *root = nullptr, PoolAllocator *nodePool = nullptr,
                      PoolAllocator *locPool = nullptr)
        : root(root), nodePool(nodePool), locPool(locPool)
    {
    }

    // Makes the four set references absent; the root stays.
    void Clear() { liveout = defsNotUses = defs = uses = nullptr; }

    // The tree of one instruction's micro-code: one statement tree per
    // micro-instruction, several chained through sequence nodes
    // (kExprSequence); no root without micro-instructions. Uses the given
    // pools from now on; the four sets become absent. Locations holding a
    // name are remembered by the current procedure context, which frees
    // the names.
    void Build(InsnCode &code, PoolAllocator *nodePool, PoolAllocator *locPool);

    // The select idiom, then identity removal, over the whole tree.
    void Simplify();
    // Folds constant operands below and at `node`; the (possibly new) node.
    ExprNode *FoldConstants(ExprNode *node);
    // Rewrites operations on two equal operands, and those whose constant
    // operand decides the value (x | -1, x & 0), below and at `node`; the
    // (possibly new) node.
    ExprNode *SimplifySelfOps(ExprNode *node);
    // The folds of conditions used as values (selects of 0 and 1, the
    // bitwise operations of conditions) below and at the node; answers
    // the node's replacement.
    ExprNode *FoldConditionValues(ExprNode *node);
    // SimplifySelfOps on the root.
    void SimplifySelfOps();
    // The negation of a condition as a node of its own.
    ExprNode *NegatedCopy(ExprNode *condition);
    // Whether the tree only reads: no assignment, call, increment, push,
    // pop or assembly statement.
    static bool OnlyReads(const ExprNode *tree);
    // A new node of that kind over the two operands.
    ExprNode *Logical(uint32_t kind, ExprNode *left, ExprNode *right, int16_t size);
    // condition ? whenTrue : whenFalse, as the select node and the node of
    // its two values.
    ExprNode *Select(ExprNode *condition, ExprNode *whenTrue, ExprNode *whenFalse, int16_t size);
    // x < 0 for an unsigned shift of x right by all but its sign bit;
    // none for any other node.
    ExprNode *SignBitTest(ExprNode *node);

    // A kExprConstant node of that value and size 0 from the node pool.
    ExprNode *NewConstant(int64_t value);
    // A node of that kind from the node pool.
    ExprNode *NewNode(uint32_t kind);
    // A copy of `from` from the location pool.
    Location *NewLocation(const Location &from);

    // The label number when the root is a kExprLabel node; else -1, also
    // for a missing tree.
    static int LabelNumber(const ExprTree *tree);

    // The root's text; with gShowLiveness on, followed by
    // "   /* uses: ...; defs: ...; liveout: ...; */".
    void Print(TStream &out) const;

    ExprNode *root = nullptr;
    BitSet *liveout = nullptr;     // live after the statement (a copy of uses before liveness)
    BitSet *defsNotUses = nullptr; // definitions minus uses (set by liveness)
    BitSet *defs = nullptr;        // locations the statement writes
    BitSet *uses = nullptr;        // locations the statement reads
    PoolAllocator *nodePool = nullptr; // nodes of this tree; not owned
    PoolAllocator *locPool = nullptr;  // locations of this tree; not owned
};

static_assert(std::is_trivially_destructible<ExprTree>::value, "pooled records are never destroyed");
