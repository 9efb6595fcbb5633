// The procedure steps that work on statements made by hand: the statement
// and node collections, the statistics, idiom translation, locations to
// symbols, call results, if statements, recorded call destinations and the
// comments printed before a procedure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "binfile/Function.h"
#include "foundation/ReportError.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/ExpressionWalk.h"
#include "decompiler/FrameWordReads.h"
#include "decompiler/IndexedAccess.h"
#include "decompiler/Proc.h"
#include "ircore/BitSet.h"
#include "ircore/Intrinsic.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/NodeSet.h"
#include "ircore/Location.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "ir/StatementList.h"
#include "processors/Processor.h"
#include "processors/ProcessorRegistry.h"
#include "processors/Register.h"
#include "tests/decompiler/WalkTestSupport.h"
#include "tests/processors/TestProcessor.h"
#include "tests/support/TestVariable.h"

namespace {

using namespace walktest;

// Project services over the test file, with one function in "another file".
class Services : public ProjectServices {
public:
    explicit Services(BinaryFile *file) : file_(file), old_(SetProjectServices(this)) {}
    ~Services() override { SetProjectServices(old_); }
    BinaryFile *MainFile() const override { return file_; }
    Function *FindProcInOtherFiles(const char *name) const override
    {
        return other && std::string(name) == other->NameText() ? other : nullptr;
    }
    void RunSection(const char *) override {}
    void ShowAnalysisStatus(const char *) override {}
    bool AddPatch(const char *section, const char *line, const BinaryFile *) override
    {
        patches.push_back(std::string(section) + ": " + line);
        return true;
    }
    Function *other = nullptr;
    std::vector<std::string> patches;

private:
    BinaryFile *file_;
    ProjectServices *old_;
};

class ProcStepsTest : public ::testing::Test {
protected:
    ProcStepsTest() : file_(program_.Open()), services_(&file_), proc_(Address(kBase))
    {
        context_.file = &file_;
        proc_.file = &file_;
        otherFunction_.name = file_.symbols.AddName("puts", &otherFunction_);
        services_.other = &otherFunction_;
        ResetReportedErrors();
    }
    // No step may index past a list (an empty block included).
    void TearDown() override { EXPECT_EQ(ReportedErrorCount(), 0) << LastReportedError(); }

    // A new block numbered after the blocks made so far; the first is the
    // entry block.
    BasicBlock *Block(std::vector<Statement *> statements = {})
    {
        walkBlocks_.emplace_back(new WalkBlock(Address(kBase + 0x10 * walkBlocks_.size())));
        BasicBlock *block = proc_.NewBasicBlock(walkBlocks_.back().get());
        block->number = static_cast<uint16_t>(proc_.Analysis().blocks.Count());
        proc_.Analysis().blocks.Append(block);
        if (!proc_.Analysis().entryBlock)
            proc_.Analysis().entryBlock = block;
        for (Statement *s : statements)
            block->statements.Append(s);
        return block;
    }
    // A 4-byte variable of the frame at `offset`, not yet listed.
    Variable *FrameVariable(const char *name, int64_t offset)
    {
        Location place(kLocFrame, Address());
        place.value = offset;
        place.size = 4;
        return proc_.NewVariable(name, place);
    }
    // The same, listed among the locals.
    Variable *FrameLocal(const char *name, int64_t offset)
    {
        Variable *variable = FrameVariable(name, offset);
        proc_.AppendLocal(variable);
        return variable;
    }
    static void Edge(BasicBlock *from, BasicBlock *to)
    {
        from->successors.Append(to);
        to->predecessors.Append(from);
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
    ExprNode *Loc(uint32_t kind, int64_t value, uint16_t reg = 0)
    {
        Location where;
        where.kind = kind;
        where.value = value;
        where.reg = reg;
        if (kind == kLocAbsolute)
            where.address = Address(static_cast<uint64_t>(value));
        ExprNode *node = N(kExprLocation);
        node->payload.location = context_.NewLocation(where);
        return node;
    }
    ExprNode *Reg(uint16_t reg) { return Loc(kLocRegister, 0, reg); }
    ExprNode *Sym(Symbol *symbol)
    {
        ExprNode *node = N(kExprSymbol);
        node->payload.symbol = symbol;
        return node;
    }
    Statement *S(int32_t kind, ExprNode *root = nullptr)
    {
        Statement *s = context_.NewStatement(kind);
        if (root)
            s->expr = context_.NewExprTree(root);
        return s;
    }
    Statement *E(ExprNode *root) { return S(kStmtExpression, root); }
    StatementList *List(Statement *owner, std::vector<Statement *> items)
    {
        StatementList *list = context_.NewStatementList(owner);
        for (Statement *s : items)
            list->Add(s);
        return list;
    }
    // The statements of a block printed.
    static std::string Text(const BasicBlock *block)
    {
        std::string out;
        for (int i = 0; i < block->statements.Count(); ++i)
            block->statements.At(i)->Print(out, 1);
        return out;
    }
    Variable *GlobalVariable(uint64_t address, const char *name, Type *type)
    {
        Variable *variable = new TestVariable(Address(address));
        variable->name = file_.symbols.AddName(name, variable);
        variable->type = type;
        Location *place = new Location(kLocAbsolute, Address(address));
        file_.symbols.Adopt(place);
        variable->AddLocation(place);
        file_.symbols.AddVariable(variable);
        return variable;
    }
    Type *NewType(uint32_t kind, const char *name, uint16_t size, Type *target = nullptr)
    {
        Type *type = new Type();
        type->kind = kind;
        type->name.Assign(name);
        type->size = size;
        type->target = target;
        file_.symbols.AddType(type);
        return type;
    }

    TestProcessor bare_{"bare", false}; // prints registers as "r%d"
    CodeDataProgram program_;
    BinaryFile &file_;
    Services services_;
    Function otherFunction_;
    std::vector<std::unique_ptr<WalkBlock>> walkBlocks_;
    Proc proc_;
    ProcContext context_; // destroyed before the procedure and its blocks
    ProcContextScope scope_{&context_};
};

TEST_F(ProcStepsTest, CollectionsVisitNestedStatementsInTheirOrders)
{
    Statement *first = E(N(kExprAssign, Reg(1), Const(2)));
    Statement *branch = S(kStmtIf, N(kExprEq, Reg(1), Const(0)));
    Statement *thenPart = E(N(kExprCall, Reg(3)));
    Statement *elsePart = E(N(kExprReturn, Reg(0)));
    branch->body = List(branch, {thenPart});
    branch->elseList = List(branch, {elsePart});
    Statement *last = S(kStmtReturn, Reg(0));
    Block({first, branch});
    Block({last});

    GrowableArray<Statement *> statements;
    EXPECT_EQ(proc_.CollectCalls(statements), 5);
    const std::vector<Statement *> expected{first, branch, elsePart, thenPart, last};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(statements.At(i), expected[static_cast<size_t>(i)]) << i;

    // The expression visitor: bodies before else lists.
    std::vector<ExprNode *> visited;
    ForEachExpression(proc_, [&](ExprNode *root) {
        visited.push_back(root);
        return root;
    });
    EXPECT_EQ(visited, (std::vector<ExprNode *>{first->expr->root, branch->expr->root, thenPart->expr->root,
                                                elsePart->expr->root, last->expr->root}));

    // Nodes of expression statements only, pre-order.
    GrowableArray<ExprNode *> nodes;
    EXPECT_EQ(proc_.BuildCallTree(nodes), 7);
    ExprNode *assign = first->expr->root;
    EXPECT_EQ(nodes.At(0), assign);
    EXPECT_EQ(nodes.At(1), assign->left);
    EXPECT_EQ(nodes.At(2), assign->right);
    EXPECT_EQ(nodes.At(3), elsePart->expr->root);
    EXPECT_EQ(nodes.At(5), thenPart->expr->root);
}

TEST_F(ProcStepsTest, ExpressionWalksRewriteEachTreeOnceInOrder)
{
    // A for statement's trees: initialisation, step, condition, then its
    // body (a label: no tree). A statement an if holds in both its lists
    // is taken once.
    Statement *loop = S(kStmtFor, N(kExprLt, Reg(1), Const(9)));
    loop->init = context_.NewExprTree(N(kExprAssign, Reg(1), Const(0)));
    loop->step = context_.NewExprTree(N(kExprAssign, Reg(1), N(kExprAdd, Reg(1), Const(1))));
    loop->body = List(loop, {S(kStmtLabel, N(kExprLabel))});
    Statement *shared = E(N(kExprCall, Reg(3)));
    Statement *branch = S(kStmtIf, N(kExprEq, Reg(1), Const(0)));
    branch->body = List(branch, {shared});
    branch->elseList = List(branch, {shared});
    Statement *last = S(kStmtReturn, Reg(0));
    Block({loop, branch});
    Block({last});
    const std::vector<ExprTree *> trees{loop->init, loop->step, loop->expr, branch->expr, shared->expr, last->expr};

    // The std::function walk and the template walk alike: each root is
    // handed over once, in order, and replaced by the answer (a cast of it).
    std::vector<ExprNode *> visited;
    const std::function<ExprNode *(ExprNode *)> wrap = [&](ExprNode *root) {
        visited.push_back(root);
        return N(kExprCast, root);
    };
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<ExprNode *> roots;
        for (const ExprTree *tree : trees)
            roots.push_back(tree->root);
        visited.clear();
        if (pass == 0)
            ForEachExpression(proc_, wrap);
        else
            ForEachExpression(proc_, [&wrap](ExprNode *root) { return wrap(root); });
        EXPECT_EQ(visited, roots) << pass;
        for (size_t i = 0; i < trees.size(); ++i) {
            EXPECT_EQ(trees[i]->root->kind, kExprCast) << pass << " " << i;
            EXPECT_EQ(trees[i]->root->left, roots[i]) << pass << " " << i;
        }
    }
}

TEST_F(ProcStepsTest, StatisticsCountNodesLabelsAndGotos)
{
    TestVariable *inRegister = new TestVariable();
    Location *place = context_.NewLocation(Location(kLocRegister, Address()));
    inRegister->AddLocation(place);
    ExprNode *cast = N(kExprCast, Loc(kLocTemp, 1));
    Statement *label = S(kStmtLabel, N(kExprLabel));
    Statement *branch = S(kStmtIf, N(kExprAssign, Sym(inRegister), cast));
    branch->body = List(branch, {S(kStmtGoto, N(kExprLabel))});
    branch->elseList = List(branch, {S(kStmtGoto, N(kExprLabel))});
    Block({label, branch, E(N(kExprAssembly))});
    Block({S(kStmtGoto, N(kExprLabel))}); // not the entry block: not counted

    proc_.stats.gotos = 99;
    proc_.CollectStatistics();
    const Statistics &stats = proc_.stats;
    // Nodes: the assignment, the symbol, the cast, the temporary and the
    // assembly node (label and goto trees are no expressions).
    EXPECT_EQ(stats.nodes, 5);
    EXPECT_EQ(stats.registerNodes, 1);
    EXPECT_EQ(stats.tempNodes, 1);
    EXPECT_EQ(stats.casts, 1);
    EXPECT_EQ(stats.asmNodes, 1);
    EXPECT_EQ(stats.labels, 1);
    EXPECT_EQ(stats.gotos, 2);
    delete inRegister;
}

TEST_F(ProcStepsTest, TranslateIdiomsRemovesOnlyStatementsThatBecomeZero)
{
    Statement *xorSelf = E(N(kExprAssign, Reg(1), N(kExprXor, Reg(2), Reg(2))));
    Statement *copySelf = E(N(kExprAssign, Reg(1), Reg(1)));
    Statement *subSelf = E(N(kExprSub, Reg(3), Reg(3)));
    Statement *one = E(Const(1));
    BasicBlock *block = Block({xorSelf, copySelf, subSelf, one});
    proc_.TranslateIdioms();
    ASSERT_EQ(block->statements.Count(), 2);
    EXPECT_EQ(block->statements.At(0), xorSelf);
    EXPECT_EQ(block->statements.At(1), one);
    EXPECT_EQ(ExprNode::ConstantValue(xorSelf->expr->root->right), 0);
}

// gcc's x87 conversion to an integer switches the rounding mode to
// truncation around the fistp (fnstcw [A]; movzx eax, word [A]; or ah,
// 0xc; mov [B], ax; fldcw [B]; fistp [C]; fldcw [A]): C's cast says that,
// and the switch goes whole. A mode other than truncation (or ah, 0x4:
// rounding down) is the program's own and stays.
TEST_F(ProcStepsTest, TranslateIdiomsDropsTheTruncationSwitchOfACast)
{
    Processor &cpu = *file_.processor;
    auto reg = [&](const char *name) {
        for (int i = 0; i < cpu.GetRegisterCount(); ++i)
            if (cpu.GetRegister(i) && std::strcmp(cpu.GetRegister(i)->name.Text(), name) == 0)
                return Reg(static_cast<uint16_t>(i));
        ADD_FAILURE() << name;
        return Reg(0);
    };
    auto control = [&] {
        Location word;
        word.kind = kLocName;
        word.size = 2;
        word.name.Assign("__fpcw");
        ExprNode *node = N(kExprLocation);
        node->payload.location = context_.NewLocation(word);
        return node;
    };
    auto slot = [&](int64_t offset) { return N(kExprDeref, N(kExprCast, N(kExprSub, reg("ebp"), Const(offset)))); };
    for (int64_t mode : {12, 4}) {
        SCOPED_TRACE(mode);
        std::vector<Statement *> code = {
            E(N(kExprAssign, slot(162), control())),
            E(N(kExprAssign, reg("eax"), N(kExprAnd, slot(162), Const(65535)))),
            E(N(kExprAssign, reg("ah"), N(kExprOr, reg("ah"), Const(mode)))),
            E(N(kExprAssign, slot(164), reg("ax"))),
            E(N(kExprAssign, control(), slot(164))),
            E(N(kExprAssign, slot(180), N(kExprCast, reg("fp0")))),
            E(N(kExprAssign, control(), slot(162))),
            E(N(kExprAssign, reg("esi"), slot(180))),
        };
        BasicBlock *block = Block(code);
        proc_.TranslateIdioms();
        if (mode == 12) {
            ASSERT_EQ(block->statements.Count(), 2);
            EXPECT_EQ(block->statements.At(0), code[5]);
            EXPECT_EQ(block->statements.At(1), code[7]);
        } else {
            EXPECT_EQ(block->statements.Count(), 8);
        }
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
    }
}

// int 0x80 as the translator leaves it (eax r0, the arguments ebx, ecx,
// edx, esi, edi, ebp r1, r2, r3, r5, r4, r6): the links of the arguments the number set
// before it takes stay, the others go; a number not known there, or not
// listed, keeps all six.
TEST_F(ProcStepsTest, SystemCallOfANumberSetBeforeKeepsTheArgumentsItTakes)
{
    const int kExprIntrinsicKind = kExprIntrinsic;
    struct Case {
        const char *name;
        int64_t number;
        bool callBetween; // "ebx = puts()" between the number and the system call
        bool eaxSet;      // eax set at all
        const char *expected;
    } cases[] = {
        {"write (3)", 4, false, true, "__syscall(eax, ebx, ecx, edx)"},
        {"getpid (0)", 20, false, true, "__syscall(eax)"},
        {"exit (1)", 1, false, true, "__syscall(eax, ebx)"},
        {"mmap2 (6)", 192, false, true, "__syscall(eax, ebx, ecx, edx, esi, edi, ebp)"},
        {"unlisted", 999, false, true, "__syscall(eax, ebx, ecx, edx, esi, edi, ebp)"},
        {"call between", 4, true, true, "__syscall(eax, ebx, ecx, edx, esi, edi, ebp)"},
        {"not set", 4, false, false, "__syscall(eax, ebx, ecx, edx, esi, edi, ebp)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        auto sized = [](ExprNode *node) {
            node->size = 4;
            return node;
        };
        std::vector<Statement *> statements;
        if (c.eaxSet)
            statements.push_back(E(sized(N(kExprAssign, sized(Reg(0)), sized(Const(c.number))))));
        if (c.callBetween)
            statements.push_back(E(sized(N(kExprAssign, sized(Reg(1)), N(kExprCall, Sym(&otherFunction_))))));
        // T4 = __args(edi, ebp) ... T0 = __args(ebx, T1)
        static const uint16_t kArgs[] = {1, 2, 3, 5, 4, 6};
        ExprNode *rest = sized(Reg(kArgs[5]));
        for (int i = 4; i >= 0; --i) {
            ExprNode *link = sized(N(kExprIntrinsicKind, sized(Reg(kArgs[i])), rest));
            link->payload.value = kIntrinsicArguments;
            ExprNode *temp = sized(Loc(kLocTemp, 0x100 + i));
            statements.push_back(E(sized(N(kExprAssign, temp, link))));
            rest = sized(Loc(kLocTemp, 0x100 + i));
        }
        ExprNode *call = sized(N(kExprIntrinsicKind, sized(Reg(0)), rest));
        call->payload.value = kIntrinsicSyscall;
        statements.push_back(E(call));
        BasicBlock *block = Block(statements);
        proc_.TranslateIdioms();
        // The chain read back through the links left.
        std::string text;
        std::function<void(const ExprNode *)> put = [&](const ExprNode *node) {
            if (!node)
                return;
            if (node->kind == kExprLocation && node->payload.location->kind == kLocTemp) {
                for (int i = 0; i < block->statements.Count(); ++i) {
                    const Statement *s = block->statements.At(i);
                    const ExprNode *root = s && s->expr ? s->expr->root : nullptr;
                    if (root && root->kind == kExprAssign && ExprNode::SameTree(root->left, node)) {
                        put(root->right);
                        return;
                    }
                }
                text += "<unset>";
                return;
            }
            if (node->kind == kExprIntrinsicKind && node->payload.value == kIntrinsicArguments) {
                put(node->left);
                text += ", ";
                put(node->right);
                return;
            }
            text += file_.processor->GetRegister(node->payload.location->reg)->name.Text();
        };
        text = "__syscall(";
        put(call->left);
        if (call->right) {
            text += ", ";
            put(call->right);
        }
        text += ")";
        EXPECT_EQ(text, c.expected);
        // Only the links the call reads are left.
        int links = 0;
        for (const Statement *s : block->statements)
            links += s && s->expr && s->expr->root && s->expr->root->kind == kExprAssign &&
                     s->expr->root->left->kind == kExprLocation && s->expr->root->left->payload.location->kind == kLocTemp;
        const int args = static_cast<int>(std::count(c.expected, c.expected + std::strlen(c.expected), ','));
        EXPECT_EQ(links, args == 6 ? 5 : args);
    }
}

TEST_F(ProcStepsTest, LocationsBecomeSymbolsStringsMembersAndCasts)
{
    // Data: a string at kData that also has a label, a struct variable at
    // kData + 0x40 (members at 0 and 4, 8 bytes), an int at kData + 0x80.
    file_.symbols.AddRange(Address(kData), AddrRange::kString);
    file_.symbols.AddLabel(Address(kData), "text_label");
    Type *integer = NewType(kTypeInteger, "int", 4);
    Type *record = NewType(kTypeStruct, "pair", 8);
    // The type does not own its members.
    Member a, b;
    a.name.Assign("a");
    a.type = integer;
    b.name.Assign("b");
    b.offset = 4;
    b.type = integer;
    record->AddMember(&a);
    record->AddMember(&b);
    Variable *pair = GlobalVariable(kData + 0x40, "pair_var", record);
    Variable *count = GlobalVariable(kData + 0x80, "count", integer);
    Proc *callee = ProcList::ForFile(file_.symbols)->AddProc(Address(kBase + 0x20));
    Variable *slot = GlobalVariable(kData + 0xC0, "__imp__puts", nullptr);

    ExprNode *text = Loc(kLocConstant, kData);
    ExprNode *member = Loc(kLocConstant, kData + 0x44);
    ExprNode *between = Loc(kLocConstant, kData + 0x42);
    ExprNode *beyond = Loc(kLocConstant, kData + 0x48);
    ExprNode *viaRegister = Loc(kLocRegOffset, kData + 0x80, 3);
    ExprNode *outside = Loc(kLocConstant, 0x99999);
    ExprNode *entry = Loc(kLocAbsolute, kBase + 0x20);
    ExprNode *importCall = N(kExprCall, N(kExprDeref, N(kExprCast, N(kExprAddressOf, Sym(slot)))));
    Block({E(N(kExprAssign, Reg(1), text)), E(N(kExprAssign, Reg(1), member)), E(N(kExprAssign, Reg(1), between)),
           E(N(kExprAssign, Reg(1), beyond)), E(N(kExprAssign, Reg(1), viaRegister)),
           E(N(kExprAssign, Reg(1), outside)), E(N(kExprCall, entry)), E(importCall)});
    proc_.LocationsToSymbols();

    // The string wins over the label at its address; a cast of its address.
    ASSERT_EQ(text->kind, kExprCast);
    EXPECT_STREQ(text->type->name.Text(), "char *");
    ASSERT_EQ(text->left->kind, kExprAddressOf);
    EXPECT_EQ(text->left->left->kind, kExprString);

    ASSERT_EQ(member->kind, kExprCast);
    const ExprNode *access = member->left->left;
    ASSERT_EQ(access->kind, kExprMember);
    EXPECT_EQ(access->payload.member, &b);
    EXPECT_EQ(access->left->GetSymbol(), pair);
    EXPECT_STREQ(member->type->name.Text(), "int *");

    for (ExprNode *unchanged : {between, beyond, outside})
        EXPECT_EQ(unchanged->kind, kExprLocation);

    ASSERT_EQ(viaRegister->kind, kExprCast);
    EXPECT_EQ(viaRegister->left->left->GetSymbol(), count);
    EXPECT_EQ(viaRegister->type, member->type) << "int * made once";

    EXPECT_EQ(entry->kind, kExprSymbol);
    EXPECT_EQ(entry->GetSymbol(), callee);
    EXPECT_EQ(importCall->left->kind, kExprSymbol);
    EXPECT_EQ(importCall->left->GetSymbol(), &otherFunction_);
}

TEST_F(ProcStepsTest, AnAddressMetAgainIsNamedAlikeInNodesOfItsOwn)
{
    // A string, a variable and a function (a label of another file's
    // function), each met in three statements: every use takes the same
    // shape, in nodes no other use shares; a cast keeps the size of the
    // node it replaced.
    file_.symbols.AddRange(Address(kData), AddrRange::kString);
    Variable *count = GlobalVariable(kData + 0x80, "count", NewType(kTypeInteger, "int", 4));
    file_.symbols.AddLabel(Address(kBase + 0x30), "puts");
    struct Case {
        int64_t address;
        uint32_t kind; // what every use becomes
    };
    const Case cases[] = {{kData, kExprCast}, {kData + 0x80, kExprCast}, {kBase + 0x30, kExprSymbol}};
    std::vector<Statement *> statements;
    std::vector<std::vector<ExprNode *>> uses(3);
    for (size_t c = 0; c < 3; ++c)
        for (int16_t use = 0; use < 3; ++use) {
            ExprNode *node = use == 1 ? Loc(kLocRegOffset, cases[c].address, 3) : Loc(kLocConstant, cases[c].address);
            node->size = static_cast<int16_t>(4 << use);
            uses[c].push_back(node);
            statements.push_back(E(N(kExprAssign, Reg(1), node)));
        }
    Block(statements);
    proc_.LocationsToSymbols();

    NodeSet met;
    for (size_t c = 0; c < 3; ++c)
        for (size_t use = 0; use < 3; ++use) {
            SCOPED_TRACE(testing::Message() << "case " << c << ", use " << use);
            ExprNode *node = uses[c][use];
            ASSERT_EQ(node->kind, cases[c].kind);
            EXPECT_TRUE(ExprNode::SameTree(node, uses[c][0]));
            EXPECT_EQ(node->type, uses[c][0]->type);
            if (node->kind == kExprSymbol) {
                EXPECT_EQ(node->GetSymbol(), &otherFunction_);
                continue;
            }
            EXPECT_EQ(node->size, 4 << use);
            ASSERT_EQ(node->left->kind, kExprAddressOf);
            const ExprNode *target = node->left->left;
            EXPECT_EQ(target->kind, c == 0 ? kExprString : kExprSymbol);
            if (c == 1)
                EXPECT_EQ(target->GetSymbol(), count);
            EXPECT_TRUE(met.Insert(node->left));
            EXPECT_TRUE(met.Insert(target));
        }
}

TEST_F(ProcStepsTest, AnAddressIsNamedWhereverItsTreeHoldsIt)
{
    // The naming passes over trees that hold nothing it could change (here
    // registers and an address already known to name nothing); a variable's
    // address deep in a left-leaning tree, past the 300th node of a long
    // one, or shared by two parents is named all the same.
    Type *integer = NewType(kTypeInteger, "int", 4);
    Variable *count = GlobalVariable(kData + 0x80, "count", integer);
    ExprNode *nothing = Loc(kLocConstant, 0x99999);
    ExprNode *again = Loc(kLocConstant, 0x99999);
    ExprNode *deep = Loc(kLocConstant, kData + 0x80);
    ExprNode *tree = deep;
    for (int i = 0; i < 40; ++i)
        tree = N(kExprAdd, tree, i == 20 ? Loc(kLocConstant, 0x99999) : Reg(1));
    ExprNode *late = Loc(kLocConstant, kData + 0x80);
    ExprNode *chain = late;
    for (int i = 0; i < 300; ++i)
        chain = N(kExprSequence, N(kExprAssign, Reg(2), Reg(1)), chain);
    ExprNode *shared = Loc(kLocConstant, kData + 0x80);
    Block({E(N(kExprAssign, Reg(1), nothing)), E(N(kExprAssign, Reg(1), N(kExprAdd, again, Reg(2)))),
           E(N(kExprAssign, Reg(1), tree)), E(chain), E(N(kExprAssign, Reg(1), N(kExprAdd, shared, shared)))});
    proc_.LocationsToSymbols();

    for (ExprNode *unchanged : {nothing, again})
        EXPECT_EQ(unchanged->kind, kExprLocation);
    for (ExprNode *named : {deep, late, shared}) {
        ASSERT_EQ(named->kind, kExprCast);
        ASSERT_EQ(named->left->kind, kExprAddressOf);
        EXPECT_EQ(named->left->left->GetSymbol(), count);
    }
}

TEST_F(ProcStepsTest, FixedWordsFoldAndLateAddressesNameWhatLiesThere)
{
    // Code at kBase is read-only and holds 0x90 bytes; data at kData is
    // writable: an int[4] at kData + 0x80, a label without a type at
    // kData + 0xA0, the next symbol at kData + 0xA8.
    Type *integer = NewType(kTypeInteger, "int", 4);
    Variable *array = GlobalVariable(kData + 0x80, "table", NewType(kTypeArray, "int[4]", 16, integer));
    file_.symbols.AddLabel(Address(kData + 0xA0), "bytes");
    file_.symbols.AddLabel(Address(kData + 0xA8), "after");
    // An import slot without a type, 8 bytes wide, the last symbol of the
    // data: what lies past its 8 bytes is not part of it.
    Variable *slot = GlobalVariable(kData + 0xC0, "__imp__stderr", nullptr);
    slot->locations.Items()[0]->location->size = 8;
    auto load = [this](uint64_t address) {
        ExprNode *deref = N(kExprDeref, N(kExprCast, Loc(kLocConstant, static_cast<int64_t>(address))));
        deref->size = 4;
        return deref;
    };
    ExprNode *pool = N(kExprAssign, Loc(kLocTemp, 1), load(kBase + 0x40));
    ExprNode *variable = N(kExprAssign, Loc(kLocTemp, 2), load(kData + 0x80));
    Block({E(pool), E(variable)});
    proc_.LocationsToSymbols();
    ASSERT_EQ(pool->right->kind, kExprConstant) << "a word of the code is fixed";
    EXPECT_EQ(pool->right->payload.value, static_cast<int32_t>(0x90909090));
    EXPECT_EQ(variable->right->kind, kExprDeref) << "writable data is read as it is";

    // Constants as call arguments (pointers) and as operands of other
    // operations, after the values are known.
    ExprNode *element = Const(kData + 0x84);
    ExprNode *offset = Const(kData + 0xA4);
    ExprNode *pastArray = Const(kData + 0x90);
    ExprNode *shifted = Const(kData + 0x80);
    ExprNode *small = Const(0x20);
    ExprNode *inSlot = Const(kData + 0xC4);
    ExprNode *pastSlot = Const(kData + 0xD0);
    ExprNode *args = N(kExprSequence, element,
                       N(kExprSequence, offset, N(kExprSequence, pastArray, N(kExprSequence, inSlot, pastSlot))));
    ExprNode *call = N(kExprCall, Loc(kLocRegister, 0, 3), args);
    ExprNode *shift = N(kExprAssign, Loc(kLocTemp, 3), N(kExprShl, Loc(kLocTemp, 4), shifted));
    ExprNode *plain = N(kExprAssign, Loc(kLocTemp, 5), small);
    Block({E(call), E(shift), E(plain)});
    proc_.AddressesToSymbols();

    // An element of the array: a cast of &table[1].
    ExprNode *first = args->left;
    ASSERT_EQ(first->kind, kExprCast);
    ASSERT_EQ(first->left->kind, kExprAddressOf);
    const ExprNode *item = first->left->left;
    ASSERT_EQ(item->kind, kExprArrayElement);
    EXPECT_EQ(item->left->GetSymbol(), array);
    EXPECT_EQ(item->right->payload.value, 1);
    EXPECT_STREQ(first->type->name.Text(), "int *");
    // Inside a label's bytes: the label's address plus the offset.
    ExprNode *second = args->right->left;
    ASSERT_EQ(second->kind, kExprAdd);
    EXPECT_EQ(second->left->kind, kExprCast);
    EXPECT_EQ(second->right->payload.value, 4);
    // Past the array's end, past the slot, under a shift and below every
    // section: numbers.
    const ExprNode *rest = args->right->right;
    EXPECT_EQ(rest->left, pastArray);
    ASSERT_EQ(rest->right->left->kind, kExprAdd) << "inside the slot";
    EXPECT_EQ(rest->right->left->left->left->left->GetSymbol(), slot);
    EXPECT_EQ(rest->right->left->right->payload.value, 4);
    EXPECT_EQ(rest->right->right, pastSlot);
    EXPECT_EQ(shift->right->right, shifted);
    EXPECT_EQ(plain->right, small);
}

TEST_F(ProcStepsTest, SumsOnASymbolsAddressAndSumsWithZeroFoldBeforeNaming)
{
    // A base that position-independent code adds its offsets to (the GOT
    // of i686 PIC code, named by a label), an int[4] 0x84 bytes above it.
    Type *integer = NewType(kTypeInteger, "int", 4);
    Variable *array = GlobalVariable(kData + 0x84, "table", NewType(kTypeArray, "int[4]", 16, integer));
    Label *base = file_.symbols.AddLabel(Address(kData), "_GLOBAL_OFFSET_TABLE_");
    auto address = [this](Symbol *symbol) { return N(kExprCast, N(kExprAddressOf, Sym(symbol))); };
    ExprNode *args = N(kExprSequence, N(kExprAdd, address(base), Const(0x88)),
                       N(kExprSub, address(base), Const(0x10000000)));
    ExprNode *call = N(kExprCall, Reg(3), args);
    ExprNode *zero = N(kExprAssign, Reg(1), N(kExprAdd, Const(0), Reg(2)));
    ExprNode *zeroRight = N(kExprAssign, Reg(1), N(kExprAdd, Reg(2), Const(0)));
    Block({E(call), E(zero), E(zeroRight)});
    proc_.AddressesToSymbols();

    // The base plus 0x88: &table[1].
    const ExprNode *first = args->left;
    ASSERT_EQ(first->kind, kExprCast);
    const ExprNode *item = first->left->left;
    ASSERT_EQ(item->kind, kExprArrayElement);
    EXPECT_EQ(item->left->GetSymbol(), array);
    EXPECT_EQ(item->right->payload.value, 1);
    // An address no section maps stays the sum.
    EXPECT_EQ(args->right->kind, kExprSub);
    EXPECT_TRUE(ExprNode::IsRegister(zero->right));
    EXPECT_TRUE(ExprNode::IsRegister(zeroRight->right));
}

// "*(T *)(&v + i * n)" with n the access's width is an element of v: v
// itself indexed when it is an array of such elements, its address when
// it has that width, its address cast to T's pointer otherwise; a scale
// other than the width, or a byte access into a variable of another
// width, stays as it is.
TEST_F(ProcStepsTest, IndexedAccessesIntoVariablesBecomeElements)
{
    Type *integer = NewType(kTypeInteger, "int", 4);
    Type *wide = NewType(kTypeInteger, "long long", 8);
    Type *character = NewType(kTypeInteger, "char", 1);
    Type *toInt = NewType(kTypePointer, "int*", 4, integer);
    Type *toWide = NewType(kTypePointer, "long long*", 4, wide);
    Type *toChar = NewType(kTypePointer, "char*", 4, character);
    Variable *ints = GlobalVariable(kData, "ints", NewType(kTypeArray, "int[8]", 32, integer));
    Variable *one = GlobalVariable(kData + 0x20, "one", integer);
    Variable *bytes = GlobalVariable(kData + 0x24, "bytes", character);
    // *(pointer)(&v + offset), an access of `width` bytes.
    auto access = [&](Type *pointer, Variable *v, ExprNode *offset, int width) {
        ExprNode *cast = N(kExprCast, N(kExprAdd, N(kExprAddressOf, Sym(v)), offset));
        cast->type = pointer;
        ExprNode *deref = N(kExprDeref, cast);
        deref->size = static_cast<int16_t>(width);
        return deref;
    };
    auto scaled = [&](int64_t n) { return N(kExprMul, Reg(1), Const(n)); };
    struct Case {
        const char *name;
        std::function<ExprNode *()> build;
        const char *text;
    };
    const Case cases[] = {
        {"an int array", [&] { return access(toInt, ints, scaled(4), 4); }, "ints[__ebx] = 0;\n"},
        {"an int", [&] { return access(toInt, one, N(kExprShl, Reg(1), Const(2)), 4); }, "( &one)[__ebx] = 0;\n"},
        {"wide elements of a byte",
         [&] { return access(toWide, bytes, scaled(8), 8); },
         "((long long*)( &bytes))[__ebx] = 0;\n"},
        {"a byte at a byte index", [&] { return access(toChar, bytes, Reg(1), 1); }, "( &bytes)[__ebx] = 0;\n"},
        {"a scale past the width", [&] { return access(toInt, ints, scaled(8), 4); },
         " *((int*)( &ints + __ebx * 8)) = 0;\n"},
        {"bytes of an int", [&] { return access(toChar, one, Reg(1), 1); }, " *((char*)( &one + __ebx)) = 0;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.Clear();
        proc_.Analysis().entryBlock = nullptr;
        BasicBlock *block = Block({E(N(kExprAssign, c.build(), Const(0)))});
        IndexVariableAccesses(proc_);
        EXPECT_EQ(Text(block), std::string("    ") + c.text);
    }
}

// A frame local the procedure made, indexed at the width of its elements
// and named nowhere else, is declared an array as long as the gap up to
// the next slot; two locals a word apart indexed at twice the word are the
// halves of one array of eight-byte elements. A local also named whole
// keeps its type.
TEST_F(ProcStepsTest, IndexedFrameLocalsBecomeArrays)
{
    Type *integer = NewType(kTypeInteger, "int", 4);
    Type *toInt = NewType(kTypePointer, "int*", 4, integer);
    NewType(kTypeInteger, "long long", 8);
    NewType(kTypeInteger, "intOrPtr", 4);
    auto local = [&](const char *name, int64_t offset) { return FrameLocal(name, offset); };
    // *(T *)(&v + __ebx * scale), of `width` bytes; no cast without `pointer`.
    auto access = [&](Type *pointer, Variable *v, int64_t scale, int width) {
        ExprNode *sum = N(kExprAdd, N(kExprAddressOf, Sym(v)), N(kExprMul, Reg(1), Const(scale)));
        ExprNode *address = sum;
        if (pointer) {
            address = N(kExprCast, sum);
            address->type = pointer;
        }
        ExprNode *deref = N(kExprDeref, address);
        deref->size = static_cast<int16_t>(width);
        return deref;
    };
    auto run = [&](std::initializer_list<ExprNode *> stores) {
        std::vector<Statement *> statements;
        for (ExprNode *target : stores)
            statements.push_back(E(N(kExprAssign, target, Const(0))));
        proc_.Analysis().blocks.Clear();
        proc_.Analysis().entryBlock = nullptr;
        BasicBlock *block = Block(statements);
        IndexVariableAccesses(proc_);
        return Text(block);
    };

    proc_.ClearLocals();
    Variable *array = local("_v48", -48);
    local("_v16", -16);
    EXPECT_EQ(run({access(toInt, array, 4, 4)}), "    _v48[__ebx] = 0;\n");
    const Type *type = array->type;
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->kind, kTypeArray);
    EXPECT_EQ(type->dims[0], 8);
    EXPECT_EQ(type->target, integer);

    // Named whole as well: no array.
    proc_.ClearLocals();
    Variable *whole = local("_v32", -32);
    EXPECT_EQ(run({access(toInt, whole, 4, 4), Sym(whole)}), "    ((int*)( &_v32))[__ebx] = 0;\n    _v32 = 0;\n");
    EXPECT_EQ(whole->type, nullptr);

    proc_.ClearLocals();
    Variable *low = local("_v44", -44);
    Variable *high = local("_v40", -40);
    local("_v8", -8);
    EXPECT_EQ(run({access(nullptr, low, 8, 4), access(nullptr, high, 8, 4)}),
              "    ((intOrPtr*)( &(_v44[__ebx])))[0] = 0;\n    ((intOrPtr*)( &(_v44[__ebx])))[1] = 0;\n");
    ASSERT_NE(low->type, nullptr);
    EXPECT_EQ(low->type->kind, kTypeArray);
    EXPECT_EQ(low->type->dims[0], 4);
    EXPECT_EQ(proc_.Locals().IndexOf(high), -1);
}

TEST_F(ProcStepsTest, CallResultsAndBareReturns)
{
    Function *returnsInt = new Function(Address(kBase + 0x40));
    returnsInt->name = file_.symbols.AddName("get", returnsInt);
    Type *integer = NewType(kTypeInteger, "int", 4);
    returnsInt->returnType = NewType(kTypeAlias, "myint", 4, integer);
    Function *returnsStruct = new Function(Address(kBase + 0x50));
    returnsStruct->name = file_.symbols.AddName("big", returnsStruct);
    returnsStruct->returnType = NewType(kTypeStruct, "big", 16);
    Function *returnsVoid = new Function(Address(kBase + 0x60));
    returnsVoid->name = file_.symbols.AddName("nothing", returnsVoid);
    file_.symbols.AddProc(returnsInt);
    file_.symbols.AddProc(returnsStruct);
    file_.symbols.AddProc(returnsVoid);
    Proc *withResult = ProcList::ForFile(file_.symbols)->AddProc(Address(kBase + 0x70));
    Proc *withoutResult = ProcList::ForFile(file_.symbols)->AddProc(Address(kBase + 0x80));
    withResult->file = &file_; // every register of the file's processor is an output
    withoutResult->outputRegs = new BitSet(8);
    withoutResult->outputRegs->Set(2);
    Variable *slot = GlobalVariable(kData + 0xC0, "__imp__get", nullptr);

    Statement *bare = E(N(kExprReturn));
    Statement *callInt = E(N(kExprCall, Sym(returnsInt)));
    Statement *callStruct = E(N(kExprCall, Sym(returnsStruct)));
    Statement *callVoid = E(N(kExprCall, Sym(returnsVoid)));
    Statement *throughRegister = E(N(kExprCall, N(kExprDeref, Reg(3))));
    Statement *callProc = E(N(kExprCall, Sym(withResult)));
    Statement *callProcNoResult = E(N(kExprCall, Sym(withoutResult)));
    Statement *callImport = E(N(kExprCall, N(kExprDeref, N(kExprCast, N(kExprAddressOf, Sym(slot))))));
    Block({bare, callInt, callStruct, callVoid, throughRegister, callProc, callProcNoResult, callImport});
    proc_.AssignCallResults();

    // No output set of its own: every register counts as output.
    ASSERT_NE(bare->expr->root->left, nullptr);
    EXPECT_EQ(ExprNode::RegisterNumber(bare->expr->root->left), 0);
    for (Statement *assigned : {callInt, callProc, callImport}) {
        ASSERT_EQ(assigned->expr->root->kind, kExprAssign);
        EXPECT_EQ(ExprNode::RegisterNumber(assigned->expr->root->left), 0);
        EXPECT_EQ(assigned->expr->root->right->kind, kExprCall);
    }
    EXPECT_EQ(callImport->expr->root->right->left->GetSymbol(), returnsInt);
    for (Statement *plain : {callStruct, callVoid, throughRegister, callProcNoResult})
        EXPECT_EQ(plain->expr->root->kind, kExprCall);

    // A procedure whose output set leaves the register out returns bare.
    Statement *again = E(N(kExprReturn));
    proc_.Analysis().blocks.At(0)->statements.RemoveAll();
    proc_.Analysis().blocks.At(0)->statements.Append(again);
    proc_.outputRegs = new BitSet(8);
    proc_.AssignCallResults();
    EXPECT_EQ(again->expr->root->left, nullptr);
}

// A call through a register the block loaded with a callee's address
// ("lea f,a2; jsr (a2)") takes the callee's result as a direct call does;
// one through a register written again after the load goes nowhere known.
TEST_F(ProcStepsTest, CallsThroughALoadedRegisterTakeTheCalleesResult)
{
    Function *returnsInt = new Function(Address(kBase + 0x40));
    returnsInt->name = file_.symbols.AddName("get", returnsInt);
    returnsInt->returnType = NewType(kTypeInteger, "int", 4);
    file_.symbols.AddProc(returnsInt);
    Proc *withResult = ProcList::ForFile(file_.symbols)->AddProc(Address(kBase + 0x70));
    withResult->file = &file_; // every register of the file's processor is an output

    Statement *toProc = E(N(kExprCall, Reg(3)));
    Statement *toFunction = E(N(kExprCall, N(kExprDeref, Reg(4))));
    Statement *overwritten = E(N(kExprCall, Reg(5)));
    Block({E(N(kExprAssign, Reg(3), Sym(withResult))), toProc, E(N(kExprAssign, Reg(4), Sym(returnsInt))),
           toFunction, E(N(kExprAssign, Reg(5), Sym(withResult))), E(N(kExprAssign, Reg(5), Const(7))),
           overwritten});
    proc_.AssignCallResults();

    for (auto [s, callee] : {std::pair<Statement *, Symbol *>{toProc, withResult}, {toFunction, returnsInt}}) {
        ASSERT_EQ(s->expr->root->kind, kExprAssign);
        EXPECT_EQ(ExprNode::RegisterNumber(s->expr->root->left), 0);
        EXPECT_EQ(ExprNode::CalledSymbol(s->expr->root->right), callee);
    }
    ASSERT_EQ(overwritten->expr->root->kind, kExprCall);
    EXPECT_TRUE(ExprNode::IsRegister(overwritten->expr->root->left));
}

TEST_F(ProcStepsTest, IfStatementsGotosAndSwitches)
{
    // B0: a compare branch to B1 or B2; B1: falls into B3; B2: a jump
    // table to B3, B1 and a target outside; B3: a goto through memory;
    // B4: already a goto, B5 no successor.
    ExprNode *condition = N(kExprCondGoto, nullptr, N(kExprLt, N(kExprCompare, Reg(1), Reg(2)), Const(0)));
    BasicBlock *b0 = Block({E(N(kExprAssign, Reg(1), Const(1))), E(condition)});
    BasicBlock *b1 = Block({E(N(kExprAssign, Reg(1), Const(2)))});
    ExprNode *label3 = N(kExprLabel);
    label3->payload.label = 3;
    ExprNode *label1 = N(kExprLabel);
    label1->payload.label = 1;
    label3->right = label1;
    label1->right = Loc(kLocAbsolute, 0x77777);
    ExprNode *table = N(kExprGoto, N(kExprDeref, Reg(1)), label3);
    Statement *tableGoto = E(table);
    BasicBlock *b2 = Block({tableGoto});
    BasicBlock *b3 = Block({E(N(kExprGoto, N(kExprDeref, Reg(2))))});
    BasicBlock *b4 = Block({S(kStmtGoto, N(kExprLabel))});
    BasicBlock *b5 = Block({S(kStmtReturn)});
    Edge(b0, b1);
    Edge(b0, b2);
    Edge(b1, b3);
    Edge(b2, b3);
    Edge(b2, b1);
    Edge(b3, b4);
    Edge(b4, b5);
    WalkBranch end(Address(kBase + 0x20), Address(kBase + 0x22), 0);
    walkBlocks_[2]->end = &end;
    context_.processor = &bare_;

    proc_.CreateIfStatements();
    EXPECT_EQ(Text(b0), "L0:\n    r1 = 1;\n    if(r1 < r2) {\n        goto L1;\n    } else {\n        goto L2;\n    }\n")
        << Text(b0);
    EXPECT_EQ(Text(b1), "L1:\n    r1 = 2;\n    goto L3;\n") << Text(b1);
    const std::string sw = Text(b2);
    EXPECT_NE(sw.find("switch("), std::string::npos) << sw;
    EXPECT_NE(sw.find("case 0:\n            goto L3;\n"), std::string::npos) << sw;
    EXPECT_NE(sw.find("case 1:\n            goto L1;\n"), std::string::npos) << sw;
    EXPECT_NE(sw.find("case 2:\n            goto 0x00077777;\n"), std::string::npos) << sw;
    EXPECT_EQ(tableGoto->expr, nullptr);
    EXPECT_EQ(Text(b3).find("goto L4"), std::string::npos) << "a goto through memory stays";
    EXPECT_EQ(b4->statements.Count(), 2) << "a goto statement stays the last one";
    EXPECT_EQ(b5->statements.Count(), 2);
    EXPECT_EQ(b5->statements.At(1)->kind, kStmtReturn);
}

TEST_F(ProcStepsTest, ConditionRewrites)
{
    struct Case {
        uint32_t test;     // applied to the left operand and 0
        uint32_t operand;  // the left operand's kind
        const char *text;  // the if condition printed
    };
    const Case cases[] = {
        {kExprEq, kExprSub, "r1 == r2"},
        {kExprNe, kExprSub, "r1 != r2"},
        {kExprNe, kExprLt, "r1 < r2"},
        {kExprEq, kExprLt, "r1 >= r2"},
        {kExprGe, kExprCompare, "r1 >= r2"},
        {kExprEq, kExprAdd, "r1 + r2 == 0"},
    };
    context_.processor = &bare_;
    for (const Case &c : cases) {
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        ExprNode *condition = N(kExprCondGoto, nullptr, N(c.test, N(c.operand, Reg(1), Reg(2)), Const(0)));
        BasicBlock *block = Block({E(condition)});
        BasicBlock *a = Block();
        BasicBlock *b = Block();
        Edge(block, a);
        Edge(block, b);
        proc_.CreateIfStatements();
        const std::string text = Text(block);
        EXPECT_EQ(text.substr(0, text.find(')') + 1), std::string("L0:\n    if(") + c.text + ")") << text;
    }
}

// A structure copied word by word through address temporaries (m68k's
// "lea -88(a6),a0; move.l (a0)+,(a1)+"): each word read through them is
// the local at its address, and the temporaries go. A temporary through
// which one word finds no local of its width keeps all its reads.
TEST_F(ProcStepsTest, FrameWordsReadThroughAddressTemporariesAreTheLocals)
{
    auto local = [&](const char *name, int64_t offset) { return FrameLocal(name, offset); };
    auto temp = [&](const char *name, int64_t number) {
        Location place(kLocTemp, Address());
        place.value = number;
        Variable *variable = proc_.NewVariable(name, place);
        proc_.AppendLocal(variable);
        return variable;
    };
    auto word = [&](ExprNode *address) {
        ExprNode *read = N(kExprDeref, address);
        read->size = 4;
        return read;
    };
    Variable *v20 = local("_v20", -20);
    local("_v16", -16);
    local("_v12", -12);
    Variable *v40 = local("_v40", -40);
    Variable *t1 = temp("_t1", 1);
    Variable *t2 = temp("_t2", 2);
    Variable *t9 = temp("_t9", 9);
    BasicBlock *block = Block({E(N(kExprAssign, Sym(t1), N(kExprAdd, N(kExprAddressOf, Sym(v20)), Const(4)))),
                               E(N(kExprAssign, Sym(t2), N(kExprAdd, Sym(t1), Const(4)))),
                               E(N(kExprAssign, Reg(1), word(Sym(t1)))),
                               E(N(kExprAssign, word(Sym(t2)), Reg(2))),
                               E(N(kExprAssign, Reg(3), word(N(kExprAdd, Sym(t1), Const(4))))),
                               E(N(kExprAssign, Sym(t9), N(kExprAddressOf, Sym(v40)))),
                               E(N(kExprAssign, Reg(4), word(Sym(t9)))),
                               E(N(kExprAssign, Reg(5), word(N(kExprAdd, Sym(t9), Const(4)))))});

    EXPECT_TRUE(FrameWordReadsThroughTemps(proc_));
    EXPECT_EQ(Text(block), "    __ebx =  *( &_v16);\n"
                           "     *( &_v12) = __ecx;\n"
                           "    __edx =  *( &_v12);\n"
                           "    _t9 =  &_v40;\n"
                           "    __edi =  *_t9;\n"
                           "    __esi =  *(_t9 + 4);\n");
    for (Variable *gone : {t1, t2})
        EXPECT_EQ(proc_.Locals().IndexOf(gone), -1);
    EXPECT_NE(proc_.Locals().IndexOf(t9), -1);
    EXPECT_FALSE(FrameWordReadsThroughTemps(proc_));
}

TEST_F(ProcStepsTest, TemporariesInUseBecomeLocals)
{
    Location temp5(kLocTemp, Address()), temp6(kLocTemp, Address()), temp7(kLocTemp, Address());
    temp5.value = 5;
    temp6.value = 6;
    temp7.value = 7;
    // _t7 exists already, with one location that is not yet the temporary.
    Variable *existing = proc_.NewVariable("_t7", Location(kLocTemp, Address()));
    proc_.AppendLocal(existing);

    ExprNode *use5 = Loc(kLocTemp, 5);
    ExprNode *use7 = Loc(kLocTemp, 7);
    Block({E(N(kExprAssign, use5, use7))});
    proc_.NoteLocation(use5->GetLocation());
    proc_.NoteLocation(&temp6);
    proc_.RemoveLocation(&temp6); // no use left: no local
    proc_.NoteLocation(use7->GetLocation());
    proc_.TempsToLocalVars();

    ASSERT_EQ(proc_.Locals().Count(), 2);
    Variable *made = proc_.Locals().At(1);
    EXPECT_STREQ(made->NameText(), "_t5");
    ASSERT_EQ(made->locations.Count(), 1);
    EXPECT_TRUE(made->locations.At(0)->location->Equals(&temp5));
    EXPECT_NE(made->locations.At(0)->location, use5->GetLocation()) << "a copy of its own";
    EXPECT_TRUE(existing->locations.At(0)->location->Equals(&temp7));
    EXPECT_EQ(use5->kind, kExprSymbol);
    EXPECT_EQ(use5->GetSymbol(), made);
    EXPECT_EQ(use7->GetSymbol(), existing);
}

// A temporary left in the body is declared whatever `locations` says (no
// entry, or a use count gone to 0), and every node of it names the local,
// also one shared by two statements and one inside a memory reference.
TEST_F(ProcStepsTest, EveryTemporaryLeftInTheBodyIsDeclared)
{
    ExprNode *use8 = Loc(kLocTemp, 8);
    ExprNode *use9 = Loc(kLocTemp, 9);
    ExprNode *address9 = Loc(kLocTemp, 9);
    Location counted(kLocTemp, Address());
    counted.value = 9;
    proc_.NoteLocation(&counted);
    proc_.RemoveLocation(&counted); // its count says no use
    Block({E(N(kExprAssign, use8, use9)), E(N(kExprAssign, N(kExprDeref, address9), use8))});
    proc_.TempsToLocalVars();

    ASSERT_EQ(proc_.Locals().Count(), 2);
    EXPECT_STREQ(proc_.Locals().At(0)->NameText(), "_t8");
    EXPECT_STREQ(proc_.Locals().At(1)->NameText(), "_t9");
    EXPECT_EQ(use8->GetSymbol(), proc_.Locals().At(0));
    EXPECT_EQ(use9->GetSymbol(), proc_.Locals().At(1));
    EXPECT_EQ(address9->GetSymbol(), proc_.Locals().At(1));
}

TEST_F(ProcStepsTest, RecordCallDestIsNewOnce)
{
    EXPECT_TRUE(proc_.RecordCallDest(Address(kBase + 4), Address(kBase + 0x40)));
    EXPECT_FALSE(proc_.RecordCallDest(Address(kBase + 4), Address(kBase + 0x40)));
    EXPECT_TRUE(proc_.RecordCallDest(Address(kBase + 4), Address(kBase + 0x50)));
    EXPECT_EQ(services_.patches, (std::vector<std::string>{"CallDest: add-proc-dest -z 0x00010004 0x00010040",
                                                          "CallDest: add-proc-dest -z 0x00010004 0x00010050"}));
    const IndirectJump *jump = file_.symbols.indirectJumps.FindJump(Address(kBase + 4));
    ASSERT_NE(jump, nullptr);
    EXPECT_TRUE(jump->HasTarget(Address(kBase + 0x40)));
}

TEST_F(ProcStepsTest, ComputeFrameReplacesSingleAssignmentValues)
{
    // Each case: the statements of one block, the text after the step and
    // the step's answer. _t5 is the temporary under test; r1, r2 are
    // registers.
    Variable *slot = GlobalVariable(kData + 0xC0, "__imp__puts", nullptr);
    Variable *table = GlobalVariable(kData + 0x100, "table", nullptr);
    auto T = [this](int64_t n) { return Loc(kLocTemp, n); };
    auto Assign = [this](ExprNode *to, ExprNode *from) { return E(N(kExprAssign, to, from)); };
    auto ImportLoad = [&]() { return N(kExprDeref, N(kExprCast, N(kExprAddressOf, Sym(slot)))); };
    // A register parameter's incoming value.
    auto Param = [this](uint16_t reg) {
        ExprNode *node = Reg(reg);
        node->kind = kExprParamLocation;
        return node;
    };
    struct Case {
        const char *name;
        std::function<std::vector<Statement *>()> build;
        const char *text;
        bool replaced;
    };
    const Case cases[] = {
        {"written once, used in a call, its callee and a sum",
         [&] {
             return std::vector<Statement *>{Assign(T(5), Const(7)), E(N(kExprCall, T(5), T(5))),
                                             Assign(Reg(1), N(kExprAdd, T(5), Reg(2)))};
         },
         "    _t5 = 7;\n    7(7);\n    r1 = 7 + r2;\n", true},
        {"written twice: every use kept",
         [&] {
             return std::vector<Statement *>{Assign(T(5), Const(7)), E(N(kExprCall, Reg(3), T(5))),
                                             Assign(T(5), Const(8))};
         },
         "    _t5 = 7;\n    r3(_t5);\n    _t5 = 8;\n", false},
        {"an import pointer becomes the slot's symbol",
         [&] { return std::vector<Statement *>{Assign(T(5), ImportLoad()), E(N(kExprCall, T(5)))}; },
         "    _t5 =  *(( &__imp__puts));\n    __imp__puts();\n", true},
        {"a value that is no constant stays",
         [&] { return std::vector<Statement *>{Assign(T(5), Reg(2)), E(N(kExprCall, T(5)))}; },
         "    _t5 = r2;\n    _t5();\n", false},
        {"a register written once is no temporary",
         [&] { return std::vector<Statement *>{Assign(Reg(1), Const(7)), E(N(kExprCall, Reg(1)))}; },
         "    r1 = 7;\n    r1();\n", false},
        {"the operand of another assignment is not a use",
         [&] { return std::vector<Statement *>{Assign(T(5), Const(7)), Assign(Reg(1), T(5))}; },
         "    _t5 = 7;\n    r1 = _t5;\n", false},
        {"x * c1 + c2 becomes c2 + x * c1; other sums stay",
         [&] {
             return std::vector<Statement *>{Assign(Reg(1), N(kExprAdd, N(kExprMul, Reg(2), Const(4)), Const(8))),
                                             Assign(Reg(1), N(kExprAdd, N(kExprMul, Reg(2), Reg(3)), Const(8))),
                                             Assign(Reg(1), N(kExprAdd, N(kExprMul, Reg(2), Const(4)), Reg(3)))};
         },
         "    r1 = 8 + r2 * 4;\n    r1 = r2 * r3 + 8;\n    r1 = r2 * 4 + r3;\n", false},
        {"a global's address (a GOT base) is a value too",
         [&] {
             return std::vector<Statement *>{Assign(T(5), N(kExprCast, N(kExprAddressOf, Sym(table)))),
                                             E(N(kExprCall, Reg(3), N(kExprSub, T(5), Const(16))))};
         },
         "    _t5 = (( &table));\n    r3((( &table)) - 0x10);\n", true},
        {"incremented after its assignment: every use kept",
         [&] {
             return std::vector<Statement *>{Assign(T(5), Const(7)), E(N(kExprPostInc, T(5))),
                                             E(N(kExprCall, Reg(3), T(5)))};
         },
         "    _t5 = 7;\n    _t5++;\n    r3(_t5);\n", false},
        {"a copy of a register parameter, through a copy, reaches calls and other copies",
         [&] {
             return std::vector<Statement *>{Assign(T(6), Param(2)), Assign(T(5), T(6)), Assign(Reg(1), T(5)),
                                             E(N(kExprCall, Reg(3), T(5)))};
         },
         "    _t6 = r2;\n    _t5 = r2;\n    r1 = r2;\n    r3(r2);\n", true},
        {"a copy of a temporary written after it stays",
         [&] {
             return std::vector<Statement *>{Assign(T(5), T(6)), Assign(T(6), Reg(4)), E(N(kExprCall, Reg(3), T(5)))};
         },
         "    _t5 = _t6;\n    _t6 = r4;\n    r3(_t5);\n", false},
        {"a parameter whose register some statement writes by name stays behind its copy",
         [&] {
             return std::vector<Statement *>{Assign(T(5), Param(2)), Assign(Reg(2), Const(1)),
                                             E(N(kExprCall, Reg(3), T(5)))};
         },
         "    _t5 = r2;\n    r2 = 1;\n    r3(_t5);\n", false},
    };
    context_.processor = &bare_;
    for (const Case &c : cases) {
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        BasicBlock *block = Block(c.build());
        EXPECT_EQ(proc_.ComputeFrame(), c.replaced) << c.name;
        EXPECT_EQ(Text(block), c.text) << c.name;
    }
}

TEST_F(ProcStepsTest, ComputeFrameCopiesOfStackParametersReachTheirUses)
{
    // _a4 is read only: its copy's uses read it. _a8 is written once, _a12
    // has its address taken: their copies stay.
    auto param = [this](const char *name, int64_t offset) {
        Variable *variable = FrameVariable(name, offset);
        proc_.AppendParam(variable);
        return variable;
    };
    Variable *a4 = param("_a4", 4), *a8 = param("_a8", 8), *a12 = param("_a12", 12);
    auto read = [&](Variable *v) { return N(kExprDeref, N(kExprCast, N(kExprAddressOf, Sym(v)))); };
    auto T = [this](int64_t n) { return Loc(kLocTemp, n); };
    BasicBlock *block =
        Block({E(N(kExprAssign, T(5), read(a4))), E(N(kExprAssign, T(6), read(a8))), E(N(kExprAssign, T(7), Sym(a12))),
               E(N(kExprAssign, read(a8), Const(1))), E(N(kExprCall, Reg(3), N(kExprAddressOf, Sym(a12)))),
               E(N(kExprCall, Reg(3), T(5))), E(N(kExprCall, Reg(3), T(6))), E(N(kExprCall, Reg(3), T(7)))});
    context_.processor = &bare_;
    EXPECT_TRUE(proc_.ComputeFrame());
    EXPECT_EQ(Text(block), "    _t5 =  *(( &_a4));\n    _t6 =  *(( &_a8));\n    _t7 = _a12;\n     *(( &_a8)) = 1;\n"
                           "    r3( &_a12);\n    r3( *(( &_a4)));\n    r3(_t6);\n    r3(_t7);\n");
}

TEST_F(ProcStepsTest, ComputeFrameSwapsASharedSumOnce)
{
    // One sum node is the value of two statements, so it is collected
    // twice: swapping it at each would leave it as it was.
    ExprNode *sum = N(kExprAdd, N(kExprMul, Reg(2), Const(4)), Const(8));
    Block({E(N(kExprAssign, Reg(1), sum)), E(N(kExprAssign, Reg(3), sum))});
    proc_.ComputeFrame();
    EXPECT_EQ(ExprNode::ConstantValue(sum->left), 8);
    EXPECT_EQ(sum->right->kind, kExprMul);
}

TEST_F(ProcStepsTest, ComputeFrameReplacesOnlyUsesTheAssignmentReachesFirst)
{
    // A: _t9 = 3 after a use of _t9 (a loop brings that use round first);
    // B, dominated by A: a use inside an if statement's list; C, reached
    // from A and from D: a use A does not reach on every path.
    ExprNode *before = Loc(kLocTemp, 9);
    ExprNode *nested = Loc(kLocTemp, 9);
    ExprNode *joined = Loc(kLocTemp, 9);
    Statement *branch = S(kStmtIf, N(kExprEq, Reg(1), Const(0)));
    branch->body = List(branch, {E(N(kExprCall, Reg(4), nested))});
    BasicBlock *a = Block({E(N(kExprCall, Reg(4), before)), E(N(kExprAssign, Loc(kLocTemp, 9), Const(3)))});
    BasicBlock *b = Block({branch});
    BasicBlock *c = Block({E(N(kExprCall, Reg(4), joined))});
    BasicBlock *d = Block();
    Edge(a, b);
    Edge(a, c);
    Edge(d, c);
    b->idom = a;
    EXPECT_TRUE(proc_.ComputeFrame());
    const ExprNode *inner = branch->body->At(0)->expr->root;
    EXPECT_EQ(ExprNode::ConstantValue(inner->right), 3);
    EXPECT_EQ(a->statements.At(0)->expr->root->right, before);
    EXPECT_EQ(c->statements.At(0)->expr->root->right, joined);
}

TEST_F(ProcStepsTest, CallsThroughResolvedTemporariesRecordTheirDestination)
{
    // B0: _t5 = kBase + 0x40 (a function no symbol names); _t6 = the
    // import pointer of puts; B1 (two predecessors, so no propagation
    // brings the values): the calls through _t5, *(cast)_t5, _t6 and r3.
    Variable *slot = GlobalVariable(kData + 0xC0, "__imp__puts", nullptr);
    auto build = [&]() {
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        Statement *viaTemp = E(N(kExprCall, Loc(kLocTemp, 5)));
        viaTemp->address = Address(kBase + 8);
        Statement *viaCast = E(N(kExprCall, N(kExprDeref, N(kExprCast, Loc(kLocTemp, 5)))));
        viaCast->address = Address(kBase + 0xA);
        Statement *viaImport = E(N(kExprCall, Loc(kLocTemp, 6)));
        viaImport->address = Address(kBase + 0xC);
        Statement *viaRegister = E(N(kExprCall, Reg(3)));
        viaRegister->address = Address(kBase + 0xE);
        BasicBlock *b0 = Block({E(N(kExprAssign, Loc(kLocTemp, 5), Const(kBase + 0x40))),
                                E(N(kExprAssign, Loc(kLocTemp, 6),
                                    N(kExprDeref, N(kExprCast, N(kExprAddressOf, Sym(slot))))))});
        BasicBlock *b1 = Block({viaTemp, viaCast, viaImport, viaRegister});
        BasicBlock *other = Block();
        Edge(b0, b1);
        Edge(other, b1);
        b1->idom = b0; // the other way in starts elsewhere, under b0
        other->idom = b0;
    };
    build();
    DataFlow first(&proc_);
    EXPECT_EQ(first.FindAddressTakenLocals(), 1);
    EXPECT_TRUE(proc_.flags & kProcRestart);
    // Noted from the last call to the first.
    EXPECT_EQ(services_.patches, (std::vector<std::string>{"CallDest: add-proc-dest -z 0x0001000C 0x000200C0",
                                                          "CallDest: add-proc-dest -z 0x00010008 0x00010040"}));

    // The same calls again (the pass after the restart): known, so no
    // restart.
    proc_.flags &= ~static_cast<uint32_t>(kProcRestart);
    build();
    DataFlow second(&proc_);
    EXPECT_EQ(second.FindAddressTakenLocals(), 0);
    EXPECT_FALSE(proc_.flags & kProcRestart);
    EXPECT_EQ(services_.patches.size(), 2u);
}

TEST_F(ProcStepsTest, CallsThroughUnresolvedOrOutsideValuesRecordNothing)
{
    // A constant outside every section, and a temporary written twice.
    Block({E(N(kExprAssign, Loc(kLocTemp, 5), Const(0x99999))), E(N(kExprAssign, Loc(kLocTemp, 6), Const(kBase))),
           E(N(kExprAssign, Loc(kLocTemp, 6), Const(kBase + 4)))});
    Block({E(N(kExprCall, Loc(kLocTemp, 5))), E(N(kExprCall, Loc(kLocTemp, 6)))})->idom = proc_.Analysis().blocks.At(0);
    DataFlow df(&proc_);
    EXPECT_EQ(df.FindAddressTakenLocals(), 0);
    EXPECT_FALSE(proc_.flags & kProcRestart);
    EXPECT_TRUE(services_.patches.empty());
}

TEST_F(ProcStepsTest, HeaderCommentsAndFrameReport)
{
    ProcList *procs = ProcList::ForFile(file_.symbols);
    Proc *caller1 = procs->AddProc(Address(kBase + 0x40));
    Proc *caller2 = procs->AddProc(Address(kBase + 0x50));
    caller2->name = file_.symbols.AddName("a@b", caller2);
    proc_.name = file_.symbols.AddName("work", &proc_);
    proc_.callers.AppendOnce(caller1);
    proc_.callers.AppendOnce(caller2);
    proc_.dfoId = 7;
    Block();
    Block();

    String header;
    proc_.PrintHeaderComments(header);
    EXPECT_STREQ(header.Text(), "// Procedure 7 - @zav work@work@\n"
                                "// Called from 2 places:\n"
                                "//        @zav 0x00010040@L00010040@,   @zav 0x00010050@a@@b@\n"
                                "// Dfo ID: 7\n"
                                "// 2 Basic Blocks\n\n");

    proc_.paramStackSize = 8;
    proc_.savedRegs = new BitSet(8);
    proc_.savedRegs->Set(3);
    proc_.savedRegs->Set(5);
    proc_.outputRegs = new BitSet(8);
    String frame;
    proc_.PrintFrameReport(frame);
    EXPECT_STREQ(frame.Text(), "// Frame usage information:\n"
                               "// Param. Stack Size: 8  -  Local Stack Size: 0\n"
                               "//     Saved registers: r3, r5\n"
                               "//     Input registers: \n"
                               "//    Output registers: \n"
                               "//    Changed registers: \n");
}

TEST_F(ProcStepsTest, ReturnsAreDuplicatedIntoTheBlocksThatJumpToThem)
{
    // B0 -> R (return r0 + r1, 8), B1 (no statements) -> R, B2 -> R and
    // one more successor.
    ExprNode *value = N(kExprAdd, Reg(0), Reg(1));
    ExprNode *ret = N(kExprReturn, value, Const(8));
    Statement *go = S(kStmtGoto, N(kExprLabel));
    BasicBlock *b0 = Block({E(N(kExprAssign, Reg(0), Const(1))), go});
    BasicBlock *b1 = Block();
    BasicBlock *b2 = Block({E(N(kExprAssign, Reg(0), Const(2)))});
    BasicBlock *other = Block();
    BasicBlock *r = Block({E(ret)});
    Edge(b0, r);
    Edge(b1, r);
    Edge(b2, r);
    Edge(b2, other);
    proc_.DuplicateReturns();

    ASSERT_EQ(b0->statements.Count(), 2) << "the goto went, a return came";
    const ExprNode *copy = b0->statements.At(1)->expr->root;
    EXPECT_EQ(copy->kind, kExprReturn);
    EXPECT_NE(copy, ret);
    EXPECT_TRUE(ExprNode::SameTree(copy, ret)) << "the whole returned expression, not its top node alone";
    EXPECT_NE(copy->left, value);
    EXPECT_TRUE(b0->successors.IsEmpty());
    EXPECT_EQ(r->predecessors.IndexOf(b0), -1);
    // Without statements, or with two successors, a block keeps its edge.
    EXPECT_EQ(b1->successors.Count(), 1);
    EXPECT_EQ(b2->successors.Count(), 2);
    EXPECT_EQ(b2->statements.Count(), 1);
    EXPECT_EQ(r->predecessors.Count(), 2);
}

TEST_F(ProcStepsTest, SelectTakesItsConditionFromTheNearestFlagSource)
{
    // r0 = r0 - r1 (flag source); r1 = (< ? r0 : 0)  =>  a temporary holds
    // (r0 < 0) right after the flag source and the select reads it.
    ExprNode *difference = N(kExprAssign, Reg(0), N(kExprSub, Reg(0), Reg(1)));
    difference->flags = 1;
    ExprNode *condition = N(kExprLt);
    ExprNode *select = N(kExprSelect, condition, N(kExprSelect, Reg(0), Const(0)));
    Statement *empty = context_.NewStatement(kStmtExpression);
    BasicBlock *block = Block({E(difference), empty, E(N(kExprAssign, Reg(1), select))});
    proc_.RemoveFrameReferences();

    // The empty statement is passed over, and goes when the entry is
    // simplified.
    ASSERT_EQ(block->statements.Count(), 3);
    const ExprNode *split = block->statements.At(1)->expr->root;
    ASSERT_EQ(split->kind, kExprAssign);
    ASSERT_EQ(split->left->kind, kExprLocation);
    EXPECT_EQ(split->left->GetLocation()->kind, kLocTemp);
    EXPECT_EQ(split->right, condition);
    EXPECT_TRUE(ExprNode::SameTree(condition->left, Reg(0)));
    EXPECT_EQ(ExprNode::ConstantValue(condition->right), 0);
    EXPECT_TRUE(select->left->GetLocation()->Equals(split->left->GetLocation()));
    EXPECT_EQ(block->statements.At(0)->expr->root, difference);
}

// i686 at -O0 pushes a callee-saved register after the frame pointer and
// reloads it from that slot before "leave":
//   push(ebp); ebp = esp; push(ebx); esp = esp - 4; ...; ebx = *(ebp - 4);
//   esp = ebp; pop(ebp); return
// The whole prologue and epilogue go, unless the body reads the slot too.
TEST_F(ProcStepsTest, RegisterReloadedFromItsPushSlotIsSaved)
{
    Processor *cpu = file_.processor;
    const uint16_t sp = static_cast<uint16_t>(cpu->GetSPRegister());
    const uint16_t fp = static_cast<uint16_t>(cpu->GetFPRegister());
    const uint16_t eax = 0;
    const uint16_t ebx = 1;
    const struct {
        const char *name;
        bool slotReadInBody;
    } cases[] = {{"slot only reloaded", false}, {"slot read in the body", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        proc_.ClearLocals();
        Location place(kLocFrame, Address());
        place.reg = fp;
        place.value = -8;
        place.size = 4;
        proc_.AppendLocal(proc_.NewVariable("_v8", place));
        auto sized = [](ExprNode *node) {
            node->size = 4;
            return node;
        };
        auto slot = [&]() { return sized(N(kExprDeref, N(kExprSub, Reg(fp), Const(4)))); };
        std::vector<Statement *> entry = {
            E(sized(N(kExprPush, Reg(fp)))),
            E(N(kExprAssign, Reg(fp), Reg(sp))),
            E(sized(N(kExprPush, Reg(ebx)))),
            E(N(kExprAssign, Reg(sp), N(kExprSub, Reg(sp), Const(4)))),
            E(N(kExprAssign, Reg(ebx), Const(7))),
        };
        if (c.slotReadInBody)
            entry.push_back(E(N(kExprAssign, Reg(eax), slot())));
        BasicBlock *block = Block(entry);
        BasicBlock *exit = Block({
            E(N(kExprAssign, Reg(ebx), slot())),
            E(N(kExprAssign, Reg(sp), Reg(fp))),
            E(sized(N(kExprPop, Reg(fp)))),
            E(N(kExprReturn, Reg(eax))),
        });
        Edge(block, exit);
        proc_.RemoveFrameReferences();
        if (c.slotReadInBody) {
            // The push and its reload stay (the stack steps may go).
            EXPECT_EQ(block->statements.At(0)->expr->root->kind, kExprPush);
            EXPECT_EQ(exit->statements.Count(), 2);
            continue;
        }
        ASSERT_EQ(block->statements.Count(), 1);
        EXPECT_EQ(ExprNode::ConstantValue(block->statements.At(0)->expr->root->right), 7);
        ASSERT_EQ(exit->statements.Count(), 1);
        EXPECT_EQ(exit->statements.At(0)->expr->root->kind, kExprReturn);
        EXPECT_EQ(proc_.localStackSize, 4);
    }
}

// Registers pushed on entry and loaded back from their push slots through
// the frame pointer, each load after the temporary that took its slot's
// address (m68k's "movem.l (-144,a6),d2-d6/a2/a3" before "unlk a6"):
//   push(fp); fp = sp; push(esi); push(ebx); ...;
//   t1 = fp - 8; ebx = *(fp - 8); t2 = fp - 4; esi = *(fp - 4); sp = fp; pop(fp); return
// Both are saved: the pushes and the loads go. A load from another slot
// than the push's keeps that register's push and load.
TEST_F(ProcStepsTest, RegistersLoadedBackFromTheirPushSlotsAreSaved)
{
    Processor *cpu = file_.processor;
    const uint16_t sp = static_cast<uint16_t>(cpu->GetSPRegister());
    const uint16_t fp = static_cast<uint16_t>(cpu->GetFPRegister());
    const uint16_t eax = 0;
    const uint16_t ebx = 1;
    const uint16_t esi = 5;
    const struct {
        const char *name;
        int64_t ebxSlot; // below the frame pointer
        bool saved;
    } cases[] = {{"each from its own slot", 8, true}, {"ebx from another slot", 12, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        proc_.ClearLocals();
        for (int64_t below : {4, 8, 12}) {
            Location place(kLocFrame, Address());
            place.reg = fp;
            place.value = -below - 4;
            place.size = 4;
            proc_.AppendLocal(proc_.NewVariable(("_v" + std::to_string(below + 4)).c_str(), place));
        }
        auto sized = [](ExprNode *node) {
            node->size = 4;
            return node;
        };
        auto address = [&](int64_t below) { return N(kExprSub, Reg(fp), Const(below)); };
        auto temp = [&](int64_t number) { return Loc(kLocTemp, number); };
        BasicBlock *block = Block({
            E(sized(N(kExprPush, Reg(fp)))),
            E(N(kExprAssign, Reg(fp), Reg(sp))),
            E(sized(N(kExprPush, Reg(esi)))),
            E(sized(N(kExprPush, Reg(ebx)))),
            E(N(kExprAssign, Reg(ebx), Const(7))),
            E(N(kExprAssign, Reg(esi), Const(8))),
            E(N(kExprAssign, Reg(eax), N(kExprAdd, Reg(ebx), Reg(esi)))),
        });
        BasicBlock *exit = Block({
            E(N(kExprAssign, temp(1), address(c.ebxSlot))),
            E(N(kExprAssign, Reg(ebx), sized(N(kExprDeref, address(c.ebxSlot))))),
            E(N(kExprAssign, temp(2), address(4))),
            E(N(kExprAssign, Reg(esi), sized(N(kExprDeref, address(4))))),
            E(N(kExprAssign, Reg(sp), Reg(fp))),
            E(sized(N(kExprPop, Reg(fp)))),
            E(N(kExprReturn, Reg(eax))),
        });
        Edge(block, exit);
        proc_.RemoveFrameReferences();
        int pushes = 0;
        for (Statement *statement : block->statements)
            pushes += statement->expr && statement->expr->root && statement->expr->root->kind == kExprPush;
        int loads = 0;
        for (Statement *statement : exit->statements) {
            const ExprNode *root = statement->expr ? statement->expr->root : nullptr;
            loads += root && root->kind == kExprAssign && ExprNode::IsRegister(root->left);
        }
        // (esi's push and load go in both cases.)
        EXPECT_EQ(pushes, c.saved ? 0 : 1);
        EXPECT_EQ(loads, c.saved ? 0 : 1);
    }
}

// PowerPC's variadic prologue: "bne cr1,L" around the stores of f1-f8
// into the register save area, cr1 set by the caller. The branch goes
// (the stores stand with the others) only in a variadic procedure, on a
// flags register it never writes, around stores of floating-point
// registers alone.
TEST_F(ProcStepsTest, FloatSaveGuardOfAVariadicProcedure)
{
    Processor *const old = file_.processor;
    file_.processor = GetPPCProcessor();
    Processor &cpu = *file_.processor;
    auto reg = [&](const char *name) {
        for (int i = 0; i < cpu.GetRegisterCount(); ++i)
            if (cpu.GetRegister(i) && std::strcmp(cpu.GetRegister(i)->name.Text(), name) == 0)
                return Reg(static_cast<uint16_t>(i));
        ADD_FAILURE() << name;
        return Reg(0);
    };
    const struct {
        const char *name;
        bool variadic;
        bool writesFlags;
        const char *stored;
        bool dropped;
    } cases[] = {
        {"variadic, f1 stored", true, false, "f1", true},
        {"not variadic", false, false, "f1", false},
        {"cr1 set in the procedure", true, true, "f1", false},
        {"an integer register stored", true, false, "r4", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        proc_.variadicRegisters = c.variadic ? 1 : 0;
        proc_.variadic = false;
        std::vector<Statement *> opening = {E(N(kExprAssign, N(kExprDeref, reg("r31")), reg("r4")))};
        if (c.writesFlags)
            opening.push_back(E(N(kExprAssign, reg("cr1"), N(kExprCompare, reg("r3"), Const(0)))));
        Statement *test = E(N(kExprCondGoto, nullptr, N(kExprNe, reg("cr1"), Const(0))));
        opening.push_back(test);
        BasicBlock *entry = Block(opening);
        BasicBlock *saves = Block({E(N(kExprAssign, N(kExprDeref, reg("r31")), reg(c.stored)))});
        BasicBlock *after = Block({E(N(kExprReturn, reg("r3")))});
        Edge(entry, saves);
        Edge(entry, after);
        Edge(saves, after);
        EXPECT_EQ(proc_.DropFloatSaveGuard(), c.dropped);
        EXPECT_EQ(entry->statements.IndexOf(test) < 0, c.dropped);
        EXPECT_EQ(entry->successors.Count(), c.dropped ? 1 : 2);
        EXPECT_EQ(after->predecessors.Count(), c.dropped ? 1 : 2);
    }
    proc_.variadicRegisters = 0;
    file_.processor = old;
}

// An epilogue with other work scheduled between its pops
//   push esi; push ebx; ... pop ebx; <statement>; pop esi; return eax
// pairs esi's push with the pop next to the return, and ebx's with its
// pop when the statement between neither touches the stack nor names
// ebx, nor calls.
TEST_F(ProcStepsTest, PopsPastScheduledWorkPairWithTheirPushes)
{
    Processor *cpu = file_.processor;
    const uint16_t sp = static_cast<uint16_t>(cpu->GetSPRegister());
    const uint16_t eax = 0;
    const uint16_t ebx = 1;
    const uint16_t esi = 2;
    Variable *flag = GlobalVariable(kData + 0x10, "flag", NewType(kTypeInteger, "int", 4));
    auto sized = [](ExprNode *node) {
        node->size = 4;
        return node;
    };
    const struct {
        const char *name;
        std::function<ExprNode *()> between;
        bool paired;
    } cases[] = {
        {"a store to a global", [&] { return N(kExprAssign, Sym(flag), Const(1)); }, true},
        {"a read of the register", [&] { return N(kExprAssign, Sym(flag), Reg(ebx)); }, false},
        {"a stack access", [&] { return N(kExprAssign, sized(N(kExprDeref, Reg(sp))), Const(1)); }, false},
        {"a call", [&] { return N(kExprCall, Sym(flag)); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        BasicBlock *block = Block({
            E(sized(N(kExprPush, Reg(esi)))),
            E(sized(N(kExprPush, Reg(ebx)))),
            E(N(kExprAssign, Reg(ebx), Const(7))),
            E(N(kExprAssign, Reg(esi), Const(8))),
            E(N(kExprAssign, Reg(eax), N(kExprAdd, Reg(ebx), Reg(esi)))),
        });
        BasicBlock *exit = Block({
            E(sized(N(kExprPop, Reg(ebx)))),
            E(c.between()),
            E(sized(N(kExprPop, Reg(esi)))),
            E(N(kExprReturn, Reg(eax))),
        });
        Edge(block, exit);
        proc_.RemoveFrameReferences();
        int pushes = 0;
        for (int i = 0; i < block->statements.Count(); ++i)
            pushes += block->statements.At(i)->expr->root->kind == kExprPush;
        EXPECT_EQ(pushes, c.paired ? 0 : 1);
        EXPECT_EQ(exit->statements.Count(), c.paired ? 2 : 3);
    }
}

// A register given a fixed value, stored in a frame slot before the
// first call and loaded back after it (MIPS's gp and its "cprestore"
// slot):
//   ebx = 0x410000; ebx = ebx - 26208; *(fp - 4) = ebx; f(); ebx = *(fp - 4)
// The store goes and the load becomes the value; not when the body reads
// the slot otherwise, nor when the value is not fixed.
TEST_F(ProcStepsTest, FixedValueSavedAroundCallsIsRestored)
{
    Processor *cpu = file_.processor;
    const uint16_t sp = static_cast<uint16_t>(cpu->GetSPRegister());
    const uint16_t fp = static_cast<uint16_t>(cpu->GetFPRegister());
    const uint16_t eax = 0;
    const uint16_t ebx = 1;
    const struct {
        const char *name;
        bool fixed;
        bool slotReadInBody;
        bool restored;
    } cases[] = {{"fixed value", true, false, true},
                 {"slot read in the body", true, true, false},
                 {"value read from a register", false, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        proc_.ClearLocals();
        Location place(kLocFrame, Address());
        place.reg = fp;
        place.value = -8;
        place.size = 4;
        proc_.AppendLocal(proc_.NewVariable("_v8", place));
        auto sized = [](ExprNode *node) {
            node->size = 4;
            return node;
        };
        auto slot = [&]() { return sized(N(kExprDeref, N(kExprSub, Reg(fp), Const(4)))); };
        ExprNode *load = N(kExprAssign, Reg(ebx), slot());
        std::vector<Statement *> entry = {
            E(sized(N(kExprPush, Reg(fp)))),
            E(N(kExprAssign, Reg(fp), Reg(sp))),
            E(N(kExprAssign, Reg(sp), N(kExprSub, Reg(sp), Const(4)))),
            E(N(kExprAssign, Reg(ebx), c.fixed ? Const(0x410000) : Reg(eax))),
            E(N(kExprAssign, Reg(ebx), N(kExprSub, Reg(ebx), Const(26208)))),
            E(N(kExprAssign, slot(), Reg(ebx))),
            E(N(kExprCall, Const(0x2000))),
            E(load),
            E(N(kExprAssign, Reg(eax), Reg(ebx))),
        };
        if (c.slotReadInBody)
            entry.push_back(E(N(kExprAssign, Reg(eax), slot())));
        BasicBlock *block = Block(entry);
        BasicBlock *exit = Block({
            E(N(kExprAssign, Reg(sp), Reg(fp))),
            E(sized(N(kExprPop, Reg(fp)))),
            E(N(kExprReturn, Reg(eax))),
        });
        Edge(block, exit);
        proc_.RemoveFrameReferences();
        int stores = 0;
        for (Statement *statement : block->statements) {
            const ExprNode *root = statement && statement->expr ? statement->expr->root : nullptr;
            if (root && root->kind == kExprAssign && root->left && root->left->kind == kExprDeref)
                ++stores;
        }
        EXPECT_EQ(stores, c.restored ? 0 : 1);
        if (!c.restored) {
            EXPECT_EQ(load->right->kind, kExprDeref);
            continue;
        }
        ASSERT_EQ(load->right->kind, kExprSub);
        EXPECT_EQ(ExprNode::ConstantValue(load->right->left), 0x410000);
        EXPECT_EQ(ExprNode::ConstantValue(load->right->right), 26208);
    }
}

// push fp; fp = sp (ARM's "add fp, sp, #0" says fp = sp + 0); sp = sp - 12;
// ...; sp = fp (+ 0); pop fp; return: the frame goes with its 12 bytes.
// A frame pointer set above the stack pointer is no such copy: it stays.
TEST_F(ProcStepsTest, FramePointerCopiedWithAddedZeroIsAFrame)
{
    Processor *cpu = file_.processor;
    const uint16_t sp = static_cast<uint16_t>(cpu->GetSPRegister());
    const uint16_t fp = static_cast<uint16_t>(cpu->GetFPRegister());
    const uint16_t eax = 0;
    const struct {
        const char *name;
        int64_t added; // -1: a plain copy
        bool removed;
    } cases[] = {{"plain copies", -1, true}, {"copies adding 0", 0, true}, {"frame pointer above", 4, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        proc_.localStackSize = 0;
        auto copy = [&](uint16_t from) {
            return c.added < 0 ? Reg(from) : N(kExprAdd, Reg(from), Const(c.added));
        };
        BasicBlock *block = Block({
            E(N(kExprPush, Reg(fp))),
            E(N(kExprAssign, Reg(fp), copy(sp))),
            E(N(kExprAssign, Reg(sp), N(kExprSub, Reg(sp), Const(12)))),
            E(N(kExprAssign, Reg(eax), Const(7))),
        });
        BasicBlock *exit = Block({
            E(N(kExprAssign, Reg(sp), copy(fp))),
            E(N(kExprPop, Reg(fp))),
            E(N(kExprReturn, Reg(eax))),
        });
        Edge(block, exit);
        proc_.RemoveFrameReferences();
        if (!c.removed) {
            // (the pushed fp is only a saved register then)
            EXPECT_EQ(Text(block) + Text(exit), "    __ebp = __esp + 4;\n    __esp = __esp - 0xc;\n    __eax = 7;\n"
                                                "    __esp = __ebp + 4;\n    return __eax;\n");
            continue;
        }
        ASSERT_EQ(block->statements.Count(), 1);
        EXPECT_EQ(ExprNode::ConstantValue(block->statements.At(0)->expr->root->right), 7);
        ASSERT_EQ(exit->statements.Count(), 1);
        EXPECT_EQ(exit->statements.At(0)->expr->root->kind, kExprReturn);
        EXPECT_EQ(proc_.localStackSize, 12);
    }
}

// gcc's realigned main on i686:
//   ecx = esp + 4; esp = esp & -16; push(*(ecx - 4)); push(ebp); ebp = esp;
//   push(ecx); ...; ecx = *(ebp - 4); esp = ebp; pop(ebp); esp = ecx - 4;
//   return
// becomes an ordinary frame: the pushed ecx a 4-byte slot, the rest gone;
// where ecx is read on (the arguments' address) "ecx = ebp + 8" follows.
TEST_F(ProcStepsTest, RealignedPrologueBecomesAnOrdinaryFrame)
{
    Processor *cpu = file_.processor;
    const uint16_t sp = static_cast<uint16_t>(cpu->GetSPRegister());
    const uint16_t fp = static_cast<uint16_t>(cpu->GetFPRegister());
    const uint16_t ecx = 2;
    const uint16_t eax = 0;
    struct Case {
        const char *name;
        int64_t mask;
        bool readOn; // a statement after the prologue reads ecx
        bool found;
        bool work = false; // eax cleared between the alignment and the copy
    };
    const Case cases[] = {
        {"ecx not read on", -16, false, true},
        {"ecx read on", -16, true, true},
        {"mask not a power of two", -12, false, false},
        // MinGW's start-up code: "and esp, -16; xor eax, eax; push [ecx-4]".
        {"register work after the alignment", -16, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        // The translator's temporaries carry the addresses.
        ExprNode *t1 = Loc(kLocTemp, 1);
        ExprNode *t2 = Loc(kLocTemp, 2);
        ExprNode *t3 = Loc(kLocTemp, 3);
        std::vector<Statement *> entry = {
            E(N(kExprAssign, t1, N(kExprAdd, Reg(sp), Const(4)))),
            E(N(kExprAssign, Reg(ecx), Loc(kLocTemp, 1))),
            E(N(kExprAssign, Reg(sp), N(kExprAnd, Reg(sp), Const(c.mask)))),
            E(N(kExprAssign, c.work ? Reg(eax) : Loc(kLocTemp, 4), Const(0))),
            E(N(kExprAssign, t2, N(kExprSub, Reg(ecx), Const(4)))),
            E(N(kExprPush, N(kExprDeref, N(kExprCast, Loc(kLocTemp, 2))))),
            E(N(kExprPush, Reg(fp))),
            E(N(kExprAssign, Reg(fp), Reg(sp))),
            E(N(kExprPush, Reg(ecx))),
            E(N(kExprAssign, Reg(sp), N(kExprSub, Reg(sp), Const(8)))),
        };
        if (c.readOn)
            entry.push_back(E(N(kExprAssign, Reg(eax), N(kExprDeref, Reg(ecx)))));
        // A call ends ecx (the convention has callees change it).
        entry.push_back(E(N(kExprCall, Reg(eax))));
        BasicBlock *block = Block(entry);
        BasicBlock *exit = Block({
            E(N(kExprAssign, t3, N(kExprSub, Reg(fp), Const(4)))),
            E(N(kExprAssign, Reg(ecx), N(kExprDeref, Loc(kLocTemp, 3)))),
            E(N(kExprAssign, Reg(sp), Reg(fp))),
            E(N(kExprPop, Reg(fp))),
            E(N(kExprAssign, Reg(sp), N(kExprSub, Reg(ecx), Const(4)))),
            E(N(kExprReturn, Const(0))),
        });
        Edge(block, exit);
        const std::string before = Text(block) + Text(exit);
        EXPECT_EQ(proc_.RemoveStackRealignment(), c.found);
        if (!c.found) {
            EXPECT_EQ(Text(block) + Text(exit), before);
            continue;
        }
        // The entry keeps push(fp); fp = sp, the pushed ecx as a slot, and
        // what follows (the temporaries and the register work in place);
        // the exit its frame restore and return.
        ASSERT_EQ(block->statements.Count(), (c.readOn ? 7 : 5) + 1);
        EXPECT_EQ(block->statements.At(0)->expr->root->kind, kExprAssign);
        EXPECT_EQ(block->statements.At(1)->expr->root->kind, kExprPush);
        const ExprNode *slot = block->statements.At(3)->expr->root;
        ASSERT_EQ(slot->kind, kExprAssign);
        EXPECT_TRUE(ExprNode::IsStackPointer(slot->left));
        EXPECT_EQ(slot->right->kind, kExprSub);
        EXPECT_EQ(ExprNode::ConstantValue(slot->right->right), 4);
        if (c.readOn) {
            // ecx, read on, is set after the prologue from the frame.
            const ExprNode *kept = block->statements.At(4)->expr->root;
            EXPECT_EQ(ExprNode::RegisterNumber(kept->left), ecx);
            EXPECT_TRUE(ExprNode::IsFrameRegister(kept->right->left));
            EXPECT_EQ(ExprNode::ConstantValue(kept->right->right), 8);
        }
        ASSERT_EQ(exit->statements.Count(), 3);
        EXPECT_EQ(exit->statements.At(1)->expr->root->kind, kExprPop);
        EXPECT_EQ(exit->statements.At(2)->expr->root->kind, kExprReturn);
        // Once is enough: the result is no realignment.
        EXPECT_FALSE(proc_.RemoveStackRealignment());
    }
}

// A register saved only on the path past an early return (the early side
// sets the result and returns: "test eax, eax; jne L; xor eax, eax; ret;
// L: push ebx; ...; pop ebx; ret"): the frame opens on the other side and
// the save and its restore go; not when the early side reads memory (a
// restore from a saved slot).
TEST_F(ProcStepsTest, SaveAfterAnEarlyReturnPairsWithItsPop)
{
    Processor *cpu = file_.processor;
    const uint16_t sp = static_cast<uint16_t>(cpu->GetSPRegister());
    const uint16_t eax = 0;
    const uint16_t ebx = 1;
    Variable *flag = GlobalVariable(kData + 0x10, "flag", NewType(kTypeInteger, "int", 4));
    auto sized = [](ExprNode *node) {
        node->size = 4;
        return node;
    };
    const struct {
        const char *name;
        std::function<ExprNode *()> early;
        bool paired;
    } cases[] = {
        {"the result set", [&] { return N(kExprAssign, Reg(eax), Const(0)); }, true},
        {"a read of memory", [&] { return N(kExprAssign, Reg(eax), Sym(flag)); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        ExprNode *condition = N(kExprCondGoto, nullptr, N(kExprNe, Reg(eax), Const(0)));
        BasicBlock *entry = Block({E(N(kExprAssign, Reg(eax), Sym(flag))), E(condition)});
        BasicBlock *early = Block({E(c.early()), E(N(kExprReturn, Reg(eax)))});
        BasicBlock *body = Block({
            E(sized(N(kExprPush, Reg(ebx)))),
            E(N(kExprAssign, Reg(sp), N(kExprSub, Reg(sp), Const(24)))),
            E(N(kExprAssign, Reg(ebx), Const(7))),
            E(N(kExprAssign, Reg(eax), Reg(ebx))),
        });
        BasicBlock *exit = Block({
            E(N(kExprAssign, Reg(sp), N(kExprAdd, Reg(sp), Const(24)))),
            E(sized(N(kExprPop, Reg(ebx)))),
            E(N(kExprReturn, Reg(eax))),
        });
        Edge(entry, early);
        Edge(entry, body);
        Edge(body, exit);
        proc_.RemoveFrameReferences();
        int stackOps = 0;
        for (BasicBlock *block : {body, exit})
            for (int i = 0; i < block->statements.Count(); ++i) {
                const ExprNode *root = block->statements.At(i)->expr->root;
                stackOps += root->kind == kExprPush || root->kind == kExprPop;
            }
        EXPECT_EQ(stackOps, c.paired ? 0 : 2);
    }
}

// Words pushed and read back at once by one wider load (m68k gcc's double
// moved from two data registers into the FPU, "fmove.d (sp)+,fp0"): where
// each pushed word was read from memory at one base register, laid out as
// on the stack and unchanged since, and the stack releases the words right
// after the load, the load reads that memory and the pushes are steps of
// the stack pointer alone; otherwise the pushes are stores of the slot the
// load reads.
TEST_F(ProcStepsTest, LoadsOfPushedWordsReadWhereTheWordsCameFrom)
{
    Processor *cpu = file_.processor;
    const uint16_t sp = static_cast<uint16_t>(cpu->GetSPRegister());
    const uint16_t fp = static_cast<uint16_t>(cpu->GetFPRegister());
    const uint16_t hi = 0, lo = 1, wide = 2;
    auto sized = [](ExprNode *node, int size) {
        node->size = static_cast<int16_t>(size);
        return node;
    };
    auto word = [&](uint16_t reg, int64_t offset) {
        return E(sized(N(kExprAssign, Reg(reg), sized(N(kExprDeref, N(kExprSub, Reg(fp), Const(offset))), 4)), 4));
    };
    auto push = [&](uint16_t reg) { return E(sized(N(kExprPush, Reg(reg)), 4)); };
    auto load = [&] { return E(sized(N(kExprAssign, Reg(wide), sized(N(kExprDeref, Reg(sp)), 8)), 8)); };
    auto release = [&] { return E(N(kExprAssign, Reg(sp), N(kExprAdd, Reg(sp), Const(8)))); };
    const struct {
        const char *name;
        std::function<std::vector<Statement *>()> statements;
        bool fromLocal; // the load reads *(fp - 8)
        int stores;     // stores into the stack left
    } cases[] = {
        {"the words of a local", [&] { return std::vector<Statement *>{word(hi, 8), word(lo, 4), push(lo), push(hi), load(), release()}; },
         true, 0},
        {"words swapped on the stack", [&] { return std::vector<Statement *>{word(hi, 4), word(lo, 8), push(lo), push(hi), load(), release()}; },
         false, 2},
        {"a store between", [&] {
             return std::vector<Statement *>{word(hi, 8), word(lo, 4),
                                             E(sized(N(kExprAssign, sized(N(kExprDeref, Reg(fp)), 4), Reg(hi)), 4)),
                                             push(lo), push(hi), load(), release()};
         },
         false, 2},
        {"a register changed before its push", [&] {
             return std::vector<Statement *>{word(hi, 8), word(lo, 4), E(N(kExprAssign, Reg(hi), Reg(lo))),
                                             push(lo), push(hi), load(), release()};
         },
         false, 2},
        {"words kept on the stack", [&] { return std::vector<Statement *>{word(hi, 8), word(lo, 4), push(lo), push(hi), load()}; },
         false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        BasicBlock *block = Block(c.statements());
        proc_.ReadBackStackTransfers();
        int stackOps = 0, stores = 0;
        int64_t depth = 0;
        bool fromLocal = false;
        for (int i = 0; i < block->statements.Count(); ++i) {
            const ExprNode *root = block->statements.At(i)->expr->root;
            stackOps += root->kind == kExprPush || root->kind == kExprPop;
            if (root->kind == kExprAssign && ExprNode::IsStackPointer(root->left))
                depth += (root->right->kind == kExprAdd ? 1 : -1) * ExprNode::ConstantValue(root->right->right);
            stores += root->kind == kExprAssign && root->left->kind == kExprDeref;
            if (root->kind == kExprAssign && ExprNode::RegisterNumber(root->left) == wide) {
                const ExprNode *address = root->right->left;
                fromLocal = address->kind == kExprSub && ExprNode::RegisterNumber(address->left) == fp &&
                            ExprNode::ConstantValue(address->right) == 8;
            }
        }
        EXPECT_EQ(stackOps, 0) << Text(block);
        EXPECT_EQ(stores - (std::string(c.name) == "a store between"), c.stores) << Text(block);
        EXPECT_EQ(fromLocal, c.fromLocal) << Text(block);
        // The stack pointer moves as much as before.
        if (std::string(c.name) != "words kept on the stack") {
            EXPECT_EQ(depth, 0);
        }
    }
}

// Words moved through the stack between registers of other sizes (m68k
// gcc's double handed from the FPU to two data registers and back): a pop
// that reads a store's words or several pushes becomes a load and a step
// of the stack pointer, the pushes it reads a step and a store. A pop that
// takes back one push of its size stays, and so does one after a call.
TEST_F(ProcStepsTest, PopsOfWordsMovedThroughTheStackBecomeLoads)
{
    Processor *cpu = file_.processor;
    const uint16_t sp = static_cast<uint16_t>(cpu->GetSPRegister());
    const uint16_t eax = 0;
    const uint16_t ebx = 1;
    const uint16_t wide = 2;
    auto sized = [](ExprNode *node, int size) {
        node->size = static_cast<int16_t>(size);
        return node;
    };
    const struct {
        const char *name;
        std::function<std::vector<Statement *>()> statements;
        int changed; // pushes and pops rewritten
    } cases[] = {
        {"a store popped as two words",
         [&] {
             return std::vector<Statement *>{
                 E(N(kExprAssign, Reg(sp), N(kExprSub, Reg(sp), Const(8)))),
                 E(sized(N(kExprAssign, sized(N(kExprDeref, Reg(sp)), 8), Reg(wide)), 8)),
                 E(sized(N(kExprPop, Reg(eax)), 4)), E(sized(N(kExprPop, Reg(ebx)), 4))};
         },
         2},
        {"two pushed words popped as one",
         [&] {
             return std::vector<Statement *>{E(sized(N(kExprPush, Reg(ebx)), 4)), E(sized(N(kExprPush, Reg(eax)), 4)),
                                             E(sized(N(kExprPop, Reg(wide)), 8))};
         },
         3},
        {"a register copied through the stack",
         [&] {
             return std::vector<Statement *>{E(sized(N(kExprPush, Reg(eax)), 4)), E(sized(N(kExprPop, Reg(ebx)), 4))};
         },
         0},
        {"a call between",
         [&] {
             return std::vector<Statement *>{
                 E(N(kExprAssign, Reg(sp), N(kExprSub, Reg(sp), Const(8)))),
                 E(sized(N(kExprAssign, sized(N(kExprDeref, Reg(sp)), 8), Reg(wide)), 8)), E(N(kExprCall, Reg(eax))),
                 E(sized(N(kExprPop, Reg(eax)), 4)), E(sized(N(kExprPop, Reg(ebx)), 4))};
         },
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        BasicBlock *block = Block(c.statements());
        const int before = block->statements.Count();
        EXPECT_EQ(proc_.ReadBackStackTransfers(), c.changed);
        EXPECT_EQ(block->statements.Count(), before + c.changed);
        int stackOps = 0;
        int64_t depth = 0;
        for (int i = 0; i < block->statements.Count(); ++i) {
            const ExprNode *root = block->statements.At(i)->expr->root;
            stackOps += root->kind == kExprPush || root->kind == kExprPop;
            if (root->kind == kExprAssign && ExprNode::IsStackPointer(root->left))
                depth += (root->right->kind == kExprAdd ? 1 : -1) * ExprNode::ConstantValue(root->right->right);
            else if (root->kind == kExprPush)
                depth -= root->size;
            else if (root->kind == kExprPop)
                depth += root->size;
            // A load reads the slot at the stack pointer.
            if (root->kind == kExprAssign && ExprNode::IsRegister(root->left) && root->right->kind == kExprDeref)
                EXPECT_EQ(root->right->size, root->size);
        }
        // The stack pointer moves as much as before.
        EXPECT_EQ(depth, 0);
        if (c.changed)
            EXPECT_EQ(stackOps, 0);
    }
}

// In a procedure that keeps a frame, the stack-pointer steps and the pops
// into registers nothing reads afterwards go; a pop whose register is read
// on keeps them all, and so does a procedure without a frame.
TEST_F(ProcStepsTest, StackPointerNoiseGoesWhereTheFrameIsKept)
{
    Processor *cpu = file_.processor;
    const uint16_t sp = static_cast<uint16_t>(cpu->GetSPRegister());
    const uint16_t eax = 0;
    const uint16_t edx = 3;
    Proc callee(Address(kBase + 0x100));
    callee.file = &file_;
    callee.name = file_.symbols.AddName("callee", &callee);
    struct Case {
        const char *name;
        bool keepsFrame;
        bool edxReadOn;
        int removed;
    };
    const Case cases[] = {
        {"dead pops", true, false, 4},
        {"a popped register read on", true, true, 0},
        {"no frame", false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        proc_.Analysis().blocks.RemoveAll();
        proc_.Analysis().entryBlock = nullptr;
        std::vector<Statement *> list = {
            E(N(kExprAssign, Reg(sp), N(kExprSub, Reg(sp), Const(8)))),
            E(N(kExprCall, Sym(&callee), N(kExprSequence, Const(1)))),
            E(N(kExprPop, Reg(eax))),
            E(N(kExprPop, Reg(edx))),
            E(N(kExprAssign, Reg(sp), N(kExprAdd, Reg(sp), Const(4)))),
        };
        if (c.edxReadOn)
            list.push_back(E(N(kExprAssign, Reg(eax), Reg(edx))));
        list.push_back(E(N(kExprAssign, Reg(eax), Const(0))));
        list.push_back(E(N(kExprReturn, Reg(eax))));
        BasicBlock *block = Block(list);
        proc_.Analysis().keepsFrame = c.keepsFrame;
        const int count = block->statements.Count();
        EXPECT_EQ(proc_.RemoveStackPointerNoise(), c.removed);
        EXPECT_EQ(block->statements.Count(), count - c.removed);
        if (c.removed)
            EXPECT_EQ(block->statements.At(0)->expr->root->kind, kExprCall);
    }
}

} // namespace
