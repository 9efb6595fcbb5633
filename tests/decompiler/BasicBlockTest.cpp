// Statement and graph edits of a block, its loops, its printing, and the
// small tree helpers the block code uses (dereferences of addresses, the
// called symbol, statement simplification), and the folds of the frame
// tracking.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binfile/Symbol.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/DominatorAnalysis.h"
#include "decompiler/Loop.h"
#include "decompiler/Proc.h"
#include "foundation/String.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/PrintSwitches.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"

namespace {

// Blocks and statements of one procedure, made from its pools.
struct Fixture {
    Proc proc{Address(0x1000)};
    std::vector<std::unique_ptr<BasicBlock>> owned;

    // Each block is built with a null argument and kept in owned, so it lives as long as the
    // fixture; the number is cast to uint16_t, and owner points at proc so block methods that need
    // the procedure reach it.
    BasicBlock *Block(int number)
    {
        owned.emplace_back(new BasicBlock(nullptr));
        owned.back()->number = static_cast<uint16_t>(number);
        owned.back()->owner = &proc;
        return owned.back().get();
    }
    ExprNode *Const(int64_t value)
    {
        ExprNode *node = proc.NewExprNode(kExprConstant);
        node->payload.value = value;
        return node;
    }
    // right defaults to null for one-operand kinds such as dereference, address-of, cast and call.
    ExprNode *Node(uint32_t kind, ExprNode *left, ExprNode *right = nullptr)
    {
        ExprNode *node = proc.NewExprNode(kind);
        node->left = left;
        node->right = right;
        return node;
    }
    // A tree is made when a root is given or the kind is an expression statement. So
    // Stmt(kStmtExpression, nullptr) yields a statement whose tree has a null root, which is the
    // empty statement that SimplifyStatements removes below.
    Statement *Stmt(int32_t kind, ExprNode *root, uint64_t address = 0)
    {
        Statement *s = proc.NewStatement(kind);
        s->address = Address(address);
        if (root || kind == kStmtExpression)
            s->expr = proc.NewExprTree(root);
        return s;
    }
    // Both lists are appended so successors and predecessors stay mirrored; a repeated link is not
    // checked and would appear twice.
    static void Link(BasicBlock *from, BasicBlock *to)
    {
        from->successors.Append(to);
        to->predecessors.Append(from);
    }
};

// One value per statement: the constant at the tree's root, or -1 where the statement has no tree
// or the tree has no root.
std::vector<int64_t> Values(const BasicBlock *block)
{
    std::vector<int64_t> out;
    for (const Statement *s : block->statements)
        out.push_back(s->expr && s->expr->root ? ExprNode::ConstantValue(s->expr->root) : -1);
    return out;
}

TEST(BasicBlock, SplitSequencesInSourceOrder)
{
    Fixture f;
    BasicBlock *block = f.Block(0);
    // (1 ; 2) ; 3, then 4 alone.
    block->statements.Append(f.Stmt(kStmtExpression, f.Node(kExprSequence, f.Node(kExprSequence, f.Const(1), f.Const(2)), f.Const(3)), 0x10));
    block->statements.Append(f.Stmt(kStmtExpression, f.Const(4), 0x14));
    // The tree builder's right-leaning chains: 5 ; (6 ; 7), and both
    // leanings mixed: (8 ; (9 ; 10)) ; 11.
    block->statements.Append(f.Stmt(kStmtExpression, f.Node(kExprSequence, f.Const(5), f.Node(kExprSequence, f.Const(6), f.Const(7))), 0x18));
    block->statements.Append(f.Stmt(kStmtExpression,
                                    f.Node(kExprSequence,
                                           f.Node(kExprSequence, f.Const(8), f.Node(kExprSequence, f.Const(9), f.Const(10))),
                                           f.Const(11))));
    // Flattening gives 11 statements. Each part keeps the address of the statement it came from:
    // index 2 is the 3 from 0x10, and index 6 is the 7 from 0x18.
    block->SplitSequences();
    EXPECT_EQ(Values(block), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(block->statements[2]->address, Address(0x10));
    EXPECT_EQ(block->statements[6]->address, Address(0x18));
    // A sequence that holds itself ends the chain.
    ExprNode *loop = f.Node(kExprSequence, nullptr, f.Const(5));
    // The left operand is the node itself. Splitting must stop there rather than recurse forever,
    // and the test expects two statements.
    loop->left = loop;
    BasicBlock *other = f.Block(1);
    other->statements.Append(f.Stmt(kStmtExpression, loop));
    other->SplitSequences();
    EXPECT_EQ(other->statements.Count(), 2);
    // So does one that holds itself on the right.
    ExprNode *tail = f.Node(kExprSequence, f.Const(6), nullptr);
    // A right-hand self-reference, nested under 5 ; tail, must also end the chain, and the test
    // expects three statements.
    tail->right = tail;
    BasicBlock *third = f.Block(2);
    third->statements.Append(f.Stmt(kStmtExpression, f.Node(kExprSequence, f.Const(5), tail)));
    third->SplitSequences();
    EXPECT_EQ(third->statements.Count(), 3);
}

// An assembly placeholder among the parts (a delay slot or a transfer
// without a translation) becomes an assembly statement, which the data
// flow takes to read and write every register.
TEST(BasicBlock, SplitSequencesKeepsAssemblyPartsAsAssembly)
{
    Fixture f;
    BasicBlock *block = f.Block(0);
    block->statements.Append(
        f.Stmt(kStmtExpression, f.Node(kExprSequence, f.Const(1), f.proc.NewExprNode(kExprAssembly)), 0x10));
    block->statements.Append(
        f.Stmt(kStmtExpression, f.Node(kExprSequence, f.proc.NewExprNode(kExprAssembly), f.Const(2)), 0x14));
    block->SplitSequences();
    // The expected order is expression, assembly, assembly, expression: each placeholder keeps its
    // place among the parts, whichever side it sat on.
    ASSERT_EQ(block->statements.Count(), 4);
    const int32_t kinds[] = {kStmtExpression, kStmtAssembly, kStmtAssembly, kStmtExpression};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(block->statements[i]->kind, kinds[i]) << i;
}

TEST(BasicBlock, StatementEdits)
{
    Fixture f;
    BasicBlock *block = f.Block(0), *target = f.Block(7);
    ExprNode *value = f.Const(9);
    Statement *label = f.Stmt(kStmtLabel, f.proc.NewExprNode(kExprLabel));
    Statement *empty = f.Stmt(kStmtExpression, nullptr);
    // *&9 folds to 9.
    Statement *deref = f.Stmt(kStmtExpression, f.Node(kExprDeref, f.Node(kExprAddressOf, value)));
    block->statements.Append(label);
    block->statements.Append(empty);
    block->statements.Append(deref);
    block->statements.Append(f.proc.NewGoto(7));
    int index = -1;
    // The label and the empty expression are passed over, so the first real statement is the
    // dereference, at index 2.
    EXPECT_EQ(block->FindFirstStatement(index), deref);
    EXPECT_EQ(index, 2);
    // The goto names block 7, so a block numbered 6 does not match and the goto stays; the target
    // numbered 7 matches and the goto is dropped.
    block->DropLastStatementIf(f.Block(6));
    EXPECT_EQ(block->statements.Count(), 4) << "a goto elsewhere stays";
    block->DropLastStatementIf(target);
    EXPECT_EQ(block->statements.Count(), 3);
    // *&9 folds to the very node value (not a copy), and the statement with a null root goes,
    // leaving the label and the folded one.
    block->SimplifyStatements();
    ASSERT_EQ(block->statements.Count(), 2) << "the empty expression statement goes";
    EXPECT_EQ(block->statements[1]->expr->root, value);

    // label now sits at index 0 and at the end; only the later occurrence is removed.
    block->statements.Append(label);
    block->RemoveStatement(label);
    EXPECT_EQ(block->statements[0], label) << "the last occurrence goes";
    StatementList list;
    // The move leaves the block empty, and AppendStatements then empties list in turn, so the
    // statements travel back and forth without being duplicated.
    block->MoveStatementsTo(list);
    EXPECT_TRUE(block->statements.IsEmpty());
    EXPECT_EQ(list.Count(), 2);
    block->AppendStatements(list);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(block->statements.Count(), 2);
    int none = -1;
    BasicBlock *bare = f.Block(8);
    bare->statements.Append(label);
    // With only a label, no statement qualifies: the result is null and index ends at 1, the
    // statement count.
    EXPECT_EQ(bare->FindFirstStatement(none), nullptr);
    EXPECT_EQ(none, 1);
}

// Following the frame through a block folds every dereference of an
// address its trees hold, also where it names no frame slot: alone, below
// another operation, and in a tree beside one without any.
TEST(BasicBlock, TrackingTheFrameFoldsDereferencesOfAddresses)
{
    Fixture f;
    BasicBlock *block = f.Block(0);
    ExprNode *nine = f.Const(9), *seven = f.Const(7), *three = f.Const(3);
    block->statements.Append(f.Stmt(kStmtExpression, f.Node(kExprDeref, f.Node(kExprAddressOf, nine))));
    ExprNode *sum = f.Node(kExprAdd, f.Const(1), f.Node(kExprDeref, f.Node(kExprAddressOf, seven)));
    block->statements.Append(f.Stmt(kStmtExpression, sum));
    block->statements.Append(f.Stmt(kStmtExpression, three));
    // Statement 0's root is replaced by nine. In statement 1 the sum stays the root and only its
    // right operand becomes seven. Statement 2 holds no dereference and keeps three.
    block->TrackFrameOffsets(f.proc);
    EXPECT_EQ(block->statements[0]->expr->root, nine);
    EXPECT_EQ(block->statements[1]->expr->root, sum);
    EXPECT_EQ(sum->right, seven);
    EXPECT_EQ(block->statements[2]->expr->root, three);
}

TEST(BasicBlock, DetachForgetAndLoopsOfABlock)
{
    Fixture f;
    // 0 -> 1 -> 2 -> 1 (loop), 2 -> 3 -> 2 (loop), 3 -> 4.
    BasicBlock *b[5];
    GrowableArray<BasicBlock *> list;
    for (int i = 0; i < 5; ++i) {
        b[i] = f.Block(i);
        list.Append(b[i]);
    }
    Fixture::Link(b[0], b[1]);
    Fixture::Link(b[1], b[2]);
    Fixture::Link(b[2], b[1]);
    Fixture::Link(b[2], b[3]);
    Fixture::Link(b[3], b[2]);
    Fixture::Link(b[3], b[4]);
    DominatorAnalysis analysis;
    analysis.Run(list, b[4]);
    ASSERT_EQ(analysis.Loops().Count(), 2);
    // The outer loop holds blocks 1 to 3 and the inner one blocks 2 and 3; block 2 belongs to
    // both, as the count of 2 shows.
    Loop *outer = analysis.Loops()[0], *inner = analysis.Loops()[1];
    ASSERT_EQ(b[2]->loops.Count(), 2);
    EXPECT_EQ(b[1]->OutermostLoop(), outer);
    EXPECT_EQ(b[2]->InnermostLoop(), inner);

    // Taking the inner loop out of the others drops it from block 2's loops, leaving 1, and
    // removes its members 2 and 3 from the outer loop.
    b[2]->RemoveLoopFromOthers(inner);
    EXPECT_EQ(b[2]->loops.Count(), 1);
    EXPECT_FALSE(outer->Contains(b[3])) << "the inner loop's members leave the others";
    EXPECT_FALSE(outer->Contains(b[2]));

    // Each block drops its references to block 1. Block 2's immediate dominator was block 1 and
    // becomes null, block 0 loses its only dominator child, and the outer loop loses its header.
    for (BasicBlock *block : list)
        block->ForgetBlock(b[1]);
    EXPECT_EQ(b[2]->idom, nullptr);
    EXPECT_EQ(b[0]->domChildren.Count(), 0);
    EXPECT_EQ(b[2]->dominatorList.IndexOf(b[1]), -1);
    EXPECT_EQ(outer->header, nullptr);

    // Detaching clears both of block 2's edge lists and also removes block 2 from its neighbours'
    // lists, on both sides of each edge.
    b[2]->Detach();
    EXPECT_TRUE(b[2]->successors.IsEmpty());
    EXPECT_TRUE(b[2]->predecessors.IsEmpty());
    EXPECT_EQ(b[1]->successors.IndexOf(b[2]), -1);
    EXPECT_EQ(b[3]->predecessors.IndexOf(b[2]), -1);
    EXPECT_EQ(b[3]->successors.IndexOf(b[2]), -1);
    // The loops found by the analysis are released here, after every check on them.
    analysis.Release();
}

TEST(BasicBlock, PrintStatementsOrMicroCodeWithTheDumpsOnRequest)
{
    Fixture f;
    BasicBlock *block = f.Block(3), *next = f.Block(4);
    Fixture::Link(block, next);
    block->statements.Append(f.Stmt(kStmtExpression, f.Const(5)));
    block->statements.Append(f.Stmt(kStmtExpression, f.Const(6)));
    // The scope makes f.proc the current procedure while printing. Indent level 1 gives four
    // spaces per statement, and the procedure's statement count grows by one per printed
    // statement.
    ProcScope scope(&f.proc);
    String plain;
    block->Print(plain, 1);
    EXPECT_STREQ(plain.Text(), "    5;\n    6;\n");
    EXPECT_EQ(f.proc.stats.statements, 2);
    {
        // The switch is set to 1 only for this scope. The dump then begins with the block header
        // and carries the immediate-dominator line before the statements.
        SwitchScope dumps(gShowBlocks, 1);
        String dumped;
        block->Print(dumped, 1);
        const std::string text = dumped.Text();
        EXPECT_EQ(text.find("///////// Block 3"), 0u);
        EXPECT_NE(text.find("// Imm.Dominator: "), std::string::npos);
        EXPECT_NE(text.find("    6;\n"), std::string::npos);
    }
    String empty;
    // A block with no statements prints only a newline.
    next->Print(empty, 1);
    EXPECT_STREQ(empty.Text(), "\n") << "no statements, no micro-code";
}

TEST(ExprHelpers, CalledSymbolAndSimplify)
{
    Fixture f;
    Symbol callee;
    ExprNode *symbol = f.proc.NewExprNode(kExprSymbol);
    symbol->payload.symbol = &callee;
    Location place;
    ExprNode *location = f.proc.NewExprNode(kExprLocation);
    location->payload.location = &place;
    struct Case {
        const char *what;
        ExprNode *callee;
        const Symbol *called;
    } cases[] = {
        {"a symbol", symbol, &callee},
        {"through a dereference", f.Node(kExprDeref, symbol), &callee},
        {"through a cast", f.Node(kExprCast, symbol), &callee},
        {"a location", location, nullptr},
        {"a dereference of a location", f.Node(kExprDeref, location), nullptr},
        {"nothing", nullptr, nullptr},
    };
    // CalledSymbol looks through a dereference or cast to a symbol node. A location, a missing
    // callee, or a null call give null.
    for (const Case &c : cases)
        EXPECT_EQ(ExprNode::CalledSymbol(f.Node(kExprCall, c.callee)), c.called) << c.what;
    EXPECT_EQ(ExprNode::CalledSymbol(nullptr), nullptr);

    // Statement::Simplify folds the expression, a for statement's three
    // trees and everything nested.
    auto starAmp = [&](int64_t v) { return f.Node(kExprDeref, f.Node(kExprAddressOf, f.Const(v))); };
    Statement *loop = f.Stmt(kStmtFor, starAmp(1));
    loop->init = f.proc.NewExprTree(starAmp(2));
    loop->step = f.proc.NewExprTree(starAmp(3));
    loop->body = f.proc.NewStatementList(loop);
    Statement *inner = f.Stmt(kStmtIf, starAmp(4));
    inner->elseList = f.proc.NewStatementList(inner);
    Statement *deepest = f.Stmt(kStmtReturn, starAmp(5));
    inner->elseList->Add(deepest);
    loop->body->Add(inner);
    // One call on the for statement reaches its condition, init and step trees and recurses into
    // the body. The if nested there, and the return in its else list, are folded too.
    loop->Simplify();
    // After folding, each of the five trees must have a constant at its root.
    for (const ExprTree *tree : {loop->expr, loop->init, loop->step, inner->expr, deepest->expr})
        EXPECT_EQ(tree->root->kind, kExprConstant);
}

} // namespace
