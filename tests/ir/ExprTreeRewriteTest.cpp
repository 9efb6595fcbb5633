// Expression-tree rewrites: constant folding, identities, the select idiom
// and self-operations, each checked by the printed result and by the value
// of the tree before and after in the width of its nodes.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "binfile/Type.h"
#include "ir/ExprTree.h"
#include "tests/ir/ExprTestTools.h"
#include "tests/support/ExprTreeEvaluator.h"

namespace {

// Test fixture for the rewrites of ExprTree. The using-declarations make ExprTest's C, N and V
// public, because the case tables call them through a fixture reference inside lambdas.
class ExprTreeRewrite : public ExprTest {
public:
    // The case tables build their trees through these.
    using ExprTest::C;
    using ExprTest::N;
    using ExprTest::V;

    // Wraps an existing root together with the fixture's nodes and locs, so each test rewrites
    // nodes it built itself. A null root is allowed and gives an empty tree.
    ExprTree Tree(ExprNode *root) { return ExprTree(root, &nodes, &locs); }

    // c ? p : q
    ExprNode *Sel(ExprNode *c, ExprNode *p, ExprNode *q) { return N(kExprSelect, c, N(kExprSelect, p, q)); }

    // Sets the size of every node of the tree.
    void Size(ExprNode *root, int bytes)
    {
        // CollectNodes gathers every node under root, including the constants W made. Each node
        // then gets the same width, so the rewrite and EvaluateExprTreeInWidth both see a single
        // width. Callers pass 1, 2, 4 or 8.
        GrowableArray<ExprNode *> all;
        ExprNode::CollectNodes(root, all);
        for (int i = 0; i < all.Count(); ++i)
            all[i]->size = static_cast<int16_t>(bytes);
    }

    // A constant of that width: the value sign-extended, as the
    // translators hand constants over.
    ExprNode *W(int64_t value, int bytes)
    {
        // Moves the low 8*bytes bits to the top and shifts them back arithmetically. For example,
        // W(0xF0, 1) uses shift 56 and gives -16, W(0x3C, 1) stays 0x3C, and W(0x80, 1) gives
        // -128. At 8 bytes the value passes through unchanged.
        int shift = 64 - 8 * bytes;
        return C(bytes == 8 ? value : static_cast<int64_t>(static_cast<uint64_t>(value) << shift) >> shift);
    }
};

// Values of x, y and c that the tables evaluate their trees at.
const std::map<std::string, uint64_t> kSamples[] = {
    {{"x", 0}, {"y", 0}, {"c", 0}},
    {{"x", 5}, {"y", 9}, {"c", 1}},
    {{"x", 0xFFFFFFFFFFFFFFF9ull}, {"y", 2}, {"c", 0x80}},
    {{"x", 0x8000000000000000ull}, {"y", 0x7FFFFFFFFFFFFFFFull}, {"c", 0xFFFF}},
    {{"x", 0x12345678ABCDEF01ull}, {"y", 0x80000000ull}, {"c", 0x100}},
};

// Chooses the ExprTree entry point that a case runs: FoldConstants on the root, Simplify, or
// SimplifySelfOps.
enum class Rewrite { kFold, kSimplify, kSelfOps };

// One row of the width table. It names the tree, how to build it, which rewrite to run and what
// the result must print.
struct RewriteCase {
    // Shown in SCOPED_TRACE together with the width.
    const char *name;
    // Called once for each width, so every width gets freshly built nodes whose constants W has
    // sign-extended to that width.
    std::function<ExprNode *(ExprTreeRewrite &, int bytes)> make;
    // Selects the case of the switch that runs the rewrite.
    Rewrite rewrite;
    // The same text is expected at all four widths.
    const char *printed; // after the rewrite
    // When false, the evaluations before and after are both skipped. This holds for division or
    // remainder by zero, an unsigned-compare flag that makes no difference to evaluation, and an
    // assignment.
    bool valueKept;      // the value of the tree is the same before and after
};

// Runs every case at 1, 2, 4 and 8 bytes, checking the printed result and the value at each sample
// of kSamples.
TEST_F(ExprTreeRewrite, TablesAtEveryWidthKeepTheValue)
{
    using T = ExprTreeRewrite;
    // The folded constants come from the pairs. For example, x - 3 - 5 becomes x - 8, 0xF0 & 0x3C
    // is 0x30 (at 1 byte -16 & 0x3C is still 0x30), 1 | 6 is 7 and 5 ^ 3 is 6. Multiplication and
    // a mixed sub-add are not re-associated. A "stays" row expects the input printed back
    // unchanged.
    const RewriteCase cases[] = {
        // Folding.
        {"sub-sub", [](T &t, int w) { return t.N(kExprSub, t.N(kExprSub, t.V("x"), t.W(3, w)), t.W(5, w)); },
         Rewrite::kFold, "x - 8", true},
        {"add-add", [](T &t, int w) { return t.N(kExprAdd, t.N(kExprAdd, t.V("x"), t.W(3, w)), t.W(5, w)); },
         Rewrite::kFold, "x + 8", true},
        {"and-and", [](T &t, int w) { return t.N(kExprAnd, t.N(kExprAnd, t.V("x"), t.W(0xF0, w)), t.W(0x3C, w)); },
         Rewrite::kFold, "x & 0x30", true},
        {"or-or", [](T &t, int w) { return t.N(kExprOr, t.N(kExprOr, t.V("x"), t.W(1, w)), t.W(6, w)); },
         Rewrite::kFold, "x | 7", true},
        {"xor-xor", [](T &t, int w) { return t.N(kExprXor, t.N(kExprXor, t.V("x"), t.W(5, w)), t.W(3, w)); },
         Rewrite::kFold, "x ^ 6", true},
        {"mul-mul stays", [](T &t, int w) { return t.N(kExprMul, t.N(kExprMul, t.V("x"), t.W(3, w)), t.W(5, w)); },
         Rewrite::kFold, "x * 3 * 5", true},
        {"sub-add stays", [](T &t, int w) { return t.N(kExprSub, t.N(kExprAdd, t.V("x"), t.W(3, w)), t.W(5, w)); },
         Rewrite::kFold, "x + 3 - 5", true},
        {"sub-add cancelling", [](T &t, int w) { return t.N(kExprAdd, t.N(kExprSub, t.V("x"), t.W(1, w)), t.W(1, w)); },
         Rewrite::kFold, "x", true},
        {"add-sub cancelling", [](T &t, int w) { return t.N(kExprSub, t.N(kExprAdd, t.V("x"), t.W(7, w)), t.W(7, w)); },
         Rewrite::kFold, "x", true},
        {"negated twice", [](T &t, int w) { return t.N(kExprSub, t.W(0, w), t.N(kExprSub, t.W(0, w), t.V("x"))); },
         Rewrite::kFold, "x", true},
        {"constants", [](T &t, int w) {
             // Both operands fold first: 6 * 7 is 42 and 9 % 4 is 1, so the sum is 43, printed
             // 0x2b. All of these fit in one signed byte, so every width gives the same result.
             return t.N(kExprAdd, t.N(kExprMul, t.W(6, w), t.W(7, w)), t.N(kExprRem, t.W(9, w), t.W(4, w)));
         },
         Rewrite::kFold, "0x2b", true},
        {"division by 0 stays", [](T &t, int w) { return t.N(kExprDiv, t.W(7, w), t.W(0, w)); },
         Rewrite::kFold, "7 / 0", false},
        {"remainder by 0 stays", [](T &t, int w) { return t.N(kExprRem, t.V("x"), t.N(kExprSub, t.W(2, w), t.W(2, w))); },
         Rewrite::kFold, "x % 0", false},
        {"nested folds", [](T &t, int w) {
             // The inner xor folds first (12 ^ 10 is 6), which leaves x - 6 - 1. That pair is then
             // re-associated into x - 7.
             return t.N(kExprSub, t.N(kExprSub, t.V("x"), t.N(kExprXor, t.W(12, w), t.W(10, w))), t.W(1, w));
         },
         Rewrite::kFold, "x - 7", true},
        // Identities.
        {"x + 0", [](T &t, int w) { return t.N(kExprAdd, t.V("x"), t.W(0, w)); }, Rewrite::kSimplify, "x", true},
        {"x - 0", [](T &t, int w) { return t.N(kExprSub, t.V("x"), t.W(0, w)); }, Rewrite::kSimplify, "x", true},
        {"x | 0", [](T &t, int w) { return t.N(kExprOr, t.V("x"), t.W(0, w)); }, Rewrite::kSimplify, "x", true},
        {"x cmp 0", [](T &t, int w) { return t.N(kExprCompare, t.V("x"), t.W(0, w)); }, Rewrite::kSimplify, "x", true},
        {"x * 1", [](T &t, int w) { return t.N(kExprMul, t.V("x"), t.W(1, w)); }, Rewrite::kSimplify, "x", true},
        {"x / 1", [](T &t, int w) { return t.N(kExprDiv, t.V("x"), t.W(1, w)); }, Rewrite::kSimplify, "x", true},
        {"x & 0 stays", [](T &t, int w) { return t.N(kExprAnd, t.V("x"), t.W(0, w)); }, Rewrite::kSimplify, "x & 0", true},
        {"0 + x", [](T &t, int w) { return t.N(kExprAdd, t.W(0, w), t.V("x")); }, Rewrite::kSimplify, "x", true},
        {"0 | x", [](T &t, int w) { return t.N(kExprOr, t.W(0, w), t.V("x")); }, Rewrite::kSimplify, "x", true},
        {"0 - x stays", [](T &t, int w) { return t.N(kExprSub, t.W(0, w), t.V("x")); }, Rewrite::kSimplify, "0 - x", true},
        {"(x cmp y) == 0", [](T &t, int w) { return t.N(kExprEq, t.N(kExprCompare, t.V("x"), t.V("y")), t.W(0, w)); },
         Rewrite::kSimplify, "x == y", true},
        {"(x cmp y) != 0", [](T &t, int w) { return t.N(kExprNe, t.N(kExprCompare, t.V("x"), t.V("y")), t.W(0, w)); },
         Rewrite::kSimplify, "x != y", true},
        {"(x < y) != 0", [](T &t, int w) { return t.N(kExprNe, t.N(kExprLt, t.V("x"), t.V("y")), t.W(0, w)); },
         Rewrite::kSimplify, "x < y", true},
        {"(x < y) == 0", [](T &t, int w) { return t.N(kExprEq, t.N(kExprLt, t.V("x"), t.V("y")), t.W(0, w)); },
         Rewrite::kSimplify, "x >= y", true},
        {"(x >= y) == 0", [](T &t, int w) { return t.N(kExprEq, t.N(kExprGe, t.V("x"), t.V("y")), t.W(0, w)); },
         Rewrite::kSimplify, "x < y", true},
        {"(x == y) == 0", [](T &t, int w) { return t.N(kExprEq, t.N(kExprEq, t.V("x"), t.V("y")), t.W(0, w)); },
         Rewrite::kSimplify, "x != y", true},
        {"x >u 0", [](T &t, int w) { return t.N(kExprUGt, t.V("x"), t.W(0, w)); }, Rewrite::kSimplify, "x != 0", true},
        {"x <=u 0", [](T &t, int w) { return t.N(kExprULe, t.V("x"), t.W(0, w)); }, Rewrite::kSimplify, "x == 0", true},
        // An unsigned compare (a logical compare) makes the relation that
        // reads it unsigned; it is no difference to evaluate, so the value
        // is not compared.
        {"(x ucmp 0) > 0", [](T &t, int w) {
             // A compare against 0 that carries the unsigned-compare flag.
             ExprNode *compare = t.N(kExprCompare, t.V("x"), t.W(0, w));
             // The flag changes how the relation reading this compare is printed, not its value.
             // This is why the row's valueKept is false.
             compare->flags = ExprNode::kUnsignedCompare;
             // A signed greater-than of an unsigned compare against 0 prints as x != 0, since no
             // unsigned value is below 0.
             return t.N(kExprGt, compare, t.W(0, w));
         },
         Rewrite::kSimplify, "x != 0", false},
        {"(x > y) == 1 stays", [](T &t, int w) { return t.N(kExprEq, t.N(kExprGt, t.V("x"), t.V("y")), t.W(1, w)); },
         Rewrite::kSimplify, "x > y == 1", true},
        {"(x + 0) * 1 == 0", [](T &t, int w) {
             // The identities apply from the inside out: x + 0 becomes x, then x * 1 becomes x,
             // which leaves x == 0.
             return t.N(kExprEq, t.N(kExprMul, t.N(kExprAdd, t.V("x"), t.W(0, w)), t.W(1, w)), t.W(0, w));
         },
         Rewrite::kSimplify, "x == 0", true},
        // The select idiom, then the identities on what it made.
        {"select", [](T &t, int w) {
             // The two multipliers c != 0 and c == 0 are complements that are each 0 or 1, so
             // exactly one product survives the or. The pair therefore reads as a select on c !=
             // 0.
             return t.N(kExprOr, t.N(kExprMul, t.V("x"), t.N(kExprNe, t.V("c"), t.W(0, w))),
                        t.N(kExprMul, t.V("y"), t.N(kExprEq, t.V("c"), t.W(0, w))));
         },
         Rewrite::kSimplify, "c != 0 ? x : y", true},
        {"select of a relation", [](T &t, int w) {
             // The same idiom, with a relation as the tested value. Both sides test the same c <
             // y, so it still becomes a select.
             return t.N(kExprOr,
                        t.N(kExprMul, t.V("x"), t.N(kExprNe, t.N(kExprLt, t.V("c"), t.V("y")), t.W(0, w))),
                        t.N(kExprMul, t.V("y"), t.N(kExprEq, t.N(kExprLt, t.V("c"), t.V("y")), t.W(0, w))));
         },
         Rewrite::kSimplify, "c < y ? x : y", true},
        {"select over two conditions stays", [](T &t, int w) {
             // The conditions test different values (c and x), so they are not complements. The or
             // of products is kept.
             return t.N(kExprOr, t.N(kExprMul, t.V("x"), t.N(kExprNe, t.V("c"), t.W(0, w))),
                        t.N(kExprMul, t.V("y"), t.N(kExprEq, t.V("x"), t.W(0, w))));
         },
         Rewrite::kSimplify, "x * (c != 0) | y * (x == 0)", true},
        // Conditions used as values.
        {"c ? 1 : (!c ? 0 : y)", [](T &t, int w) {
             // Sel(c, p, q) is two nested select nodes. In the false arm x >= y holds, so the
             // inner select yields 0 and the whole is the 0/1 value of x < y.
             return t.Sel(t.N(kExprLt, t.V("x"), t.V("y")), t.W(1, w),
                          t.Sel(t.N(kExprGe, t.V("x"), t.V("y")), t.W(0, w), t.V("y")));
         },
         Rewrite::kSimplify, "x < y", true},
        {"c ? 0 : 1", [](T &t, int w) { return t.Sel(t.N(kExprLt, t.V("x"), t.V("y")), t.W(0, w), t.W(1, w)); },
         Rewrite::kSimplify, "x >= y", true},
        {"c ? 1 : b", [](T &t, int w) {
             // c ? 1 : b is 1 whenever c holds and b otherwise, which is c || b.
             return t.Sel(t.N(kExprLt, t.V("x"), t.V("y")), t.W(1, w), t.N(kExprEq, t.V("c"), t.V("y")));
         },
         Rewrite::kSimplify, "x < y || c == y", true},
        {"c ? 0 : b", [](T &t, int w) {
             // c ? 0 : b is nonzero only when c fails and b holds, so it prints with the negated
             // relation: x >= y && c == y.
             return t.Sel(t.N(kExprLt, t.V("x"), t.V("y")), t.W(0, w), t.N(kExprEq, t.V("c"), t.V("y")));
         },
         Rewrite::kSimplify, "x >= y && c == y", true},
        {"c ? b : 0", [](T &t, int w) {
             // c ? b : 0 is b only where c holds, which is c && b.
             return t.Sel(t.N(kExprLt, t.V("x"), t.V("y")), t.N(kExprEq, t.V("c"), t.V("y")), t.W(0, w));
         },
         Rewrite::kSimplify, "x < y && c == y", true},
        {"c ? b : 1", [](T &t, int w) {
             // c ? b : 1 is 1 wherever c fails, so it becomes the negated relation or-ed with b.
             return t.Sel(t.N(kExprLt, t.V("x"), t.V("y")), t.N(kExprEq, t.V("c"), t.V("y")), t.W(1, w));
         },
         Rewrite::kSimplify, "x >= y || c == y", true},
        {"c ? x : (c ? y : c)", [](T &t, int) {
             // The inner select sits in the false arm of the same condition, where that condition
             // is known false. It therefore reduces to its false arm c.
             return t.Sel(t.N(kExprLt, t.V("x"), t.V("y")), t.V("x"),
                          t.Sel(t.N(kExprLt, t.V("x"), t.V("y")), t.V("y"), t.V("c")));
         },
         Rewrite::kSimplify, "x < y ? x : c", true},
        {"c ? (!c ? y : x) : c", [](T &t, int) {
             // The inner select tests x >= y inside the arm where x < y holds. That test is false
             // there, so the inner select yields x.
             return t.Sel(t.N(kExprLt, t.V("x"), t.V("y")),
                          t.Sel(t.N(kExprGe, t.V("x"), t.V("y")), t.V("y"), t.V("x")), t.V("c"));
         },
         Rewrite::kSimplify, "x < y ? x : c", true},
        {"c ? x : y stays", [](T &t, int) { return t.Sel(t.N(kExprLt, t.V("x"), t.V("y")), t.V("x"), t.V("y")); },
         Rewrite::kSimplify, "x < y ? x : y", true},
        {"(b1 | b2) != 0", [](T &t, int w) {
             // An or of two 0/1 relations is nonzero exactly when either holds, so != 0 turns it
             // into ||.
             return t.N(kExprNe, t.N(kExprOr, t.N(kExprLt, t.V("x"), t.V("y")), t.N(kExprEq, t.V("c"), t.W(0, w))),
                        t.W(0, w));
         },
         Rewrite::kSimplify, "x < y || c == 0", true},
        {"(b1 & b2) == 0", [](T &t, int w) {
             // An and of two relations is zero exactly when they do not both hold, which becomes
             // the negation of &&.
             return t.N(kExprEq, t.N(kExprAnd, t.N(kExprLt, t.V("x"), t.V("y")), t.N(kExprEq, t.V("c"), t.V("y"))),
                        t.W(0, w));
         },
         Rewrite::kSimplify, " !(x < y && c == y)", true},
        {"b ^ 1", [](T &t, int w) { return t.N(kExprXor, t.N(kExprLt, t.V("x"), t.V("y")), t.W(1, w)); },
         Rewrite::kSimplify, "x >= y", true},
        {"x | b stays", [](T &t, int) { return t.N(kExprOr, t.V("x"), t.N(kExprLt, t.V("c"), t.V("y"))); },
         Rewrite::kSimplify, "x | c < y", true},
        // Self-operations.
        {"x - x", [](T &t, int) { return t.N(kExprSub, t.V("x"), t.V("x")); }, Rewrite::kSelfOps, "0", true},
        {"x ^ x", [](T &t, int) { return t.N(kExprXor, t.V("x"), t.V("x")); }, Rewrite::kSelfOps, "0", true},
        {"x & x", [](T &t, int) { return t.N(kExprAnd, t.V("x"), t.V("x")); }, Rewrite::kSelfOps, "x - 0", true},
        {"x | x", [](T &t, int) { return t.N(kExprOr, t.V("x"), t.V("x")); }, Rewrite::kSelfOps, "x - 0", true},
        {"(x + 1) - (x + 1)", [](T &t, int w) {
             // The two operands come from separate calls with the same arguments. The expected 0
             // shows that equal operands are matched by their contents.
             return t.N(kExprSub, t.N(kExprAdd, t.V("x"), t.W(1, w)), t.N(kExprAdd, t.V("x"), t.W(1, w)));
         },
         Rewrite::kSelfOps, "0", true},
        {"x - y stays", [](T &t, int) { return t.N(kExprSub, t.V("x"), t.V("y")); }, Rewrite::kSelfOps, "x - y", true},
        {"x + x stays", [](T &t, int) { return t.N(kExprAdd, t.V("x"), t.V("x")); }, Rewrite::kSelfOps, "x + x", true},
        {"x = x", [](T &t, int) { return t.N(kExprAssign, t.V("x"), t.V("x")); }, Rewrite::kSelfOps, "0", false},
        // Operations whose constant decides the value ("or r, -1").
        {"x | -1", [](T &t, int w) { return t.N(kExprOr, t.V("x"), t.W(-1, w)); }, Rewrite::kSelfOps, "-1", true},
        {"x & 0", [](T &t, int w) { return t.N(kExprAnd, t.V("x"), t.W(0, w)); }, Rewrite::kSelfOps, "0", true},
        {"x | 1 stays", [](T &t, int w) { return t.N(kExprOr, t.V("x"), t.W(1, w)); }, Rewrite::kSelfOps, "x | 1",
         true},
        {"x & -1 stays", [](T &t, int w) { return t.N(kExprAnd, t.V("x"), t.W(-1, w)); }, Rewrite::kSelfOps,
         "x & -1", true},
    };
    // Each width builds the trees anew, so the same table runs with constants sign-extended to 1,
    // 2, 4 and 8 bytes.
    for (int bytes : {1, 2, 4, 8}) {
        for (const RewriteCase &c : cases) {
            // Names both the case and the width in any failure message.
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(bytes) + " bytes");
            // Keeps the original root in before, because the rewrite may replace tree.root.
            ExprNode *before = c.make(*this, bytes);
            // Gives every node, constants included, the case's width before the reference values
            // are computed.
            Size(before, bytes);
            // One slot for each sample. The slots are written and read only when valueKept is
            // true.
            int64_t expected[sizeof kSamples / sizeof kSamples[0]];
            // The valueKept test in the loop condition ends the loop at once for cases whose
            // evaluation is undefined or not comparable. Otherwise every sample must evaluate.
            for (size_t i = 0; c.valueKept && i < sizeof kSamples / sizeof kSamples[0]; ++i)
                ASSERT_TRUE(EvaluateExprTreeInWidth(before, kSamples[i], bytes, expected[i]));
            // Wraps the nodes just built. The rewrites work on these same nodes.
            ExprTree tree = Tree(before);
            switch (c.rewrite) {
            // FoldConstants takes the node to start from and is given the current root. The other
            // two entry points work on the whole tree.
            case Rewrite::kFold: tree.FoldConstants(tree.root); break;
            case Rewrite::kSimplify: tree.Simplify(); break;
            case Rewrite::kSelfOps: tree.SimplifySelfOps(); break;
            }
            // Compares against tree.root, not before, since the rewrite may have installed a new
            // root.
            EXPECT_EQ(P(tree.root), c.printed);
            // Re-evaluates the rewritten tree at the same samples and width. Each result must
            // equal the value recorded before the rewrite.
            for (size_t i = 0; c.valueKept && i < sizeof kSamples / sizeof kSamples[0]; ++i) {
                int64_t after;
                ASSERT_TRUE(EvaluateExprTreeInWidth(tree.root, kSamples[i], bytes, after));
                EXPECT_EQ(after, expected[i]) << "sample " << i;
            }
        }
    }
}

// x + 0, x - 0, x | 0, x * 1 and x / 1 in fewer bytes than x take x's low
// bytes with their sign: they stay. In as many bytes or more, or over a
// condition, they are x.
TEST_F(ExprTreeRewrite, IdentitiesKeepANarrowerOperation)
{
    // Sets the width of x and of the operation separately. The first five rows narrow x and must
    // stay. The last three keep or widen the width and reduce to x.
    struct Case {
        // The operation's kind. It is printed as a number in the trace.
        uint32_t kind;
        // The identity constant: 0 for add, sub and or, 1 for mul and div.
        int64_t constant;
        // A width of 0 appears for x in one row (the or stays) and for the operation in another
        // (the mul becomes x).
        int opBytes, xBytes;
        // The expected printout after Simplify.
        const char *printed;
    } cases[] = {
        {kExprAdd, 0, 4, 8, "x + 0"}, {kExprSub, 0, 2, 4, "x - 0"}, {kExprOr, 0, 1, 0, "x | 0"},
        {kExprMul, 1, 4, 8, "x * 1"}, {kExprDiv, 1, 1, 2, "x / 1"}, {kExprAdd, 0, 8, 4, "x"},
        {kExprMul, 1, 0, 2, "x"},     {kExprSub, 0, 4, 4, "x"},
    };
    // Each row builds fresh nodes and its own tree.
    for (const Case &c : cases) {
        // The trace shows the kind and both widths.
        SCOPED_TRACE(std::to_string(c.kind) + " in " + std::to_string(c.opBytes) + " bytes of x in " +
                     std::to_string(c.xBytes));
        // x gets its own width, which may differ from the operation's.
        ExprNode *x = V("x");
        // Truncated to int16_t, like the size field.
        x->size = static_cast<int16_t>(c.xBytes);
        // An operation width of 0 gives W no valid shift, so the constant is then made at 8 bytes.
        ExprNode *op = N(c.kind, x, W(c.constant, c.opBytes == 0 ? 8 : c.opBytes));
        // Only x and the operation are sized. The constant keeps whatever size the fixture gave
        // it.
        op->size = static_cast<int16_t>(c.opBytes);
        // Each row gets its own tree, so one row's rewrite cannot affect the next.
        ExprTree tree = Tree(op);
        tree.Simplify();
        // The first five rows expect the operation printed unchanged; the last three expect just
        // x.
        EXPECT_EQ(P(tree.root), c.printed);
    }
    // A relation is 0 or 1, so a 1-byte add of 0 keeps its whole value and reduces to the relation
    // itself.
    ExprNode *condition = N(kExprLt, V("x"), V("y"));
    // The 0 is left unsized.
    ExprNode *op = N(kExprAdd, condition, C(0));
    // Only the add is made 1 byte wide.
    op->size = 1;
    ExprTree tree = Tree(op);
    tree.Simplify();
    // The add of 0 disappears even at 1 byte, because the operand is a condition.
    EXPECT_EQ(P(tree.root), "x < y");
}

// (x >> n) & m, x >> n a logical shift: the mask goes when it keeps every
// bit the shift can leave (x >> 31 & 255 in 4 bytes is x >> 31); it stays
// when it clears one, and for an arithmetic shift, whose sign bits fill the
// top.
TEST_F(ExprTreeRewrite, MaskThatALogicalShiftAlreadyMakesGoes)
{
    // A logical shift by n in 8*bytes bits leaves 8*bytes - n bits. At 4 bytes, a shift of 31
    // leaves 1 bit, 24 leaves 8 and 25 leaves 7, so masks 255, 255 and 0x7f keep them all and go.
    // A mask of 0x7f after a shift of 24, or 255 after a shift of 8, clears a bit and stays. At 8
    // bytes, a shift of 32 leaves 32 bits that 0xffffffff keeps, while a shift of 31 leaves 33
    // bits and the mask stays.
    struct Case {
        // kExprShr or kExprSar. Only the logical shift lets the mask go.
        uint32_t shift;
        // The width of every node of the case.
        int bytes;
        // The shift amount and mask, both made into constants of that width by W.
        int64_t amount, mask;
        // The expected printout after Simplify.
        const char *printed;
    } cases[] = {
        {kExprShr, 4, 31, 255, "(unsigned)x >> 0x1f"},
        {kExprShr, 4, 24, 255, "(unsigned)x >> 0x18"},
        {kExprShr, 4, 25, 0x7f, "(unsigned)x >> 0x19"},
        {kExprShr, 4, 24, 0x7f, "(unsigned)x >> 0x18 & 0x7f"},
        {kExprShr, 4, 8, 255, "(unsigned)x >> 8 & 0xff"},
        {kExprShr, 4, 31, 1, "(unsigned)x >> 0x1f"},
        {kExprShr, 4, 31, 2, "(unsigned)x >> 0x1f & 2"},
        {kExprShr, 2, 15, 255, "(unsigned short)x >> 0xf"},
        {kExprShr, 1, 4, 15, "(unsigned char)x >> 4"},
        {kExprShr, 8, 63, 255, "(unsigned long long)x >> 0x3f"},
        {kExprShr, 8, 32, 0xffffffff, "(unsigned long long)x >> 0x20"},
        {kExprShr, 8, 31, 0xffffffff, "(unsigned long long)x >> 0x1f & 0xffffffff"},
        {kExprShr, 4, 0, 255, "(unsigned)x >> 0 & 0xff"},
        {kExprSar, 4, 31, 255, "x >> 0x1f & 0xff"},
    };
    // A value masked before the shift: (x & 255) >> 4 is below 16.
    {
        // The inner mask leaves at most 8 bits, the shift by 4 leaves at most 4, and 255 keeps all
        // of them. So the outer mask goes even though it is wider than the shift alone would
        // allow.
        ExprNode *root = N(kExprAnd, N(kExprShr, N(kExprAnd, V("x"), W(255, 4)), W(4, 4)), W(255, 4));
        // Collects all nodes of the first tree, so each can be set to 4 bytes.
        GrowableArray<ExprNode *> all;
        ExprNode::CollectNodes(root, all);
        for (int i = 0; i < all.Count(); ++i)
            all[i]->size = 4;
        // Simplify runs on the first tree only.
        ExprTree tree = Tree(root);
        tree.Simplify();
        // Only the outer mask has gone; the inner & 0xff remains.
        EXPECT_EQ(P(tree.root), "(unsigned)(x & 0xff) >> 4");
        // Here 0x1ff leaves 9 bits and the shift by 4 leaves 5. A mask of 15 clears the fifth, so
        // it stays.
        ExprNode *wide = N(kExprAnd, N(kExprShr, N(kExprAnd, V("x"), W(0x1ff, 4)), W(4, 4)), W(15, 4));
        // Empties the array first, so only the second tree's nodes are collected and sized.
        all.Clear();
        ExprNode::CollectNodes(wide, all);
        for (int i = 0; i < all.Count(); ++i)
            all[i]->size = 4;
        // A separate tree for the second case.
        ExprTree kept = Tree(wide);
        kept.Simplify();
        // The outer & 0xf is kept.
        EXPECT_EQ(P(kept.root), "(unsigned)(x & 0x1ff) >> 4 & 0xf");
    }
    // Each row checks both the printout and that the value at every sample is unchanged in the
    // row's width.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes, shift " + std::to_string(c.amount) + ", mask " +
                     std::to_string(c.mask));
        // The shift is the row's kind, applied to x with the amount as a constant of that width,
        // and then and-ed with the mask.
        ExprNode *root = N(kExprAnd, N(c.shift, V("x"), W(c.amount, c.bytes)), W(c.mask, c.bytes));
        // Sizes every node of the row, the constants included.
        GrowableArray<ExprNode *> all;
        ExprNode::CollectNodes(root, all);
        for (int i = 0; i < all.Count(); ++i)
            all[i]->size = static_cast<int16_t>(c.bytes);
        // Values before the rewrite, in kSamples order. These trees have no division, so every
        // evaluation must succeed.
        std::vector<int64_t> before;
        for (const auto &sample : kSamples) {
            int64_t value = 0;
            // Evaluation is done in the row's width.
            ASSERT_TRUE(EvaluateExprTreeInWidth(root, sample, c.bytes, value));
            before.push_back(value);
        }
        // Each row gets its own tree.
        ExprTree tree = Tree(root);
        tree.Simplify();
        // The printout must match the row.
        EXPECT_EQ(P(tree.root), c.printed);
        // Evaluates the rewritten root at the same samples and width, in the same order.
        for (size_t i = 0; i < before.size(); ++i) {
            int64_t after = 0;
            ASSERT_TRUE(EvaluateExprTreeInWidth(tree.root, kSamples[i], c.bytes, after));
            // The sample index is shown when a value differs.
            EXPECT_EQ(after, before[i]) << "sample " << i;
        }
    }
}

// Folding is signed and truncates toward zero: -7 / 2 is -3, -7 % 2 is -1 and 7 / -2 is -3.
// Overflowing sums and products wrap: INT64_MAX + 1 gives INT64_MIN and INT64_MAX * 2 gives -2.
// Division by 0 and INT64_MIN / -1 are left unfolded instead of being computed.
TEST_F(ExprTreeRewrite, FoldingIsSignedAndNeverTraps)
{
    // One two-constant operation with unsized operands. It either folds to value or is returned
    // unchanged.
    struct Case {
        // The operation's kind.
        uint32_t kind;
        // The two operands, each a plain constant.
        int64_t left, right;
        // When false, the fold must return the node unchanged.
        bool folds;
        // Checked only when folds is true.
        int64_t value;
    } cases[] = {
        {kExprDiv, -7, 2, true, -3},
        {kExprRem, -7, 2, true, -1},
        {kExprDiv, 7, -2, true, -3},
        {kExprDiv, 7, 0, false, 0},
        {kExprRem, 7, 0, false, 0},
        {kExprDiv, INT64_MIN, -1, false, 0},
        {kExprRem, INT64_MIN, -1, false, 0},
        {kExprDiv, INT64_MIN, 1, true, INT64_MIN},
        {kExprAdd, INT64_MAX, 1, true, INT64_MIN},
        {kExprSub, INT64_MIN, 1, true, INT64_MAX},
        {kExprMul, INT64_MAX, 2, true, -2},
        {kExprMul, INT64_MIN, -1, true, INT64_MIN},
        {kExprAnd, -4, 0xFF, true, 0xFC},
        {kExprXor, -1, 0xF, true, -16},
        // Shifts and comparisons are not folded.
        {kExprShl, 1, 4, false, 0},
        {kExprCompare, 3, 3, false, 0},
    };
    // Each row folds a freshly built node.
    for (const Case &c : cases) {
        // The trace shows the kind and both operands.
        SCOPED_TRACE(std::to_string(c.kind) + ": " + std::to_string(c.left) + ", " + std::to_string(c.right));
        // Every node here is built fresh for the row.
        ExprNode *node = N(c.kind, C(c.left), C(c.right));
        // The node is also the root of the tree.
        ExprTree tree = Tree(node);
        // Folding starts at the node itself and returns either a new constant or the node it was
        // given.
        ExprNode *result = tree.FoldConstants(node);
        // Cases that must not fold: the very same node comes back with its kind unchanged.
        if (!c.folds) {
            EXPECT_EQ(result, node);
            EXPECT_EQ(result->kind, c.kind);
            continue;
        }
        // A fold has to produce a constant node.
        ASSERT_EQ(result->kind, kExprConstant);
        // Compares the folded value with the row's.
        EXPECT_EQ(result->payload.value, c.value);
        // The operation was never sized, so the new constant has size 0, meaning the 64-bit result
        // is used.
        EXPECT_EQ(result->size, 0);
        // Folding the root replaces the tree's root with the result.
        EXPECT_EQ(tree.root, result);
    }
    // An operation of 1, 2 or 4 bytes folds in that width, with its sign,
    // whatever the constants' upper bits hold (an immediate may arrive
    // zero-extended); the new constant takes the operation's size.
    struct Sized {
        // An operation sized 1, 2 or 4 reads its constants' low bytes with their sign. So
        // 0xFFFFFFFF + 2 in 4 bytes is -1 + 2, which is 1. 0x7FFFFFFF + 1 wraps to INT32_MIN,
        // 0x10000 * 0x10000 is 0 in 4 bytes, 0xFFFFFFF9 / 2 is -7 / 2 = -3, and 0xFF + 1 in 1 byte
        // is 0. INT32_MIN / -1 in 4 bytes gives 0x80000000 in 64 bits, which read back in 4 bytes
        // is INT32_MIN. At 8 bytes nothing is narrowed, so 0xFFFFFFFF + 2 is 0x100000001.
        uint32_t kind;
        // The two constants, possibly with bits above the operation's width set.
        int64_t left, right;
        // The size set on the operation node.
        int size;
        // The expected folded value, sign-extended from the width.
        int64_t value;
    } sized[] = {
        {kExprAdd, -1, 2, 4, 1},
        {kExprAdd, 0xFFFFFFFF, 2, 4, 1},
        {kExprAdd, 0x7FFFFFFF, 1, 4, INT32_MIN},
        {kExprMul, 0x10000, 0x10000, 4, 0},
        {kExprDiv, 0xFFFFFFF9, 2, 4, -3},
        {kExprSub, 0, 1, 2, -1},
        {kExprAdd, 0xFF, 1, 1, 0},
        {kExprXor, 0x80, 0, 1, -128},
        {kExprAdd, 0xFFFFFFFF, 2, 8, 0x100000001},
        {kExprDiv, INT32_MIN, -1, 4, INT32_MIN},
    };
    // Every row must fold.
    for (const Sized &c : sized) {
        // The trace shows the kind, both operands and the width.
        SCOPED_TRACE(std::to_string(c.kind) + ": " + std::to_string(c.left) + ", " + std::to_string(c.right) +
                     " in " + std::to_string(c.size));
        ExprNode *node = N(c.kind, C(c.left), C(c.right));
        // Only the operation carries the width; the constants stay unsized.
        node->size = static_cast<int16_t>(c.size);
        // Each row gets its own tree.
        ExprTree tree = Tree(node);
        // Folding starts at the sized operation.
        ExprNode *result = tree.FoldConstants(node);
        // Each row has to produce a constant.
        ASSERT_EQ(result->kind, kExprConstant);
        // The value taken in the width, with its sign.
        EXPECT_EQ(result->payload.value, c.value);
        // The new constant takes the operation's width.
        EXPECT_EQ(result->size, c.size);
    }
    // The complement of 0 (in its width) is -1; a mask's complement stays.
    for (const Sized &c : {Sized{kExprNot, 0, 0, 4, -1}, Sized{kExprNot, 0x100, 0, 1, -1}, Sized{kExprNot, 15, 0, 4, 0}}) {
        // A one-operand not. ~0 in 4 bytes is -1, and 0x100 in 1 byte has a low byte of 0, so it
        // also gives -1. The 15 row is expected to stay.
        ExprNode *node = N(kExprNot, C(c.left));
        node->size = static_cast<int16_t>(c.size);
        ExprTree tree = Tree(node);
        ExprNode *result = tree.FoldConstants(node);
        // The complement of 15 is not folded, and the node comes back itself.
        if (c.left == 15) {
            EXPECT_EQ(result, node);
            continue;
        }
        // The other two rows fold.
        ASSERT_EQ(result->kind, kExprConstant);
        EXPECT_EQ(result->payload.value, c.value);
        // The width carries over, as for the binary operations.
        EXPECT_EQ(result->size, c.size);
    }
    // Both adds are 4 bytes wide. 0x7FFFFFFF + 1 is 0x80000000, which in 4 bytes with its sign is
    // INT32_MIN, so the folded add prints as a subtraction.
    ExprNode *wide = N(kExprAdd, N(kExprAdd, V("x"), C(0x7FFFFFFF)), C(1));
    // Only the two adds are sized; x and the constants are not.
    wide->size = wide->left->size = 4;
    // Calls FoldConstants on a temporary tree around wide and prints the returned node.
    EXPECT_EQ(P(Tree(wide).FoldConstants(wide)), "x - 0x80000000");
    // Operations of two widths are not re-associated.
    ExprNode *narrow = N(kExprAdd, V("x"), C(0x7FFFFFFF));
    // Only the inner add is narrow.
    narrow->size = 4;
    ExprNode *mixed = N(kExprAdd, narrow, C(1));
    // The outer add is 8 bytes, so combining the two constants would have to mix widths. The
    // expected printout shows both adds kept.
    mixed->size = 8;
    EXPECT_EQ(P(Tree(mixed).FoldConstants(mixed)), "x + 0x7fffffff + 1");

    // Constants held in constant locations fold too; re-association makes a
    // new constant node and leaves the inner node alone (it may be shared).
    Location four;
    // A constant location holding 4.
    four.kind = kLocConstant;
    // The value the location holds.
    four.value = 4;
    // The inner subtraction reads its constant from the location four instead of from a constant
    // node.
    ExprNode *inner = N(kExprSub, V("x"), Loc(four));
    // x - 4 - 5 has two constants to re-associate.
    ExprNode *outer = N(kExprSub, inner, C(5));
    // The assignment puts the folding below the root.
    ExprTree tree = Tree(N(kExprAssign, V("y"), outer));
    // Folds from the root down through the assignment.
    tree.FoldConstants(tree.root);
    // 4 + 5 combine into 9.
    EXPECT_EQ(P(tree.root), "y = x - 9");
    // The inner node still prints x - 4, so re-association built a new node instead of editing
    // inner.
    EXPECT_EQ(P(inner), "x - 4");
    // A location constant is also folded when it is the left operand: 4 + -1 gives 3.
    EXPECT_EQ(P(tree.FoldConstants(N(kExprAdd, Loc(four), C(-1)))), "3");
}

// Checks rewrites on a shared subtree, on trees with cycles, and on chains 100000 levels deep.
TEST_F(ExprTreeRewrite, SharedCyclicAndDeepTrees)
{
    // A shared subtree is rewritten once and its replacement reaches both parents.
    ExprNode *shared = N(kExprAdd, C(2), C(3));
    // shared is both the left operand of the mul and the left operand of the sub.
    ExprTree tree = Tree(N(kExprAssign, V("x"), N(kExprMul, shared, N(kExprSub, shared, V("y")))));
    tree.FoldConstants(tree.root);
    // Both uses print the folded 5.
    EXPECT_EQ(P(tree.root), "x = 5 * (5 - y)");

    // A node that is its own operand stops the walk.
    ExprNode *loop = N(kExprAdd, nullptr, C(1));
    // The add becomes its own left operand.
    loop->left = loop;
    ExprTree looping = Tree(loop);
    // Folding the cycle returns the node unchanged.
    EXPECT_EQ(looping.FoldConstants(loop), loop);
    // Simplify must also return on the cycle; there is no expectation on the printout.
    looping.Simplify();
    // SimplifySelfOps also has a form that takes a node, which is given the loop here.
    EXPECT_EQ(looping.SimplifySelfOps(loop), loop);
    ExprNode *self = N(kExprSub, nullptr, nullptr);
    // Both operands are the node itself. The expected result is that node, not a folded 0.
    self->left = self->right = self;
    // Checked on a temporary tree around self.
    EXPECT_EQ(Tree(self).SimplifySelfOps(self), self);

    // A cycle through two nodes ends as well.
    ExprNode *a = N(kExprAdd, nullptr, C(0));
    // a and b are each other's left operands, closing a cycle of two adds of 0.
    ExprNode *b = N(kExprAdd, a, C(0));
    // Closes the cycle.
    a->left = b;
    // The tree's root is a.
    ExprTree cycle = Tree(a);
    // No result is checked; these calls only have to return.
    cycle.Simplify();
    cycle.FoldConstants(cycle.root);

    // (((x + 1) + 1) ... + 1) with 100000 levels folds to one addition
    // without exhausting the stack.
    ExprNode *chain = V("x");
    // Builds each add on top of the previous one, so x ends up 100000 levels down.
    for (int i = 0; i < 100000; ++i)
        chain = N(kExprAdd, chain, C(1));
    ExprTree deep = Tree(chain);
    deep.FoldConstants(deep.root);
    // 100000 additions of 1 sum to 100000, which prints as 0x186a0.
    EXPECT_EQ(P(deep.root), "x + 0x186a0");
    ExprNode *zeros = V("x");
    for (int i = 0; i < 100000; ++i)
        zeros = N(kExprOr, zeros, C(0));
    ExprTree identities = Tree(zeros);
    // Each x | 0 identity has to be removed down the whole chain.
    identities.Simplify();
    // Every or disappears, leaving only x.
    EXPECT_EQ(P(identities.root), "x");
}

// Checks how Simplify prints unsigned relations and unsigned compares.
TEST_F(ExprTreeRewrite, UnsignedRelations)
{
    // An unsigned compare of two variables.
    ExprNode *compare = N(kExprCompare, V("x"), V("y"));
    // Marks the compare as unsigned.
    compare->flags = ExprNode::kUnsignedCompare;
    // An unsigned compare against 0. It is shared by the last two rows.
    ExprNode *compareZero = N(kExprCompare, V("x"), C(0));
    // Marks it as unsigned as well.
    compareZero->flags = ExprNode::kUnsignedCompare;
    // (x <u y) == 0 becomes x >=u y, and (x >=u y) != 0 stays x >=u y. An unsigned compare read by
    // < 0 becomes an unsigned <, while an unflagged compare read by == 0 is a plain ==. Assigned
    // directly, compareZero prints as x - 0.
    struct Case { ExprNode *tree; const char *printed; } cases[] = {
        {N(kExprULt, V("x"), C(0)), "(unsigned)x < 0"},
        {N(kExprEq, N(kExprULt, V("x"), V("y")), C(0)), "(unsigned)x >= (unsigned)y"},
        {N(kExprNe, N(kExprUGe, V("x"), V("y")), C(0)), "(unsigned)x >= (unsigned)y"},
        {N(kExprLt, compare, C(0)), "(unsigned)x < (unsigned)y"},
        {N(kExprEq, N(kExprCompare, V("x"), V("y")), C(0)), "x == y"},
        // Compared with 0, the unsigned compare stays for its reader.
        {N(kExprLe, compareZero, C(0)), "x == 0"},
        {N(kExprAssign, V("f"), compareZero), "f = x - 0"},
    };
    // Each row is simplified as the root of its own tree.
    for (const auto &c : cases) {
        ExprTree tree = Tree(c.tree);
        tree.Simplify();
        EXPECT_EQ(P(tree.root), c.printed);
    }
}

// A floating-point compare read by a carry condition (x86 ja after comisd,
// ARM HI after a VFP compare) is the plain order of the operands.
TEST_F(ExprTreeRewrite, FloatCompareReadsAsAPlainOrder)
{
    // Each call builds a new compare with the float flag, so no two rows share a node.
    auto floatCompare = [this]() {
        ExprNode *compare = N(kExprCompare, V("x"), V("y"));
        // Marks the compare as floating point.
        compare->flags = ExprNode::kFloatCompare;
        return compare;
    };
    // Over a float compare, the unsigned relations and the signed ones both print as the plain
    // relation of x and y.
    struct Case { ExprNode *tree; const char *printed; } cases[] = {
        {N(kExprUGt, floatCompare(), C(0)), "x > y"},
        {N(kExprULe, floatCompare(), C(0)), "x <= y"},
        {N(kExprULt, floatCompare(), C(0)), "x < y"},
        {N(kExprUGe, floatCompare(), C(0)), "x >= y"},
        {N(kExprLt, floatCompare(), C(0)), "x < y"},
        {N(kExprEq, floatCompare(), C(0)), "x == y"},
    };
    // Each row is simplified as the root of its own tree.
    for (const auto &c : cases) {
        ExprTree tree = Tree(c.tree);
        tree.Simplify();
        EXPECT_EQ(P(tree.root), c.printed);
    }
}

// A conversion to an integer of a double that an integer conversion made
// (m68k's fintrz.x then fmove.l) is that integer conversion: a double
// holds every integer of up to four bytes exactly. A float does not, nor
// does a double hold every integer of eight bytes; an outer conversion of
// another type or width keeps the chain.
TEST_F(ExprTreeRewrite, IntegerRoundTripThroughADoubleIsTheInnerConversion)
{
    // Builds a Type on the heap and hands it back in a unique_ptr, which frees it when the test
    // ends. Only kind, size and name are set.
    auto type = [](uint32_t kind, uint32_t size, const char *name) {
        Type *made = new Type;
        made->kind = kind;
        made->size = size;
        made->name = name;
        return std::unique_ptr<Type>(made);
    };
    // Three integer types of 2, 4 and 8 bytes and two float types of 8 and 4 bytes.
    auto intType = type(kTypeInteger, 4, "int"), shortType = type(kTypeInteger, 2, "short"),
         wide = type(kTypeInteger, 8, "long long"), doubleType = type(kTypeFloat, 8, "double"),
         floatType = type(kTypeFloat, 4, "float");
    // Wraps operand in a cast node and gives it the target type and a size.
    auto cast = [this](ExprNode *operand, Type *to, int size) {
        ExprNode *node = N(kExprCast, operand);
        // The type the cast converts to.
        node->type = to;
        // The cast's width in bytes.
        node->size = static_cast<int16_t>(size);
        return node;
    };
    // Only int, then double, then int collapses to the inner (int)(x), even inside a sum. Through
    // float, through double at 8 bytes, to short on the outside, or without an inner integer
    // conversion, the chain is kept.
    struct Case {
        // The tree to simplify.
        ExprNode *tree;
        // The expected printout.
        const char *printed;
    } cases[] = {
        {cast(cast(cast(V("x"), intType.get(), 4), doubleType.get(), 8), intType.get(), 4), "(int)(x)"},
        {N(kExprAdd, cast(cast(cast(V("x"), intType.get(), 4), doubleType.get(), 8), intType.get(), 4), V("y")),
         "((int)(x)) + y"},
        {cast(cast(cast(V("x"), intType.get(), 4), floatType.get(), 4), intType.get(), 4),
         "(int)((float)((int)(x)))"},
        {cast(cast(cast(V("x"), wide.get(), 8), doubleType.get(), 8), wide.get(), 8),
         "(long long)((double)((long long)(x)))"},
        {cast(cast(cast(V("x"), intType.get(), 4), doubleType.get(), 8), shortType.get(), 2),
         "(short)((double)((int)(x)))"},
        {cast(cast(V("x"), doubleType.get(), 8), intType.get(), 4), "(int)((double)(x))"},
    };
    // Each row is simplified as the root of its own tree.
    for (const auto &c : cases) {
        ExprTree tree = Tree(c.tree);
        tree.Simplify();
        EXPECT_EQ(P(tree.root), c.printed);
    }
}

TEST_F(ExprTreeRewrite, ConditionsUsedAsValues)
{
    // Conditional execution sets a register to 0 or 1 and or-s in the sign
    // bit of another: the branch on it reads as the source's condition.
    ExprNode *sign = N(kExprShr, V("i"), C(31));
    // The 4-byte width makes a shift of 31 reach exactly the sign bit.
    sign->size = 4;
    // The condition the flag register holds.
    ExprNode *ge = N(kExprGe, V("i"), V("n"));
    // The nested selects read as ge ? 1 : (i < n ? 0 : r). Since i < n is exactly the negation of
    // ge, the flag is the 0/1 value of ge.
    ExprNode *flag = N(kExprSelect, ge, N(kExprSelect, C(1), N(kExprSelect, N(kExprLt, V("i"), V("n")),
                                                               N(kExprSelect, C(0), V("r")))));
    // The left operand is null and the right holds the condition. (flag | sign) != 0 holds when i
    // >= n or i's sign bit is set, which is i < 0.
    ExprTree tree = Tree(N(kExprCondGoto, nullptr, N(kExprNe, N(kExprOr, flag, sign), C(0))));
    // The goto's target, which appears as L2 in the printout.
    tree.root->payload.target = Label(2);
    // Simplify runs over the whole goto.
    tree.Simplify();
    // The or of the flag and the sign bit becomes an || of the two relations.
    EXPECT_EQ(P(tree.root), "if (i >= n || i < 0) goto L2");
    // Each row covers one way a condition appears as a value. The comment before each row says why
    // it simplifies or stays.
    struct Case { ExprNode *tree; const char *printed; } cases[] = {
        // A zero extension of a condition is the condition.
        {N(kExprAnd, N(kExprULe, V("x"), C(9)), C(255)), "(unsigned)x <= 9"},
        // A shift by less than the sign bit is a number.
        {N(kExprOr, N(kExprLt, V("x"), V("y")), N(kExprShr, V("i"), C(30))), "x < y | (unsigned)i >> 0x1e"},
        // What || would skip must only read.
        {N(kExprOr, N(kExprLt, V("x"), V("y")), N(kExprEq, N(kExprCall, V("f")), C(0))), "x < y | f() == 0"},
        // A byte put into the rest of a register, anded with a condition:
        // the rest is cleared in bit 0 and goes; not with bit 0 kept.
        {N(kExprAnd, N(kExprLt, V("x"), V("y")), N(kExprOr, N(kExprAnd, V("r"), C(-0x100)), N(kExprGt, V("i"), V("n")))),
         "x < y && i > n"},
        {N(kExprAnd, N(kExprOr, V("i"), N(kExprAnd, V("r"), C(-0x100))), N(kExprLt, V("x"), V("y"))), "i & x < y"},
        // ... under a cast to the and's width.
        {N(kExprAnd, N(kExprLt, V("x"), V("y")),
           N(kExprCast, N(kExprOr, N(kExprAnd, V("r"), C(-0x100)), N(kExprGt, V("i"), V("n"))))),
         "x < y && i > n"},
        {N(kExprAnd, N(kExprLt, V("x"), V("y")), N(kExprOr, N(kExprAnd, V("r"), C(-0xff)), V("i"))),
         "x < y & (r & -0xff | i)"},
    };
    // The right operand of row 1 is i >> 30. Sizing it at 4 bytes puts the shift below the sign
    // bit at 31, so its result is a number and not a condition.
    cases[1].tree->right->size = 4;
    // Each row is simplified as the root of its own tree.
    for (const auto &c : cases) {
        ExprTree simplified = Tree(c.tree);
        simplified.Simplify();
        EXPECT_EQ(P(simplified.root), c.printed);
    }
}

TEST_F(ExprTreeRewrite, NegatedRelationIsACopy)
{
    // (x < y) == 0 becomes a new x >= y: the relation, which another tree
    // may hold too, keeps its kind.
    ExprNode *less = N(kExprLt, V("x"), V("y"));
    // A conditional goto whose condition negates less.
    ExprTree tree = Tree(N(kExprCondGoto, nullptr, N(kExprEq, less, C(0))));
    // The goto's target, which appears as L3 in the printout.
    tree.root->payload.target = Label(3);
    // Simplify runs over the whole goto.
    tree.Simplify();
    // The goto now tests the negated relation.
    EXPECT_EQ(P(tree.root), "if (x >= y) goto L3");
    // less itself still prints x < y, so the negation went into a new node.
    EXPECT_EQ(P(less), "x < y");
    // A tree without a root is left alone.
    ExprTree empty = Tree(nullptr);
    // Must return with the null root untouched.
    empty.Simplify();
    // The same holds for SimplifySelfOps.
    empty.SimplifySelfOps();
    // The root stays null after both rewrites.
    EXPECT_EQ(empty.root, nullptr);
    // Folding a null node returns null.
    EXPECT_EQ(empty.FoldConstants(nullptr), nullptr);
}

// Random trees of + - * / % & | ^ over x, y and constants of the width:
// folding keeps their value in the width. Division and remainder take
// leaves only: folding works in 64 bits, so a quotient of an intermediate
// result that overflowed the width is not the width's quotient.
TEST_F(ExprTreeRewrite, RandomFoldingKeepsTheValueInTheWidth)
{
    // A fixed seed, so each run folds the same sequence of trees.
    std::mt19937_64 random(40);
    // The operations the random trees are built from.
    const uint32_t kinds[] = {kExprAdd, kExprSub, kExprMul, kExprDiv, kExprRem, kExprAnd, kExprOr, kExprXor};
    // Edge values that W narrows per width, for example 0x80 at 1 byte becomes -128 and INT64_MIN
    // at 1 byte becomes 0.
    const int64_t specials[] = {0, 1, -1, 2, 3, 7, INT64_MIN, INT64_MAX, 0x7F, 0x80, 0x7FFF, 0x8000};
    // Recurses through itself, captured by reference. leaf forces both of a node's operands to be
    // leaves.
    std::function<ExprNode *(int, int, bool)> make = [&](int depth, int bytes, bool leaf) -> ExprNode * {
        // A node becomes a leaf when forced, when depth runs out, or with a 1 in 4 chance.
        if (leaf || depth == 0 || random() % 4 == 0) {
            // A leaf is equally likely to be x or y, a special constant, or a random constant of
            // the width.
            switch (random() % 3) {
            case 0: return V(random() % 2 ? "x" : "y");
            case 1: return W(specials[random() % (sizeof specials / sizeof specials[0])], bytes);
            default: return W(static_cast<int64_t>(random()), bytes);
            }
        }
        // Picks the operation uniformly from kinds.
        uint32_t kind = kinds[random() % (sizeof kinds / sizeof kinds[0])];
        // Division and remainder get only leaf operands, so they never divide an intermediate
        // result that may have overflowed the width.
        bool leaves = kind == kExprDiv || kind == kExprRem;
        // Both subtrees are one level shallower.
        return N(kind, make(depth - 1, bytes, leaves), make(depth - 1, bytes, leaves));
    };
    // Counts the rounds whose values were compared.
    int compared = 0;
    // Runs 4000 random trees.
    for (int round = 0; round < 4000; ++round) {
        // round % 4 cycles the width through 1, 2, 4 and 8 bytes.
        int bytes = 1 << (round % 4);
        // A tree at most five operations deep.
        ExprNode *root = make(5, bytes, false);
        // Every node gets the round's width before evaluation and folding.
        Size(root, bytes);
        // Printed before folding, since folding may change the nodes; the failure messages show
        // this text.
        std::string text = P(root);
        // The reference value for each sample.
        int64_t before[sizeof kSamples / sizeof kSamples[0]];
        // Becomes false once any sample fails to evaluate, for example on a division by zero. The
        // && then skips the remaining samples.
        bool defined = true;
        for (size_t i = 0; i < sizeof kSamples / sizeof kSamples[0]; ++i)
            defined = defined && EvaluateExprTreeInWidth(root, kSamples[i], bytes, before[i]);
        // Wraps the random root for folding.
        ExprTree tree = Tree(root);
        // Folding runs even on trees that do not evaluate, so it has to finish on them as well.
        tree.FoldConstants(tree.root);
        // Rounds that could not be evaluated are not compared.
        if (!defined)
            continue;
        // This round's values are compared.
        ++compared;
        // Every sample must evaluate after folding and give the same value in the width.
        for (size_t i = 0; i < sizeof kSamples / sizeof kSamples[0]; ++i) {
            int64_t after;
            ASSERT_TRUE(EvaluateExprTreeInWidth(tree.root, kSamples[i], bytes, after)) << text;
            // The message shows the tree before and after folding and the width.
            ASSERT_EQ(after, before[i]) << text << " => " << P(tree.root) << " at " << bytes << " bytes";
        }
    }
    // More than half of the rounds have to be compared, so the value check covers most of the
    // random trees.
    EXPECT_GT(compared, 2000);
}

} // namespace
