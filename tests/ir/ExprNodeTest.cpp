// Expression-node operations: the kind table, the predicates, condition
// negation, structural equality, cloning, node collection, the pre-order
// visit and the post-order rewrite walks, location references, symbol
// binding and the member rewrite of char-pointer offsets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ExprTestTools.h"
#include "binfile/BinaryFile.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "foundation/NameTable.h"
#include "ir/ProjectServices.h"
#include "ircore/Intrinsic.h"
#include "tests/processors/TestProcessor.h"
#include "tests/support/TestVariable.h"

namespace {

// Checks every kind below kExprKindCount against the level, unsigned-flag and negation rules of
// the kind table.
TEST(ExprKindTable, LevelsAndNegatedKinds)
{
    int listed = 0;
    for (uint32_t k = 0; k < kExprKindCount; ++k) {
        const ExprKindInfo &info = GetExprKindInfo(k);
        // Counts the kinds whose level is at or below statement level; the total is pinned at 58
        // below.
        if (info.level <= kLevelStatement)
            ++listed;
        // The unsigned relations are taken to lie in one contiguous run, kExprUGt..kExprULe.
        bool unsignedRelation = k >= kExprUGt && k <= kExprULe;
        // An intrinsic ranks with the call it prints as, an element with
        // the member accesses.
        EXPECT_EQ(info.level == kLevelAfterAll,
                  k > kExprArrayElement && !unsignedRelation && k != kExprIntrinsic)
            << k;
        EXPECT_EQ((info.flags & kKindUnsigned) != 0, unsignedRelation) << k;
        // A negative negated entry means the kind has no opposite. Otherwise the pair must point
        // at each other, so negating twice gives the kind back.
        if (info.negated >= 0)
            EXPECT_EQ(GetExprKindInfo(info.negated).negated, static_cast<int>(k)) << k;
        // Swapping the operands twice gives the kind back; a signed relation
        // and its unsigned kind swap alike.
        EXPECT_EQ(SwappedRelationKind(SwappedRelationKind(k)), k) << k;
        EXPECT_EQ(UnsignedRelationKind(SwappedRelationKind(k)), SwappedRelationKind(UnsignedRelationKind(k))) << k;
    }
    EXPECT_EQ(listed, 58);
    EXPECT_EQ(SwappedRelationKind(kExprULt), static_cast<uint32_t>(kExprUGt));
    EXPECT_EQ(SwappedRelationKind(kExprGe), static_cast<uint32_t>(kExprLe));
    EXPECT_EQ(UnsignedRelationKind(kExprLe), static_cast<uint32_t>(kExprULe));
    EXPECT_EQ(UnsignedRelationKind(kExprEq), static_cast<uint32_t>(kExprEq));
    // A kind past the table, even 1000, gets the placeholder entry, with " ?_? " as its text and
    // the after-all level.
    EXPECT_STREQ(GetExprKindInfo(kExprKindCount).text, " ?_? ");
    EXPECT_EQ(GetExprKindInfo(1000).level, kLevelAfterAll);
}

class ExprNodeOps : public ExprTest {};

TEST_F(ExprNodeOps, Predicates)
{
    Location temp, constant;
    temp.kind = kLocTemp;
    constant.kind = kLocConstant;
    constant.value = 42;
    // Each case lists the expected register number, the register and register-or-stack answers,
    // the constant answer and the constant value. 0xBADBAD is what ConstantValue must return for
    // every node that is not a constant, the null one included.
    struct Case {
        ExprNode *node;
        int number;
        bool reg, regOrStack, isConst;
        int64_t value;
    } cases[] = {
        {nullptr, 0, false, false, false, 0xBADBAD},
        {Reg(3), 3, true, true, false, 0xBADBAD},
        {Reg(4, kExprParamLocation), 4, true, true, false, 0xBADBAD},
        {Loc(temp), -1, false, true, false, 0xBADBAD},
        {Loc(constant), -1, false, false, true, 42},
        {Loc(constant, kExprParamLocation), -1, false, false, false, 0xBADBAD},
        {N(kExprLocation), 0, false, false, false, 0xBADBAD},
        {C(-7), 0, false, false, true, -7},
        {Label(3), 0, false, false, false, 0xBADBAD},
    };
    for (const auto &c : cases) {
        // The null case is traced as 999, since it has no kind.
        SCOPED_TRACE(c.node ? c.node->kind : 999);
        EXPECT_EQ(ExprNode::RegisterNumber(c.node), c.number);
        EXPECT_EQ(ExprNode::IsRegister(c.node), c.reg);
        EXPECT_EQ(ExprNode::IsRegisterOrStack(c.node), c.regOrStack);
        EXPECT_EQ(ExprNode::IsConstant(c.node), c.isConst);
        EXPECT_EQ(ExprNode::ConstantValue(c.node), c.value);
    }
}

// A project whose main file runs on the test processor (stack pointer 1,
// frame pointer 0).
class MainFileServices : public ProjectServices {
public:
    // Only MainFile answers anything; the other overrides do nothing, so the stack and frame
    // checks depend on the main file's processor alone.
    BinaryFile *MainFile() const override { return file; }
    Function *FindProcInOtherFiles(const char *) const override { return nullptr; }
    void RunSection(const char *) override {}
    void ShowAnalysisStatus(const char *) override {}
    BinaryFile *file = nullptr;
};

TEST_F(ExprNodeOps, StackAndFrameRegistersOfTheMainFile)
{
    // With no project services installed, no register counts as the stack pointer.
    EXPECT_FALSE(ExprNode::IsStackPointer(Reg(1))); // no project
    TestProcessor cpu;
    BinaryFile file("main.exe");
    file.processor = &cpu;
    MainFileServices services;
    services.file = &file;
    // SetProjectServices returns the services it replaces; they are put back at the end so later
    // tests see the earlier state.
    ProjectServices *saved = SetProjectServices(&services);
    EXPECT_TRUE(ExprNode::IsStackPointer(Reg(1)));
    EXPECT_FALSE(ExprNode::IsStackPointer(Reg(0)));
    EXPECT_TRUE(ExprNode::IsFrameRegister(Reg(0, kExprParamLocation)));
    EXPECT_FALSE(ExprNode::IsFrameRegister(C(0)));
    // Without a main file there is no processor to ask, so even r0 is no longer the frame
    // register.
    services.file = nullptr;
    EXPECT_FALSE(ExprNode::IsFrameRegister(Reg(0)));
    SetProjectServices(saved);
}

TEST_F(ExprNodeOps, NegateEveryConditionShape)
{
    // A conditional goto keeps its condition on the right, leaves the left empty and holds the
    // jump label in its payload.
    ExprNode *condGoto = N(kExprCondGoto, nullptr, N(kExprLt, V("a"), V("b")));
    condGoto->payload.target = Label(1);
    ExprNode *shared = N(kExprLt, V("x"), C(1));
    // The sum is its own right operand, which tests how negation and printing handle a cycle.
    ExprNode *selfSum = N(kExprAdd, V("a"));
    selfSum->right = selfSum;
    // Relations flip to their opposites, && and || swap by De Morgan's rule with each side
    // negated, and any other value is wrapped in a logical not. The shared node is negated once
    // even though both sides of the && reach it.
    struct Case { ExprNode *tree; const char *negated; } cases[] = {
        {N(kExprEq, V("a"), V("b")), "a != b"},
        {N(kExprNe, V("a"), V("b")), "a == b"},
        {N(kExprGt, V("a"), V("b")), "a <= b"},
        {N(kExprLe, V("a"), V("b")), "a > b"},
        {N(kExprLt, V("a"), V("b")), "a >= b"},
        {N(kExprGe, V("a"), V("b")), "a < b"},
        // Unsigned comparisons stay unsigned.
        {N(kExprUGt, V("a"), V("b")), "(unsigned)a <= (unsigned)b"},
        {N(kExprULe, V("a"), V("b")), "(unsigned)a > (unsigned)b"},
        {N(kExprULt, V("a"), V("b")), "(unsigned)a >= (unsigned)b"},
        {N(kExprUGe, V("a"), V("b")), "(unsigned)a < (unsigned)b"},
        {N(kExprLogicalAnd, N(kExprULt, V("x"), C(10)), V("p")), "(unsigned)x >= 0xa ||  !p"},
        {N(kExprLogicalAnd, N(kExprEq, V("x"), C(1)), N(kExprLt, V("y"), C(2))), "x != 1 || y >= 2"},
        {N(kExprLogicalOr, N(kExprGt, V("x"), C(1)), N(kExprLogicalAnd, V("p"), V("q"))),
         "x <= 1 && ( !p ||  !q)"},
        {N(kExprLogicalAnd, shared, shared), "x >= 1 || x >= 1"},
        {condGoto, "if (a >= b) goto L1"},
        {V("flag"), " !flag"},
        {N(kExprCompare, V("a"), V("b")), " !(a - b)"},
        {N(kExprCall, V("f")), " !(f())"},
        {N(kExprLogicalNot, N(kExprAnd, V("a"), V("b"))), "a & b"},
        {N(kExprLogicalNot, V("a")), "a"},
        {selfSum, " !(a + !CYCLE!)"},
    };
    for (const auto &c : cases) {
        ExprNode::NegateCondition(c.tree);
        EXPECT_EQ(P(c.tree), c.negated);
    }
    // Negation works in place: the root node becomes the not, and the sum moves to its left
    // operand. The sum's self-reference follows the moved sum rather than pointing at the not.
    EXPECT_EQ(selfSum->left->right, selfSum->left);
    // A null condition is accepted and changes nothing.
    ExprNode::NegateCondition(nullptr);
}

TEST_F(ExprNodeOps, NegatingTwiceRestoresTheCondition)
{
    ExprNode *trees[] = {
        N(kExprLogicalOr, N(kExprGe, V("a"), V("b")), N(kExprLogicalAnd, V("p"), N(kExprNe, V("q"), C(0)))),
        N(kExprAdd, V("a"), C(1)),
    };
    // The plain sum a + 1 is not a condition, yet it still changes when negated and comes back
    // when negated again.
    for (ExprNode *t : trees) {
        std::string before = P(t);
        ExprNode::NegateCondition(t);
        EXPECT_NE(P(t), before);
        ExprNode::NegateCondition(t);
        EXPECT_EQ(P(t), before);
    }
    // A long chain of && negates without recursion.
    ExprNode *chain = N(kExprEq, V("a"), C(0));
    // The chain is 100000 levels deep, more than recursion over the call stack could take. Only
    // the root and its first operand are checked afterwards.
    for (int i = 0; i < 100000; ++i)
        chain = N(kExprLogicalAnd, N(kExprEq, V("a"), C(0)), chain);
    ExprNode::NegateCondition(chain);
    EXPECT_EQ(chain->kind, kExprLogicalOr);
    EXPECT_EQ(chain->left->kind, kExprNe);
}

// The lambdas build nodes that differ only in a payload field or type, so each case shows which
// fields SameTree compares.
TEST_F(ExprNodeOps, SameTreePairs)
{
    Member ma, mb;
    AddrRange s1, s2;
    s1.start = Address(0x1000);
    s2.start = Address(0x2000);
    Type t1, t2;
    t1.name = "int";
    t2.name = "char";
    auto member = [&](Member *m) {
        ExprNode *n = N(kExprPtrMember, V("p"));
        n->payload.member = m;
        return n;
    };
    auto str = [&](AddrRange *r) {
        ExprNode *n = N(kExprString);
        n->payload.string = r;
        return n;
    };
    auto cast = [&](Type *t) {
        ExprNode *n = N(kExprCast, V("x"));
        n->type = t;
        return n;
    };
    auto condGoto = [&](int label) {
        ExprNode *n = N(kExprCondGoto, nullptr, V("c"));
        n->payload.target = Label(label);
        return n;
    };
    auto asmNode = [&](uint64_t address) {
        ExprNode *n = N(kExprAssembly);
        n->payload.address = address;
        return n;
    };
    auto real = [&](double v) {
        ExprNode *n = N(kExprFloatConstant);
        n->payload.real = v;
        return n;
    };
    auto intrinsic = [&](int64_t which) {
        ExprNode *n = N(kExprIntrinsic, V("x"));
        n->payload.value = which;
        return n;
    };
    ExprNode *self = N(kExprAdd, V("a"));
    self->right = self;
    ExprNode *self2 = N(kExprAdd, V("a"));
    self2->right = self2;
    // A node with no location does not match another one, and two nulls are not the same tree. 0.0
    // and -0.0 differ here even though == on doubles holds for them. Two separate cycles of the
    // same shape match.
    struct Case { ExprNode *a, *b; bool same; } cases[] = {
        {N(kExprAdd, V("x"), C(1)), N(kExprAdd, V("x"), C(1)), true},
        {N(kExprAdd, V("x"), C(1)), N(kExprAdd, V("x"), C(2)), false},
        {N(kExprAdd, V("x"), C(1)), N(kExprSub, V("x"), C(1)), false},
        {N(kExprAdd, V("x"), C(1)), N(kExprAdd, V("x")), false}, // an operand on one side only
        {Label(3), Label(3), true},
        {Label(3), Label(4), false},
        {Reg(3), Reg(3), true},
        {Reg(3), Reg(3, kExprParamLocation), false},
        {N(kExprLocation), N(kExprLocation), false},
        {N(kExprSub, member(&ma), member(&mb)), N(kExprSub, member(&ma), member(&ma)), false},
        {member(&ma), member(&ma), true},
        {str(&s1), str(&s1), true},
        {str(&s1), str(&s2), false},
        {cast(&t1), cast(&t1), true},
        {cast(&t1), cast(&t2), false},
        {condGoto(1), condGoto(1), true},
        {condGoto(1), condGoto(2), false},
        {asmNode(0x401000), asmNode(0x401004), false},
        {real(1.5), real(1.5), true},
        {intrinsic(1), intrinsic(1), true},
        {intrinsic(1), intrinsic(2), false}, // the same operand, another operation
        // What the machine holds now is a new value at each read, and an
        // operation with an effect happens each time: never one expression.
        {intrinsic(kIntrinsicReadTimeStamp), intrinsic(kIntrinsicReadTimeStamp), false},
        {intrinsic(kIntrinsicInByte), intrinsic(kIntrinsicInByte), false},
        {intrinsic(kIntrinsicSyscallResult), intrinsic(kIntrinsicSyscallResult), false},
        {intrinsic(kIntrinsicOutByte), intrinsic(kIntrinsicOutByte), false},
        {intrinsic(kIntrinsicSqrt), intrinsic(kIntrinsicSqrt), true},
        {real(0.0), real(-0.0), false},
        {self, self2, true},
        {nullptr, nullptr, false},
        {C(1), nullptr, false},
    };
    // The index goes into the message because the cases carry no names.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(ExprNode::SameTree(cases[i].a, cases[i].b), cases[i].same) << "case " << i;
}

// Both sums are 200000 levels deep, so the comparison must not recurse per level.
TEST_F(ExprNodeOps, SameTreeOnDeepAndSharedTrees)
{
    ExprNode *a = V("x"), *b = V("x");
    for (int i = 0; i < 200000; ++i) {
        a = N(kExprAdd, a, C(i));
        b = N(kExprAdd, b, C(i));
    }
    EXPECT_TRUE(ExprNode::SameTree(a, b));
    // One constant just below the top of b is changed, so the whole depth has to be compared
    // before the answer is false.
    b->left->right->payload.value = -1;
    EXPECT_FALSE(ExprNode::SameTree(a, b));
    // 2^60 paths through shared nodes: each pair is compared once.
    ExprNode *s = V("x"), *t = V("x");
    for (int i = 0; i < 60; ++i) {
        s = N(kExprMul, s, s);
        t = N(kExprMul, t, t);
    }
    EXPECT_TRUE(ExprNode::SameTree(s, t));
    // Cycles through two nodes end; a leaf that differs inside one is seen.
    auto loop = [&](int64_t value) {
        ExprNode *sum = N(kExprAdd, nullptr, C(value));
        sum->left = N(kExprNot, sum);
        return sum;
    };
    EXPECT_TRUE(ExprNode::SameTree(loop(1), loop(1)));
    EXPECT_FALSE(ExprNode::SameTree(loop(1), loop(2)));
}

// Clone copies the kind, the payload and the size of one node. The type and the operands stay
// empty in the copy.
TEST_F(ExprNodeOps, CloneCopiesOneNodeAndItsPayload)
{
    Type type;
    Symbol symbol(kSymVariable, Address(0x1000));
    ExprNode *constant = C(77);
    constant->size = 4;
    constant->type = &type;
    constant->left = V("a");
    ExprNode *clone = ExprNode::Clone(constant);
    EXPECT_EQ(clone->kind, kExprConstant);
    EXPECT_EQ(clone->payload.value, 77);
    EXPECT_EQ(clone->size, 4);
    EXPECT_EQ(clone->type, nullptr);
    EXPECT_EQ(clone->left, nullptr);

    // A named variable gets its own copy of the location with the same name, so the clone still
    // matches the original under SameTree.
    ExprNode *named = V("counter");
    clone = ExprNode::Clone(named);
    ASSERT_NE(clone->GetLocation(), nullptr);
    EXPECT_NE(clone->GetLocation(), named->GetLocation());
    EXPECT_STREQ(clone->GetLocation()->name.Text(), "counter");
    EXPECT_TRUE(ExprNode::SameTree(clone, named));

    ExprNode *sym = N(kExprSymbol);
    sym->payload.symbol = &symbol;
    EXPECT_EQ(ExprNode::Clone(sym)->GetSymbol(), &symbol);
    ExprNode *temp = N(kExprTemp);
    temp->payload.value = 9;
    EXPECT_EQ(ExprNode::Clone(temp)->payload.value, 9);
    ExprNode *condGoto = N(kExprCondGoto);
    condGoto->payload.target = Label(2);
    EXPECT_EQ(ExprNode::Clone(condGoto)->payload.target, condGoto->payload.target);
    // A pointer-member node's payload value is not carried over; the clone reads 0.
    ExprNode *member = N(kExprPtrMember);
    member->payload.value = 1234;
    EXPECT_EQ(ExprNode::Clone(member)->payload.value, 0);
    EXPECT_EQ(ExprNode::Clone(nullptr), nullptr);
}

// x is reached from sum, from the difference and from nowhere else after root->right->right is set
// back to x, yet it is listed once.
TEST_F(ExprNodeOps, CollectNodesOncePostOrder)
{
    ExprNode *x = V("x"), *one = C(1);
    ExprNode *sum = N(kExprAdd, x, one);
    ExprNode *root = N(kExprMul, sum, N(kExprSub, sum, x));
    root->right->right = x;
    GrowableArray<ExprNode *> list;
    list.Append(one);
    // The list already holds one, and the final count of 5 shows CollectNodes empties the list
    // before filling it.
    ExprNode::CollectNodes(root, list);
    ASSERT_EQ(list.Count(), 5);
    // Post-order means operands come before their node, in order of first meeting, so the root
    // comes last.
    ExprNode *expected[] = {x, one, sum, root->right, root};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list[i], expected[i]) << i;

    ExprNode *loop = N(kExprAdd, x);
    loop->right = loop;
    // The add and x are listed, and the self-reference ends the walk instead of repeating it.
    ExprNode::CollectNodes(loop, list);
    EXPECT_EQ(list.Count(), 2);
    // A null root leaves the list empty.
    ExprNode::CollectNodes(nullptr, list);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ExprNodeOps, VisitPreOrderFollowsTheAnswers)
{
    // x = (x + 1) * -(y), with x both the target and a read, and y below a
    // node that does not descend.
    ExprNode *x = V("x"), *y = V("y"), *one = C(1);
    ExprNode *sum = N(kExprAdd, x, one);
    ExprNode *negated = N(kExprNot, y);
    ExprNode *product = N(kExprMul, sum, negated);
    ExprNode *root = N(kExprAssign, x, product);
    using Walk = ExprNode::Walk;
    struct Case {
        const char *what;
        std::function<Walk(ExprNode *)> answer;
        std::vector<ExprNode *> visited;
    } cases[] = {
        {"every node, shared ones once", [](ExprNode *) { return Walk::kDescend; },
         {root, x, product, sum, one, negated, y}},
        {"the target passed over, still met as a read",
         [&](ExprNode *n) { return n == root ? Walk::kSkipLeft : Walk::kDescend; },
         {root, product, sum, x, one, negated, y}},
        {"a node that skips hides what only it reaches",
         [&](ExprNode *n) { return n == negated || n == sum ? Walk::kSkip : Walk::kDescend; },
         {root, x, product, sum, negated}},
    };
    for (const Case &c : cases) {
        std::vector<ExprNode *> visited;
        ExprNode::VisitPreOrder(root, [&](ExprNode *n) {
            visited.push_back(n);
            return c.answer(n);
        });
        EXPECT_EQ(visited, c.visited) << c.what;
    }

    // The const form, and the caller's stack emptied before use.
    const ExprNode *constRoot = root;
    int count = 0;
    // The const overload visits the same 7 nodes.
    ExprNode::VisitPreOrder(constRoot, [&](const ExprNode *) { return ++count, Walk::kDescend; });
    EXPECT_EQ(count, 7);
    // A caller-supplied stack holding stale entries is cleared first, so only sum's subtree is
    // visited.
    std::vector<ExprNode *> stack{y, y};
    std::vector<ExprNode *> appended;
    ExprNode::VisitPreOrder(sum, [&](ExprNode *n) { return appended.push_back(n), Walk::kDescend; }, stack);
    EXPECT_EQ(appended, (std::vector<ExprNode *>{sum, x, one}));
    // AppendPreOrder adds to the vector without clearing it, and it starts a fresh walk, so sum, x
    // and one appear a second time.
    ExprNode::AppendPreOrder(product, appended);
    EXPECT_EQ(appended, (std::vector<ExprNode *>{sum, x, one, product, sum, x, one, negated, y}));
    // A null root calls nothing; the count stays 7.
    ExprNode::VisitPreOrder(static_cast<ExprNode *>(nullptr), [&](ExprNode *) { return ++count, Walk::kDescend; });
    EXPECT_EQ(count, 7);
}

TEST_F(ExprNodeOps, VisitPreOrderSurvivesCyclesAndDeepChains)
{
    ExprNode *self = N(kExprAdd, C(1));
    self->right = self;
    ExprNode *a = N(kExprNot), *b = N(kExprLogicalNot, a);
    a->left = b;
    ExprNode *root = N(kExprMul, self, a);
    std::vector<ExprNode *> visited;
    ExprNode::VisitPreOrder(root, [&](ExprNode *n) { return visited.push_back(n), ExprNode::Walk::kDescend; });
    // Each node in a cycle is met once: self, its constant, then a and b, which point at each
    // other.
    EXPECT_EQ(visited, (std::vector<ExprNode *>{root, self, self->left, a, b}));

    ExprNode *chain = C(0);
    for (int i = 0; i < 200000; ++i)
        chain = N(kExprDeref, chain);
    int count = 0;
    ExprNode::VisitPreOrder(chain, [&](ExprNode *) { return ++count, ExprNode::Walk::kDescend; });
    // 200000 derefs and the leaf: each node is counted once, without recursion.
    EXPECT_EQ(count, 200001);
}

TEST_F(ExprNodeOps, RewritePostOrderReplacesInEveryParent)
{
    // (x + 1) * ((x + 1) - x) with the sum shared by both sides.
    ExprNode *x = V("x"), *one = C(1);
    ExprNode *sum = N(kExprAdd, x, one);
    ExprNode *difference = N(kExprSub, sum, x);
    ExprNode *root = N(kExprMul, sum, difference);
    ExprNode *seven = C(7);
    std::vector<ExprNode *> visited;
    // The callback returns the node to put in its place; returning the node itself keeps it.
    ExprNode *result = ExprNode::RewritePostOrder(root, [&](ExprNode *node) {
        visited.push_back(node);
        // The operands of a node are already in their slots when it is met.
        if (node == difference) {
            EXPECT_EQ(node->left, seven);
        }
        // sum is replaced in both of its parents, root and difference, by the same node seven.
        return node == sum ? seven : node;
    });
    EXPECT_EQ(result, root);
    EXPECT_EQ(visited, (std::vector<ExprNode *>{x, one, sum, difference, root}));
    EXPECT_EQ(root->left, seven);
    EXPECT_EQ(difference->left, seven);
    EXPECT_EQ(sum->left, x); // the replaced node itself is left as it was

    // The root's replacement is the answer; a missing root calls nothing.
    EXPECT_EQ(ExprNode::RewritePostOrder(root, [&](ExprNode *node) { return node == root ? seven : node; }), seven);
    int calls = 0;
    EXPECT_EQ(ExprNode::RewritePostOrder(nullptr, [&](ExprNode *node) { return ++calls, node; }), nullptr);
    EXPECT_EQ(calls, 0);
}

// More replacements than a walk keeps in order before it hashes them:
// every parent still takes its operand's replacement.
TEST_F(ExprNodeOps, RewritePostOrderReplacesManyNodes)
{
    // The counts 8 and 9 sit on either side of that limit, and 40 goes well past it.
    for (int leaves : {3, 8, 9, 40}) {
        SCOPED_TRACE("leaves " + std::to_string(leaves));
        ExprNode *sum = C(0);
        for (int i = 1; i < leaves; ++i)
            sum = N(kExprAdd, sum, C(i));
        ExprNode *root = N(kExprNot, sum);
        ExprNode::RewritePostOrder(root, [&](ExprNode *node) {
            // Every constant is replaced by a new node, so each add must take a new right operand
            // and, at the bottom, a new left one.
            return node->kind == kExprConstant ? C(node->payload.value + 100) : node;
        });
        ExprNode *at = root->left;
        // The walk goes down the left spine from the top add, where the right constants run from
        // leaves - 1 down to 1, each raised by 100.
        for (int i = leaves - 1; i >= 1; --i, at = at->left) {
            ASSERT_EQ(at->kind, kExprAdd);
            EXPECT_EQ(at->right->payload.value, i + 100);
        }
        EXPECT_EQ(at->payload.value, 100);
    }
}

TEST_F(ExprNodeOps, RewritePostOrderSurvivesCyclesAndDeepChains)
{
    // A node that is its own operand, and two nodes that hold each other.
    ExprNode *self = N(kExprAdd, C(1));
    self->right = self;
    ExprNode *a = N(kExprNot), *b = N(kExprLogicalNot, a);
    a->left = b;
    ExprNode *root = N(kExprMul, self, a);
    std::vector<ExprNode *> visited;
    ExprNode::RewritePostOrder(root, [&](ExprNode *node) {
        visited.push_back(node);
        return node;
    });
    // Each node in a cycle is visited once, after its operands that are not already on the walk's
    // path, and the identity answers leave both cycles as they were.
    EXPECT_EQ(visited, (std::vector<ExprNode *>{self->left, self, b, a, root}));
    EXPECT_EQ(self->right, self);
    EXPECT_EQ(b->left, a);

    // A left chain far deeper than any call stack would take; its leaf is
    // replaced and its length counted.
    ExprNode *leaf = C(0), *chain = leaf;
    for (int i = 0; i < 200000; ++i)
        chain = N(kExprDeref, chain);
    // bottom is the deref directly above the leaf, the only parent the replacement must reach.
    ExprNode *bottom = chain;
    while (bottom->left != leaf)
        bottom = bottom->left;
    ExprNode *replacement = C(5);
    int count = 0;
    EXPECT_EQ(ExprNode::RewritePostOrder(chain, [&](ExprNode *node) {
        ++count;
        return node == leaf ? replacement : node;
    }), chain);
    EXPECT_EQ(count, 200001);
    EXPECT_EQ(bottom->left, replacement);
}

TEST_F(ExprNodeOps, ReferencesFindsLocationNodes)
{
    ExprNode *tree = N(kExprAssign, Reg(2), N(kExprAdd, N(kExprDeref, Reg(5)), Reg(7, kExprParamLocation)));
    // r5 is a separate Location object, so References compares by kind and register number, not by
    // pointer.
    Location r5, r7, r9;
    r5.kind = r7.kind = r9.kind = kLocRegister;
    r5.reg = 5;
    r7.reg = 7;
    r9.reg = 9;
    EXPECT_TRUE(ExprNode::References(tree, &r5));
    EXPECT_FALSE(ExprNode::References(tree, &r7)); // only kind 49 counts
    EXPECT_FALSE(ExprNode::References(tree, &r9));
    EXPECT_FALSE(ExprNode::References(nullptr, &r5));

    // Shared operands (2^60 paths through 60 nodes) and a cycle through
    // an operand: each node is looked at a bounded number of times.
    ExprNode *shared = Reg(5);
    for (int i = 0; i < 60; ++i)
        shared = N(kExprAdd, shared, shared);
    // The add's right operand is a not that points back to the add, a cycle with no r5 in it.
    ExprNode *loop = N(kExprAdd, Reg(2), nullptr);
    ExprNode *back = N(kExprNot, loop, nullptr);
    loop->right = back;
    for (ExprNode *root : {shared, loop}) {
        EXPECT_EQ(ExprNode::References(root, &r5), root == shared);
        EXPECT_FALSE(ExprNode::References(root, &r9));
    }
}

TEST_F(ExprNodeOps, BindSymbolTurnsItsLocationIntoTheSymbol)
{
    // counter is a variable stored in register 4, the location BindSymbol looks for.
    Location storage;
    storage.kind = kLocRegister;
    storage.reg = 4;
    TestVariable counter(Address(0));
    NameEntry name("counter", &counter);
    counter.name = &name;
    counter.AddLocation(&storage);
    ExprNode *param = Reg(4, kExprParamLocation);
    ExprNode *tree = N(kExprAssign, Reg(4), N(kExprAdd, Reg(4), N(kExprAdd, Reg(3), param)));
    // Plain register-4 nodes become counter, while the parameter-location node for r4 stays as it
    // was and still prints as r4.
    ExprNode::BindSymbol(&counter, tree);
    EXPECT_EQ(P(tree), "counter = counter + (r3 + r4)");
    EXPECT_EQ(tree->left->GetSymbol(), &counter);

    // A variable with no locations matches nothing, so the tree keeps its register node.
    TestVariable homeless(Address(0));
    ExprNode *other = N(kExprAdd, Reg(4), C(1));
    ExprNode::BindSymbol(&homeless, other);
    EXPECT_EQ(other->left->kind, kExprLocation);
}

// struct S { int a; int b; }; typedef S *SP; SP p;
class CharPtrOffsets : public ExprTest {
protected:
    // Builds S with a at offset 0 and b at offset 4, a pointer to S named by the alias SP, and
    // char with char *. All of them are registered in the table, and p is typed SP.
    CharPtrOffsets()
    {
        intType->kind = kTypeInteger;
        intType->name = "int";
        intType->size = 4;
        structType->kind = kTypeStruct;
        structType->name = "S";
        structType->size = 8;
        a.name = "a";
        a.type = intType;
        b.name = "b";
        b.offset = 4;
        b.type = intType;
        structType->AddMember(&a);
        structType->AddMember(&b);
        pointer->kind = kTypePointer;
        pointer->target = structType;
        alias->kind = kTypeAlias;
        alias->name = "SP";
        alias->target = pointer;
        charType->kind = kTypeInteger;
        charType->name = "char";
        charType->size = 1;
        charPtr->kind = kTypePointer;
        charPtr->name = "char *";
        charPtr->target = charType;
        for (Type *t : {intType, structType, pointer, alias, charType, charPtr})
            symbols.AddType(t);
        p.type = alias;
        p.name = &pName;
    }

    // *(char *)&p + offset
    ExprNode *Offset(int64_t offset, Type *castType = nullptr)
    {
        ExprNode *sym = N(kExprSymbol);
        sym->payload.symbol = &p;
        ExprNode *cast = N(kExprCast, N(kExprAddressOf, sym));
        cast->type = castType ? castType : charPtr;
        return N(kExprAdd, N(kExprDeref, cast), C(offset));
    }

    SymbolTable symbols;
    Type *intType = new Type, *structType = new Type, *pointer = new Type, *alias = new Type,
         *charType = new Type, *charPtr = new Type;
    Member a, b;
    TestVariable p{Address(0x2000)};
    NameEntry pName{"p", &p};
};

TEST_F(CharPtrOffsets, OffsetBecomesTheMembersAddress)
{
    ExprNode *root = Offset(4);
    // Offset 4 matches b, so the sum becomes &(p->b), and the member access takes b's type, int.
    EXPECT_TRUE(ExprNode::CharPtrOffsetToMember(root, symbols));
    EXPECT_EQ(P(root), " &(p->b)");
    EXPECT_EQ(root->left->type, intType);

    ExprNode *assign = N(kExprAssign, V("x"), Offset(0));
    // When the offset sits below an assignment the call returns false, yet the inner offset is
    // still rewritten to &(p->a).
    EXPECT_FALSE(ExprNode::CharPtrOffsetToMember(assign, symbols));
    EXPECT_EQ(P(assign), "x =  &(p->a)");

    struct Case { ExprNode *tree; const char *text; } unchanged[] = {
        {Offset(2), " *((char*)( &p)) + 2"},     // no member at 2
        {Offset(4, intType), " *((int)( &p)) + 4"}, // not a char pointer
    };
    for (const auto &c : unchanged) {
        EXPECT_FALSE(ExprNode::CharPtrOffsetToMember(c.tree, symbols));
        EXPECT_EQ(P(c.tree), c.text);
    }
    // Once p is typed int there is no pointer to a struct, so no member can be found.
    p.type = intType;
    ExprNode *notPointer = Offset(4);
    EXPECT_FALSE(ExprNode::CharPtrOffsetToMember(notPointer, symbols));
}

} // namespace

namespace {

// A hostile jump table can list hundreds of thousands of targets, and an
// argument list can be as long: every walk goes along such chains link by
// link.
TEST_F(ExprNodeOps, LongChainsWalkWithoutRecursion)
{
    // The targets are linked through their right operands, newest first, with registers r0..r7
    // repeating.
    const int kLinks = 150000;
    ExprNode *targets = nullptr;
    for (int i = 0; i < kLinks; ++i) {
        ExprNode *target = Reg(static_cast<uint16_t>(i % 8));
        target->right = targets;
        targets = target;
    }
    ExprNode *jump = N(kExprGoto, V("t"), targets);
    // "goto t" is 6 characters. The brackets, each two-character register name and the ", "
    // separators add 2 + 2n + 2(n - 1) = 4n more.
    EXPECT_EQ(P(jump).size(), 6 + kLinks * 4u); // goto t[r0, r1, ...]

    ExprNode *args = V("last");
    for (int i = 0; i < kLinks; ++i)
        args = N(kExprSequence, C(1), args);
    ExprNode *call = N(kExprCall, V("f"), args);
    // "f(" and "last)" make 7 characters, and each constant adds "1, " of 3.
    EXPECT_EQ(P(call).size(), 7 + kLinks * 3u); // f(1, 1, ..., last)

    GrowableArray<ExprNode *> list;
    ExprNode::CollectNodes(call, list);
    // Each link gives a sequence node and a constant, and last, f and the call add 3 more.
    // Post-order puts the call last.
    EXPECT_EQ(list.Count(), 2 * kLinks + 3);
    EXPECT_EQ(list[list.Count() - 1], call);
    Location last;
    last.kind = kLocName;
    last.name = "last";
    // The name location of last is found at the far end of the argument chain.
    EXPECT_TRUE(ExprNode::References(call, &last));
}

} // namespace
