// The returns of a 32-bit procedure that leave one 64-bit value in the
// pair of result registers (high word first): a 64-bit register split with
// a shift of 32 and a copy, or the high word of a product from the
// multiply-high intrinsic beside the product; and those that do not.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/ResultWordPairs.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ircore/Intrinsic.h"
#include "ircore/Location.h"

namespace {

// Register numbers as SPARC names them: %g1 1, %g2 2, %o0-%o5 8-13, %y 34.
constexpr int kG1 = 1, kO0 = 8, kO1 = 9, kO2 = 10, kO3 = 11, kO4 = 12, kO5 = 13, kY = 34;

struct Fixture {
    Proc proc{Address(0x1000)};
    std::vector<std::unique_ptr<BasicBlock>> owned;
    std::vector<std::unique_ptr<Location>> places;

    BasicBlock *Block()
    {
        owned.emplace_back(new BasicBlock(nullptr));
        owned.back()->owner = &proc;
        return owned.back().get();
    }
    ExprNode *Reg(int number)
    {
        places.emplace_back(new Location());
        places.back()->kind = kLocRegister;
        places.back()->reg = static_cast<uint16_t>(number);
        ExprNode *node = proc.NewExprNode(kExprLocation);
        node->payload.location = places.back().get();
        return node;
    }
    ExprNode *Const(int64_t value)
    {
        ExprNode *node = proc.NewExprNode(kExprConstant);
        node->payload.value = value;
        return node;
    }
    ExprNode *Node(uint32_t kind, ExprNode *left, ExprNode *right = nullptr)
    {
        ExprNode *node = proc.NewExprNode(kind);
        node->left = left;
        node->right = right;
        return node;
    }
    ExprNode *MulHigh(ExprNode *a, ExprNode *b)
    {
        ExprNode *node = Node(kExprIntrinsic, a, b);
        node->payload.value = kIntrinsicMulHighSigned;
        return node;
    }
    // reg = value
    void Set(BasicBlock *block, int reg, ExprNode *value)
    {
        Statement *s = proc.NewStatement(kStmtExpression);
        s->expr = proc.NewExprTree(Node(kExprAssign, Reg(reg), value));
        block->statements.Append(s);
    }
    void Call(BasicBlock *block)
    {
        Statement *s = proc.NewStatement(kStmtExpression);
        s->expr = proc.NewExprTree(Node(kExprCall, Const(0x2000)));
        block->statements.Append(s);
    }
    // Appends the return; answers its index.
    int Return(BasicBlock *block)
    {
        Statement *s = proc.NewStatement(kStmtExpression);
        s->expr = proc.NewExprTree(Node(kExprReturn, nullptr));
        block->statements.Append(s);
        return block->statements.Count() - 1;
    }
    static void Link(BasicBlock *from, BasicBlock *to)
    {
        from->successors.Append(to);
        to->predecessors.Append(from);
    }
};

TEST(ResultWordPairs, ProductHalvesInOneBlock)
{
    // smul %o0, %o1, %o1; rd %y, %o0; retl
    Fixture f;
    BasicBlock *b = f.Block();
    f.Set(b, kY, f.MulHigh(f.Reg(kO0), f.Reg(kO1)));
    f.Set(b, kO1, f.Node(kExprMul, f.Reg(kO0), f.Reg(kO1)));
    f.Set(b, kO0, f.Reg(kY));
    const int end = f.Return(b);
    EXPECT_TRUE(ProductResultPair(b, end, kO0));
    EXPECT_TRUE(ReturnsWordPair(b, end, kO0));
    EXPECT_EQ(WideResultSource(b, end, kO0), -1);
}

TEST(ResultWordPairs, ProductHalvesThatAreNot)
{
    struct Case {
        const char *what;
        void (*build)(Fixture &, BasicBlock *);
    } cases[] = {
        {"the high word of another product",
         [](Fixture &f, BasicBlock *b) {
             f.Set(b, kY, f.MulHigh(f.Reg(kO0), f.Reg(kO2)));
             f.Set(b, kO1, f.Node(kExprMul, f.Reg(kO0), f.Reg(kO1)));
             f.Set(b, kO0, f.Reg(kY));
         }},
        {"an operand changed between the two",
         [](Fixture &f, BasicBlock *b) {
             f.Set(b, kY, f.MulHigh(f.Reg(kO0), f.Reg(kO1)));
             f.Set(b, kO0, f.Const(5));
             f.Set(b, kO1, f.Node(kExprMul, f.Reg(kO0), f.Reg(kO1)));
             f.Set(b, kO0, f.Reg(kY));
         }},
        {"the low word changed after the product",
         [](Fixture &f, BasicBlock *b) {
             f.Set(b, kY, f.MulHigh(f.Reg(kO0), f.Reg(kO1)));
             f.Set(b, kO1, f.Node(kExprMul, f.Reg(kO0), f.Reg(kO1)));
             f.Set(b, kO0, f.Reg(kY));
             f.Set(b, kO1, f.Const(0));
         }},
        {"the high word only (an int result; %o1 a scratch register)",
         [](Fixture &f, BasicBlock *b) {
             f.Set(b, kO1, f.Node(kExprAdd, f.Reg(kO0), f.Const(1)));
             f.Set(b, kY, f.MulHigh(f.Reg(kO0), f.Reg(kO1)));
             f.Set(b, kO0, f.Reg(kY));
         }},
        {"a call between",
         [](Fixture &f, BasicBlock *b) {
             f.Set(b, kY, f.MulHigh(f.Reg(kO0), f.Reg(kO1)));
             f.Set(b, kO1, f.Node(kExprMul, f.Reg(kO0), f.Reg(kO1)));
             f.Call(b);
             f.Set(b, kO0, f.Reg(kY));
         }},
    };
    for (const Case &c : cases) {
        Fixture f;
        BasicBlock *b = f.Block();
        c.build(f, b);
        const int end = f.Return(b);
        EXPECT_FALSE(ProductResultPair(b, end, kO0)) << c.what;
        EXPECT_FALSE(ReturnsWordPair(b, end, kO0)) << c.what;
    }
}

TEST(ResultWordPairs, SplitRegisterThroughCopies)
{
    // mulx %g1, %g2, %g1; srlx %g1, 32, %o2; mov %g1, %o3; mov %o2, %o0;
    // mov %o3, %o1; retl: the product %g1 whole.
    Fixture f;
    BasicBlock *b = f.Block();
    f.Set(b, kG1, f.Node(kExprMul, f.Reg(kG1), f.Reg(2)));
    f.Set(b, kO2, f.Node(kExprShr, f.Reg(kG1), f.Const(32)));
    f.Set(b, kO3, f.Reg(kG1));
    f.Set(b, kO0, f.Reg(kO2));
    f.Set(b, kO1, f.Reg(kO3));
    const int end = f.Return(b);
    EXPECT_EQ(WideResultSource(b, end, kO0), kG1);
    EXPECT_TRUE(ReturnsWordPair(b, end, kO0));

    // %g1 changed after its copy into %o3: no longer the value returned.
    Fixture g;
    BasicBlock *c = g.Block();
    g.Set(c, kO2, g.Node(kExprShr, g.Reg(kG1), g.Const(32)));
    g.Set(c, kO3, g.Reg(kG1));
    g.Set(c, kG1, g.Const(0));
    g.Set(c, kO0, g.Reg(kO2));
    g.Set(c, kO1, g.Reg(kO3));
    EXPECT_EQ(WideResultSource(c, g.Return(c), kO0), -1);
}

TEST(ResultWordPairs, PairSetInTheBlocksBeforeTheReturn)
{
    // The halves set in the first block; the return reached through a
    // block that sets neither, and straight: both returns return them.
    Fixture f;
    BasicBlock *first = f.Block();
    BasicBlock *between = f.Block();
    BasicBlock *exit = f.Block();
    f.Set(first, kY, f.MulHigh(f.Reg(kO0), f.Reg(kO1)));
    f.Set(first, kO1, f.Node(kExprMul, f.Reg(kO0), f.Reg(kO1)));
    f.Set(first, kO0, f.Reg(kY));
    f.Set(between, kO4, f.Const(1));
    Fixture::Link(first, between);
    Fixture::Link(first, exit);
    Fixture::Link(between, exit);
    EXPECT_TRUE(ReturnsWordPair(exit, f.Return(exit), kO0));

    // A return whose words come from the entry unchanged (the halves of a
    // parameter) is no evidence; nor one that sets only the high word.
    Fixture g;
    BasicBlock *entry = g.Block();
    BasicBlock *out = g.Block();
    g.Set(entry, kO5, g.Const(1));
    Fixture::Link(entry, out);
    EXPECT_FALSE(ReturnsWordPair(out, g.Return(out), kO0));
    BasicBlock *copies = g.Block();
    g.Set(copies, kO0, g.Reg(kO4));
    EXPECT_FALSE(ReturnsWordPair(copies, g.Return(copies), kO0));
}

} // namespace
