// The structuring step on block graphs made by hand: the merge patterns, the
// loops, the switch and the scope walk, each shape checked in the printed
// result; every statement of the blocks appears in it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "decompiler/BasicBlock.h"
#include "decompiler/Proc.h"
#include "decompiler/discovery/WalkRecords.h"
#include "foundation/ReportError.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/PrintSwitches.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"
#include "tests/processors/TestProcessor.h"

namespace {

constexpr uint64_t kBase = 0x1000;

// A block graph: block i holds "r1 = 100 + i;"; a block with two successors
// ends with the branch "r2 < i" to its first successor; one with more ends
// with a jump table over its successors; `returns` blocks return and lead
// to the exit block, which is added last.
struct Shape {
    const char *name;
    int blocks;
    std::vector<std::pair<int, int>> edges;
    std::set<int> returns;
    std::set<int> bare; // blocks without the assignment
    const char *expected; // the structured and simplified text
};

class ProcStructureTest : public ::testing::Test {
protected:
    ProcStructureTest() : proc_(Address(kBase))
    {
        context_.processor = &bare_;
        ResetReportedErrors();
    }
    void TearDown() override
    {
        gShowBlocks = 0;
        EXPECT_EQ(ReportedErrorCount(), 0) << LastReportedError();
    }

    ExprNode *N(uint32_t kind, ExprNode *left = nullptr, ExprNode *right = nullptr)
    {
        ExprNode *node = context_.NewNode(kind);
        node->left = left;
        node->right = right;
        return node;
    }
    ExprNode *Const(int64_t value)
    {
        ExprNode *node = N(kExprConstant);
        node->payload.value = value;
        return node;
    }
    ExprNode *Temp(int32_t number)
    {
        Location where;
        where.kind = kLocTemp;
        where.value = number;
        ExprNode *node = N(kExprLocation);
        node->payload.location = context_.NewLocation(where);
        return node;
    }
    ExprNode *Reg(uint16_t reg)
    {
        Location where;
        where.kind = kLocRegister;
        where.reg = reg;
        ExprNode *node = N(kExprLocation);
        node->payload.location = context_.NewLocation(where);
        return node;
    }
    Statement *S(int32_t kind, ExprNode *root = nullptr)
    {
        Statement *s = context_.NewStatement(kind);
        if (root)
            s->expr = context_.NewExprTree(root);
        return s;
    }
    ExprNode *Label(int number)
    {
        ExprNode *node = N(kExprLabel);
        node->payload.label = number;
        return node;
    }

    // Builds the shape, makes the if statements and structures it. With
    // `copyReturns`, the returns are expression statements (as the code
    // generator makes them) and DuplicateReturns runs first.
    // `before` may change the blocks' statements before the structuring.
    void Build(const Shape &shape, bool copyReturns = false,
               const std::function<void(std::vector<BasicBlock *> &)> &before = nullptr)
    {
        std::vector<BasicBlock *> made;
        for (int i = 0; i <= shape.blocks; ++i) {
            walkBlocks_.emplace_back(new WalkBlock(Address(kBase + 0x10 * i)));
            BasicBlock *block = proc_.NewBasicBlock(walkBlocks_.back().get());
            block->number = static_cast<uint16_t>(i);
            proc_.Analysis().blocks.Append(block);
            made.push_back(block);
        }
        proc_.Analysis().entryBlock = made.front();
        proc_.Analysis().exitBlock = made.back();
        for (const auto &edge : shape.edges) {
            made[edge.first]->successors.Append(made[edge.second]);
            made[edge.second]->predecessors.Append(made[edge.first]);
        }
        for (int i = 0; i < shape.blocks; ++i) {
            BasicBlock *block = made[i];
            if (!shape.bare.count(i))
                block->statements.Append(S(kStmtExpression, N(kExprAssign, Reg(1), Const(100 + i))));
            if (shape.returns.count(i)) {
                block->statements.Append(copyReturns ? S(kStmtExpression, N(kExprReturn)) : S(kStmtReturn));
                block->successors.Append(made.back());
                made.back()->predecessors.Append(block);
            }
            if (block->successors.Count() == 2) {
                block->statements.Append(
                    S(kStmtExpression, N(kExprCondGoto, nullptr, N(kExprLt, Reg(2), Const(i)))));
            } else if (block->successors.Count() > 2) {
                ExprNode *chain = nullptr;
                for (int k = block->successors.Count() - 1; k >= 0; --k) {
                    ExprNode *label = Label(block->successors.At(k)->number);
                    label->right = chain;
                    chain = label;
                }
                block->statements.Append(S(kStmtExpression, N(kExprGoto, N(kExprDeref, Reg(3)), chain)));
                ends_.emplace_back(new WalkBranch(Address(kBase + 0x10 * i), Address(kBase + 0x10 * i + 2), 0));
                walkBlocks_[i]->end = ends_.back().get();
            }
        }
        if (before)
            before(made);
        proc_.IndexBlocks();
        if (copyReturns)
            proc_.DuplicateReturns();
        proc_.CreateIfStatements();
        proc_.StructureStatements();
    }

    std::string Text() const
    {
        std::string out;
        for (const BasicBlock *block : proc_.Analysis().blocks)
            for (const Statement *s : block->statements)
                s->Print(out, 0);
        return out;
    }

    TestProcessor bare_{"bare", false};
    std::vector<std::unique_ptr<WalkBlock>> walkBlocks_;
    std::vector<std::unique_ptr<WalkBranch>> ends_;
    Proc proc_;
    ProcContext context_;
    ProcContextScope scope_{&context_};
};

const Shape kShapes[] = {
    {"or-chain", 4, {{0, 2}, {0, 1}, {1, 3}, {1, 2}}, {2, 3}, {1}, "r1 = 0x64;\n"
     "if(r2 >= 0 && r2 < 1) {\n"
     "    r1 = 0x67;\n"
     "    return;\n"
     "} else {\n"
     "    r1 = 0x66;\n"
     "    return;\n"
     "}\n"},
    {"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {3}, {}, "r1 = 0x64;\n"
     "if(r2 < 0) {\n"
     "    r1 = 0x65;\n"
     "} else {\n"
     "    r1 = 0x66;\n"
     "}\n"
     "r1 = 0x67;\n"
     "return;\n"},
    {"triangle", 3, {{0, 1}, {0, 2}, {1, 2}}, {2}, {}, "r1 = 0x64;\n"
     "if(r2 < 0) {\n"
     "    r1 = 0x65;\n"
     "}\n"
     "r1 = 0x66;\n"
     "return;\n"},
    {"while", 4, {{0, 1}, {1, 3}, {1, 2}, {2, 1}}, {3}, {1}, "r1 = 0x64;\n"
     "while(r2 >= 1) {\n"
     "    r1 = 0x66;\n"
     "}\n"
     "r1 = 0x67;\n"
     "return;\n"},
    {"do-while", 4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}}, {3}, {}, "r1 = 0x64;\n"
     "do {\n"
     "    r1 = 0x65;\n"
     "    r1 = 0x66;\n"
     "} while(r2 < 2);\n"
     "r1 = 0x67;\n"
     "return;\n"},
    {"do-while negated", 4, {{0, 1}, {1, 2}, {2, 3}, {2, 1}}, {3}, {}, "r1 = 0x64;\n"
     "do {\n"
     "    r1 = 0x65;\n"
     "    r1 = 0x66;\n"
     "} while(r2 >= 2);\n"
     "r1 = 0x67;\n"
     "return;\n"},
    {"break", 5, {{0, 1}, {1, 4}, {1, 2}, {2, 4}, {2, 3}, {3, 1}}, {4}, {}, "r1 = 0x64;\n"
     "while(1) {\n"
     "    r1 = 0x65;\n"
     "    if(r2 < 1) {\n"
     "        break;\n"
     "    }\n"
     "    r1 = 0x66;\n"
     "    if(r2 >= 2) {\n"
     "        r1 = 0x67;\n"
     "        continue;\n"
     "    }\n"
     "    break;\n"
     "}\n"
     "r1 = 0x68;\n"
     "return;\n"},
    {"switch", 5, {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {2, 4}, {3, 4}}, {4}, {}, "r1 = 0x64;\n"
     "switch( *r3) {\n"
     "    case 0:\n"
     "        r1 = 0x65;\n"
     "        break;\n"
     "    case 1:\n"
     "        r1 = 0x66;\n"
     "        break;\n"
     "    case 2:\n"
     "        r1 = 0x67;\n"
     "        break;\n"
     "}\n"
     "r1 = 0x68;\n"
     "return;\n"},
    {"irreducible", 4, {{0, 1}, {0, 2}, {1, 2}, {2, 1}, {1, 3}}, {3}, {}, "r1 = 0x64;\n"
     "if(r2 >= 0) {\n"
     "L2:\n"
     "    r1 = 0x66;\n"
     "}\n"
     "r1 = 0x65;\n"
     "if(r2 < 1) {\n"
     "    goto L2;\n"
     "}\n"
     "r1 = 0x67;\n"
     "return;\n"},
    {"kind-3 loop", 5, {{0, 1}, {1, 2}, {2, 3}, {2, 4}, {3, 1}}, {4}, {}, "r1 = 0x64;\n"
     "while(1) {\n"
     "    r1 = 0x65;\n"
     "    r1 = 0x66;\n"
     "    if(r2 < 2) {\n"
     "        r1 = 0x67;\n"
     "        continue;\n"
     "    }\n"
     "    r1 = 0x68;\n"
     "    return;\n"
     "}\n"},
    {"kind-3 loop, header an if", 7, {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 6}, {4, 5}, {6, 1}}, {5}, {1},
     "r1 = 0x64;\n"
     "while(1) {\n"
     "    if(r2 < 1) {\n"
     "        r1 = 0x66;\n"
     "    } else {\n"
     "        r1 = 0x67;\n"
     "    }\n"
     "    r1 = 0x68;\n"
     "    if(r2 < 4) {\n"
     "        r1 = 0x6a;\n"
     "        continue;\n"
     "    }\n"
     "    break;\n"
     "}\n"
     "r1 = 0x69;\n"
     "return;\n"},
    // Both arms of the header's test leave the loop or meet again in the
    // block before the latch: the exits break, the meeting block follows
    // the if inside the loop.
    {"kind-3 loop left from both arms", 6, {{0, 1}, {1, 2}, {1, 3}, {2, 5}, {2, 4}, {3, 4}, {3, 5}, {4, 1}}, {5}, {1},
     "r1 = 0x64;\n"
     "while(1) {\n"
     "    if(r2 < 1) {\n"
     "        r1 = 0x66;\n"
     "        if(r2 < 2) {\n"
     "            break;\n"
     "        }\n"
     "    } else {\n"
     "        r1 = 0x67;\n"
     "        if(r2 >= 3) {\n"
     "            break;\n"
     "        }\n"
     "    }\n"
     "    r1 = 0x68;\n"
     "}\n"
     "r1 = 0x69;\n"
     "return;\n"},
    {"single block", 1, {}, {0}, {}, "r1 = 0x64;\n"
     "return;\n"},
};

} // namespace

// One fixture per shape: the procedure and its pools are made afresh.
class ProcStructureShape : public ProcStructureTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(ProcStructureShape, StructuresEveryStatement)
{
    const Shape &shape = GetParam();
    Build(shape);
    ASSERT_EQ(proc_.Analysis().blocks.Count(), 1);
    const std::string text = Text();
    for (int i = 0; i < shape.blocks; ++i) {
        if (shape.bare.count(i))
            continue;
        char assignment[32];
        std::snprintf(assignment, sizeof assignment, "r1 = 0x%x;", 100 + i);
        EXPECT_NE(text.find(assignment), std::string::npos) << assignment << "\n" << text;
    }
    EXPECT_EQ(text, shape.expected);
}

INSTANTIATE_TEST_SUITE_P(All, ProcStructureShape, ::testing::ValuesIn(kShapes));

// A long chain of diamonds: every diamond folds into an if-else and the
// chain into the entry block. Thousands of merged blocks stay behind; the
// second dominator analysis must not give each of them a list of every
// block (which overflows its budget and reports "out of memory").
TEST_F(ProcStructureTest, LongChainOfDiamonds)
{
    const int diamonds = 1300;
    Shape chain{"chain", diamonds * 4 + 1, {}, {diamonds * 4}, {}, ""};
    for (int d = 0; d < diamonds; ++d) {
        const int head = 4 * d;
        for (const auto &edge : {std::make_pair(head, head + 1), std::make_pair(head, head + 2),
                                 std::make_pair(head + 1, head + 3), std::make_pair(head + 2, head + 3),
                                 std::make_pair(head + 3, head + 4)})
            chain.edges.push_back(edge);
    }
    Build(chain);
    ASSERT_EQ(proc_.Analysis().blocks.Count(), 1);
    const std::string text = Text();
    size_t ifs = 0, assignments = 0;
    for (size_t at = text.find("if("); at != std::string::npos; at = text.find("if(", at + 1))
        ++ifs;
    for (size_t at = text.find("r1 = "); at != std::string::npos; at = text.find("r1 = ", at + 1))
        ++assignments;
    EXPECT_EQ(ifs, static_cast<size_t>(diamonds));
    EXPECT_EQ(assignments, static_cast<size_t>(chain.blocks));
    EXPECT_EQ(text.find("goto"), std::string::npos);
}

// Shapes whose returns are copied into their predecessors first: a
// return block whose return went into both arms of a diamond is printed
// once per arm and not again after them; a block nothing ever reached is
// still printed.
const Shape kCopiedReturns[] = {
    {"join copied into both arms", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {3}, {3}, "r1 = 0x64;\n"
     "if(r2 < 0) {\n"
     "    r1 = 0x65;\n"
     "    return;\n"
     "}\n"
     "r1 = 0x66;\n"
     "return;\n"},
    // (No goto names its label, so the label goes.)
    {"a block nothing reaches stays", 3, {{0, 1}}, {1, 2}, {1, 2}, "r1 = 0x64;\n"
     "return;\n"
     "return;\n"},
};

class ProcStructureCopiedReturns : public ProcStructureTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(ProcStructureCopiedReturns, PrintsEachReturnOnce)
{
    const Shape &shape = GetParam();
    Build(shape, true);
    EXPECT_EQ(Text(), shape.expected) << shape.name;
}

INSTANTIATE_TEST_SUITE_P(All, ProcStructureCopiedReturns, ::testing::ValuesIn(kCopiedReturns));

// The or-chain of the shapes, its second block first computing what only
// one side needs: the conditions still join.
class ProcStructureOrChain : public ProcStructureTest {
protected:
    const Shape orChain_{"or-chain", 4, {{0, 2}, {0, 1}, {1, 3}, {1, 2}}, {2, 3}, {1}, ""};
};

TEST_F(ProcStructureOrChain, TemporariesMoveToTheSideThatReadsThem)
{
    // 0: t7 = r4 < r5; if(r2 < 0) goto 2;  1: t8 = r2 << 2; if(t7 == 0) goto 3;
    // 3 reads t8: t8 moves there, t7 goes into the joined condition.
    Build(orChain_, false, [this](std::vector<BasicBlock *> &b) {
        b[0]->statements.InsertAt(1, S(kStmtExpression, N(kExprAssign, Temp(7), N(kExprLt, Reg(4), Reg(5)))));
        b[1]->statements.InsertAt(0, S(kStmtExpression, N(kExprAssign, Temp(8), N(kExprShl, Reg(2), Const(2)))));
        b[1]->statements.At(1)->expr->root->right = N(kExprEq, Temp(7), Const(0));
        b[3]->statements.InsertAt(0, S(kStmtExpression, N(kExprAssign, Reg(6), N(kExprDeref, Temp(8)))));
    });
    ASSERT_EQ(proc_.Analysis().blocks.Count(), 1);
    EXPECT_EQ(Text(), "r1 = 0x64;\n"
                      "if(r2 >= 0 && r4 >= r5) {\n"
                      "    _t8 = r2 << 2;\n"
                      "    r6 =  *_t8;\n"
                      "    r1 = 0x67;\n"
                      "    return;\n"
                      "} else {\n"
                      "    r1 = 0x66;\n"
                      "    return;\n"
                      "}\n");
}

TEST_F(ProcStructureOrChain, RegistersGoOnlyWhenBothSidesSetThemFirst)
{
    // 1: r1 = 0x65; if(t9 < 1) ...: both sides assign r1 first, so it goes.
    Build(orChain_, false, [this](std::vector<BasicBlock *> &b) {
        b[1]->statements.InsertAt(0, S(kStmtExpression, N(kExprAssign, Reg(1), Const(0x65))));
        b[1]->statements.At(1)->expr->root->right = N(kExprLt, Temp(9), Const(1));
    });
    EXPECT_EQ(Text(), "r1 = 0x64;\n"
                      "if(r2 >= 0 && _t9 < 1) {\n"
                      "    r1 = 0x67;\n"
                      "    return;\n"
                      "} else {\n"
                      "    r1 = 0x66;\n"
                      "    return;\n"
                      "}\n");
}

// r1 = 0x65 must stay on its way when the taken side (2) reads r1 before
// setting it, or when the condition reads a register (which may overlap
// r1): the conditions do not join.
class ProcStructureOrChainKept : public ProcStructureOrChain, public ::testing::WithParamInterface<bool> {};

TEST_P(ProcStructureOrChainKept, ARegisterThatMayBeReadStays)
{
    const bool takenReads = GetParam();
    Build(orChain_, false, [this, takenReads](std::vector<BasicBlock *> &b) {
        b[1]->statements.InsertAt(0, S(kStmtExpression, N(kExprAssign, Reg(1), Const(0x65))));
        if (takenReads) {
            b[1]->statements.At(1)->expr->root->right = N(kExprLt, Temp(9), Const(1));
            b[2]->statements.InsertAt(0, S(kStmtExpression, N(kExprAssign, Reg(6), Reg(1))));
        }
    });
    const std::string text = Text();
    EXPECT_NE(text.find("r1 = 0x65;"), std::string::npos) << text;
    EXPECT_EQ(text.find("&&"), std::string::npos) << text;
    EXPECT_EQ(text.find("||"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(TakenSideReadsOrConditionReadsARegister, ProcStructureOrChainKept, ::testing::Bool());
