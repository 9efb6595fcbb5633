// Random arithmetic trees printed and read back: the C text of a tree,
// computed by a small C-expression reader, must give the tree's value.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ExprTestTools.h"
#include "tests/support/CExprEvaluator.h"
#include "tests/support/ExprTreeEvaluator.h"

namespace {

// Builds random expression trees over the names x, y and z, drawing every choice from one
// fixed-seed generator.
class ExprRandom : public ExprTest {
protected:
    // Returns a tree with at most depth operator levels. A pick below 15, or depth 0, gives a
    // leaf: one time in three a variable, otherwise a constant taken half the time from the fixed
    // list and half the time as a raw 64-bit draw.
    ExprNode *Random(int depth)
    {
        static const uint32_t kBinary[] = {
            kExprAdd, kExprSub, kExprMul, kExprDiv, kExprRem, kExprAnd, kExprOr, kExprXor,
            kExprShl, kExprSar, kExprShl2, kExprShr, kExprCompare, kExprEq, kExprNe, kExprGt,
            kExprLt, kExprGe, kExprLe, kExprLogicalAnd, kExprLogicalOr};
        // The value 0..99 splits the draws: under 15 a leaf, 15..21 a one-operand node, 22..27 a
        // select, and the rest a binary operator.
        int pick = static_cast<int>(rng() % 100);
        if (depth == 0 || pick < 15) {
            if (rng() % 3 == 0)
                return V(kNames[rng() % 3]);
            // The list covers the edges a printer or reader can get wrong: zero, the shift widths
            // 31, 63 and 64, negatives and the largest signed value.
            static const int64_t kConstants[] = {0, 1, 2, 7, 9, 10, 31, 63, 64, 255, -1, -9, 0x7fffffffffffffff};
            if (rng() % 2)
                return C(kConstants[rng() % (sizeof kConstants / sizeof kConstants[0])]);
            return C(static_cast<int64_t>(rng()));
        }
        if (pick < 22)
            return N(rng() % 2 ? kExprLogicalNot : kExprNot, Random(depth - 1));
        // A select node takes its condition on the left and, on the right, a second select node
        // that holds the two branches.
        if (pick < 28)
            return N(kExprSelect, Random(depth - 1), N(kExprSelect, Random(depth - 1), Random(depth - 1)));
        uint32_t kind = kBinary[rng() % (sizeof kBinary / sizeof kBinary[0])];
        return N(kind, Random(depth - 1), Random(depth - 1));
    }

    static constexpr const char *kNames[] = {"x", "y", "z"};
    // The fixed seed makes every run draw the same 3000 trees, so a failing text repeats and can
    // be read from the message.
    std::mt19937_64 rng{20240601};
};

TEST_F(ExprRandom, PrintedTextComputesTheTreesValue)
{
    const std::map<std::string, uint64_t> variables = {
        {"x", 5}, {"y", 0xfffffffffffffff0ull}, {"z", 0x123456789abcdefull}};
    for (int i = 0; i < 3000; ++i) {
        // The depth cycles through 1..7, so shallow and deep trees are mixed across the run.
        ExprNode *tree = Random(1 + i % 7);
        uint64_t expected = 0, got = 0;
        // The tree evaluator gives the reference value, and the printed text must reach the same
        // 64-bit result through the C reader.
        ASSERT_TRUE(EvaluateExprTree(tree, variables, expected));
        std::string text = P(tree), error;
        ASSERT_TRUE(EvaluateCExpression(text, variables, got, &error)) << error;
        ASSERT_EQ(got, expected) << text;
    }
}

// The reader itself, on texts whose values C fixes.
TEST(CExprEvaluator, ReadsCPrecedence)
{
    // The values are read as 64-bit unsigned. "1 << 2 + 1" is 1 << 3 = 8 because + binds tighter.
    // "6 & 3 | 8 ^ 1" is 2 | 9 = 11. The ?: chain groups to the right and gives 2. "!5 + ~0" is 0
    // plus all ones. With x = 5, "x - -x" is 10. Division by zero reads as 0.
    struct Case { const char *text; uint64_t value; } cases[] = {
        {"1 + 2 * 3", 7}, {"(1 + 2) * 3", 9}, {"10 - 4 - 3", 3}, {"1 << 2 + 1", 8},
        {"6 & 3 | 8 ^ 1", 11}, {"1 < 2 == 1", 1}, {"0 || 1 && 0", 0}, {"1 ? 2 : 0 ? 3 : 4", 2},
        {"0x0000000A / 0", 0}, {" !0x00000005 + ~0", 0xffffffffffffffffull}, {"x - -x", 10},
    };
    for (const auto &c : cases) {
        uint64_t v = 0;
        std::string error;
        EXPECT_TRUE(EvaluateCExpression(c.text, {{"x", 5}}, v, &error)) << error;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // An unfinished operator, an unclosed parenthesis and an unknown name must each make the
    // reader fail.
    uint64_t v;
    EXPECT_FALSE(EvaluateCExpression("1 +", {}, v));
    EXPECT_FALSE(EvaluateCExpression("(1", {}, v));
    EXPECT_FALSE(EvaluateCExpression("w", {}, v));
}

} // namespace
