// The constant-expression parser: which texts are expressions, the trees
// they make, and what the folder makes of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ir/ExprParser.h"
#include "tests/ir/ExprTestTools.h"

namespace {

// The tree as kind names with their operands: "add(1,mul(2,3))".
std::string Shape(const ExprNode *node)
{
    if (!node)
        return "-";
    if (node->kind == kExprConstant)
        return std::to_string(node->payload.value);
    std::string text = GetExprKindInfo(node->kind).name;
    if (node->left || node->right) {
        text += "(" + Shape(node->left);
        if (node->right)
            text += "," + Shape(node->right);
        text += ")";
    }
    return text;
}

class ExprParserTest : public ExprTest {
protected:
    ExprNode *Parse(const char *text)
    {
        const char *cursor = text;
        return parser.ParseExpression(cursor);
    }

    ExprParser parser{&nodes};
};

struct ParseCase {
    const char *text;
    const char *shape; // nullptr: not an expression
};

TEST_F(ExprParserTest, GrammarLevelsAndBlanks)
{
    const ParseCase cases[] = {
        {"1+2*3", "add(1,mul(2,3))"},
        {"1-2-3", "sub(sub(1,2),3)"},                 // left-leaning
        {"(1-2)*3", "mul(sub(1,2),3)"},
        {"1||2&&3", "logicalor(1,logicaland(2,3))"},
        {"1|2^3&4", "or(1,xor(2,and(3,4)))"},
        {"1==2<3", "eq(1,lt(2,3))"},
        {"1!=2", "ne(1,2)"},
        {"1<=2", "le(1,2)"},
        {"1>=2", "ge(1,2)"},
        {"1>2", "gt(1,2)"},
        {"1<<2<3", "lt(shl2(1,2),3)"},
        {"1>>2", "shr(1,2)"},
        {"7%3/2", "div(rem(7,3),2)"},
        {"-5", "sub(0,5)"},
        {"+5", "add(0,5)"},
        {"!0", "logicalnot(0)"},
        {"~0", "not(0)"},
        {"++1", "preinc(1)"},
        {"--1", "predec(1)"},
        {"1--1", "sub(1,sub(0,1))"},
        {"1,2,3", "sequence(sequence(1,2),3)"},
        {"1,2;", "sequence(1,2)"},
        {"0x1F", "31"},
        {"0XfF", "255"},
        {"017", "15"},
        {"0", "0"},
        {"18446744073709551617", "1"},                // too many digits wrap
        // Blanks: skipped before an operand and after & | ^ && ||; a blank
        // where an operator could come ends the level.
        {"  1", "1"},
        {"1+ 2", "add(1,2)"},
        {"1 + 2", nullptr},
        {"1 &2", nullptr},
        {"1& 2", "and(1,2)"},
        {"1 & 2", nullptr},                            // the blank before "&" ends the level
        {"1||\t2", "logicalor(1,2)"},
        {"( 1)", "1"},
        {"(1 )", nullptr},
        {"(1) ", nullptr},
        {"1 ", nullptr},
        {"1, 2", "sequence(1,2)"},
        // Not expressions.
        {"x", nullptr},
        {"1+x", nullptr},
        {"1+", nullptr},
        {"1*", nullptr},
        {"(1", nullptr},
        {"1)", nullptr},
        {"()", nullptr},
        {"", nullptr},
        {"1;;", nullptr},
        {"1;2", nullptr},
        {"!!1", nullptr},                              // unary operators take a primary
        {"- -1", nullptr},
        {"08", nullptr},                               // octal stops at 8
        {"0x", nullptr},
        {"0xg", nullptr},
        {"1=2", nullptr},
        {"1.5", nullptr},
    };
    for (const ParseCase &c : cases) {
        ExprNode *tree = Parse(c.text);
        if (!c.shape)
            EXPECT_EQ(tree, nullptr) << '"' << c.text << "\" parsed as " << Shape(tree);
        else
            EXPECT_EQ(Shape(tree), c.shape) << '"' << c.text << '"';
    }
}

TEST_F(ExprParserTest, CursorAndToken)
{
    const char *text = "1+2;";
    const char *cursor = text;
    ASSERT_NE(parser.ParseExpression(cursor), nullptr);
    EXPECT_EQ(cursor, text + 4);

    // A failure leaves the cursor where reading stopped; a name is read
    // into the token buffer.
    text = "3*abc_9+1";
    cursor = text;
    EXPECT_EQ(parser.ParseExpression(cursor), nullptr);
    EXPECT_EQ(cursor, text + 7);
    EXPECT_STREQ(parser.Token(), "abc_9");

    // A long name is cut to 254 characters.
    std::string name(300, 'a');
    cursor = name.c_str();
    EXPECT_EQ(parser.ParseExpression(cursor), nullptr);
    EXPECT_EQ(cursor, name.c_str() + 300);
    EXPECT_EQ(std::string(parser.Token()), std::string(254, 'a'));

    cursor = nullptr;
    EXPECT_EQ(parser.ParseExpression(cursor), nullptr);
}

TEST_F(ExprParserTest, ParenthesesNestToAFixedDepth)
{
    auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
    EXPECT_EQ(Shape(Parse(nested(ExprParser::kMaxNesting).c_str())), "1");
    EXPECT_EQ(Parse(nested(ExprParser::kMaxNesting + 1).c_str()), nullptr);
    // Far deeper text fails without exhausting the stack.
    EXPECT_EQ(Parse(std::string(1000000, '(').c_str()), nullptr);
    EXPECT_EQ(Parse(nested(100000).c_str()), nullptr);
}

struct EvalCase {
    const char *text;
    bool constant;
    int64_t value;
};

TEST_F(ExprParserTest, EvaluatesParsedTexts)
{
    const EvalCase cases[] = {
        {"1+2*3", true, 7},
        {"(1+2)*3", true, 9},
        {"10-2-3", true, 5},
        {"-7/2", true, -3},
        {"-7%3", true, -1},
        {"1<<3", true, 8},
        {"1<<65", true, 2},                           // counts modulo 64
        {"-8>>1", true, INT64_C(0x7FFFFFFFFFFFFFFC)}, // ">>" is the unsigned shift
        {"6&3", true, 2},
        {"6|3", true, 7},
        {"6^3", true, 5},
        {"~0", true, -1},
        {"!5", true, 0},
        {"!0", true, 1},
        {"++4", true, 5},
        {"--4", true, 3},
        {"2<3", true, 1},
        {"3<=2", true, 0},
        {"3>2", true, 1},
        {"2>=3", true, 0},
        {"2==2", true, 1},
        {"2!=2", true, 0},
        {"2&&0", true, 0},
        {"2&&3", true, 1},
        {"0||0", true, 0},
        {"0||7", true, 1},
        {"0x7FFFFFFFFFFFFFFF+1", true, INT64_MIN},     // wraps
        {"0x100000000*0x100000000", true, 0},
        {"0x8000000000000000%-1", true, 0},
        {"1/0", false, 0},
        {"1%0", false, 0},
        {"5+1/0", false, 0},
        {"0x8000000000000000/-1", false, 0},
    };
    for (const EvalCase &c : cases) {
        ExprNode *tree = Parse(c.text);
        ASSERT_NE(tree, nullptr) << c.text;
        ExprNode *folded = ExprParser::EvaluateConstants(tree);
        if (!c.constant) {
            EXPECT_EQ(folded, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(folded, nullptr) << c.text;
        EXPECT_EQ(folded->kind, kExprConstant) << c.text;
        EXPECT_EQ(folded->payload.value, c.value) << c.text;
    }

    // A list stays a list whose elements are folded.
    ExprNode *list = ExprParser::EvaluateConstants(Parse("1+1,2*3"));
    EXPECT_EQ(Shape(list), "sequence(2,6)");
    EXPECT_EQ(ExprParser::EvaluateConstants(Parse("1,1/0")), nullptr);
}

TEST_F(ExprParserTest, EvaluatesBuiltTrees)
{
    // Kinds the parser never makes: symbols keep their payload, the
    // post-increments give the value before, the signed shift keeps the sign.
    ExprNode *symbol = N(kExprSymbol);
    symbol->payload.value = 0x1234;
    EXPECT_EQ(Shape(ExprParser::EvaluateConstants(N(kExprAdd, symbol, C(1)))), "4661");
    EXPECT_EQ(Shape(ExprParser::EvaluateConstants(N(kExprPostInc, C(4)))), "4");
    EXPECT_EQ(Shape(ExprParser::EvaluateConstants(N(kExprPostDec, C(4)))), "4");
    EXPECT_EQ(Shape(ExprParser::EvaluateConstants(N(kExprSar, C(-8), C(1)))), "-4");
    EXPECT_EQ(Shape(ExprParser::EvaluateConstants(N(kExprShl, C(1), C(-1)))), std::to_string(INT64_MIN));

    ExprNode *real = N(kExprFloatConstant);
    real->payload.real = 1.5;
    EXPECT_EQ(ExprParser::EvaluateConstants(real), real);

    // Not constant: other kinds, missing operands, floating-point operands.
    EXPECT_EQ(ExprParser::EvaluateConstants(nullptr), nullptr);
    EXPECT_EQ(ExprParser::EvaluateConstants(N(kExprAdd, V("x"), C(1))), nullptr);
    EXPECT_EQ(ExprParser::EvaluateConstants(N(kExprCompare, C(1), C(1))), nullptr);
    EXPECT_EQ(ExprParser::EvaluateConstants(N(kExprAdd, C(1))), nullptr);
    EXPECT_EQ(ExprParser::EvaluateConstants(N(kExprNot)), nullptr);
    EXPECT_EQ(ExprParser::EvaluateConstants(N(kExprAdd, real, C(1))), nullptr);

    // A shared operand folds once; the tree around it folds too.
    ExprNode *shared = N(kExprAdd, C(2), C(3));
    EXPECT_EQ(Shape(ExprParser::EvaluateConstants(N(kExprMul, shared, shared))), "25");
}

TEST_F(ExprParserTest, CyclesAndLongChainsTerminate)
{
    ExprNode *self = N(kExprAdd, C(1));
    self->right = self;
    EXPECT_EQ(ExprParser::EvaluateConstants(self), nullptr);

    ExprNode *inner = N(kExprSequence, C(1));
    ExprNode *outer = N(kExprSequence, inner, C(2));
    inner->right = outer;
    EXPECT_EQ(ExprParser::EvaluateConstants(outer), nullptr);

    // A long left-leaning chain parses and folds without deep recursion.
    std::string text = "0";
    for (int i = 0; i < 200000; ++i)
        text += "+1";
    ExprNode *tree = Parse(text.c_str());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Shape(ExprParser::EvaluateConstants(tree)), "200000");
}

} // namespace
