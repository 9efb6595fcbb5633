// The type analysis on statements made by hand (member addresses, array
// indexing, aggregate locals, casts, the weak "intOrPtr" type, types that
// contain themselves), its look-up index against sorted lists, and on the
// committed programs (the indexed look-ups agree with a scan; levels 6 to
// 8 print alike; nothing throws).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "binfile/Function.h"
#include "binfile/SymbolTable.h"
#include "binfile/Type.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcPipeline.h"
#include "decompiler/TypeAnalyzer.h"
#include "decompiler/TypeNodeTable.h"
#include "decompiler/TypePositionIndex.h"
#include "foundation/String.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/Location.h"
#include "ir/ProcContext.h"
#include "ir/Statement.h"
#include "tests/decompiler/WalkTestSupport.h"
#include "tests/support/TestVariable.h"

namespace {

using namespace walktest;

std::string Printed(const ExprNode *node)
{
    String text;
    ExprNode::Print(node, text);
    return text.Text();
}

// What a run leaves in the analyzer's indexes: every info and loc is
// filed under the hash its tree has now, and the indexed look-ups agree
// with a scan.
void ExpectIndexesHold(TypeAnalyzer &types, const std::string &where)
{
    for (TypeInfo *info : types.Infos()) {
        ASSERT_EQ(info->hash, TypeTreeHash(info->node)) << where << ": " << Printed(info->node);
        ASSERT_EQ(types.InfoOf(info->node), types.InfoOfByScan(info->node)) << where;
    }
    for (TypeLoc *loc : types.Locs()) {
        ASSERT_EQ(loc->hash, TypeTreeHash(loc->node)) << where << ": " << Printed(loc->node);
        ASSERT_EQ(types.LocOf(loc->node), types.LocOfByScan(loc->node)) << where;
    }
}

class TypeAnalyzerTest : public ::testing::Test {
protected:
    TypeAnalyzerTest() : file_(program_.Open()), services_(&file_), proc_(Address(kBase))
    {
        proc_.file = &file_;
        walk_.reset(new WalkBlock(Address(kBase)));
        block_ = proc_.NewBasicBlock(walk_.get());
        proc_.Analysis().blocks.Append(block_);
        proc_.Analysis().entryBlock = block_;
        intType_ = NewType(kTypeInteger, "int", 4);
    }

    ExprNode *N(uint32_t kind, ExprNode *left = nullptr, ExprNode *right = nullptr)
    {
        ExprNode *node = proc_.NewExprNode(kind);
        node->left = left;
        node->right = right;
        node->size = 4;
        return node;
    }
    ExprNode *Const(int64_t value)
    {
        ExprNode *node = N(kExprConstant);
        node->payload.value = value;
        return node;
    }
    ExprNode *Sym(Symbol *symbol)
    {
        ExprNode *node = N(kExprSymbol);
        node->payload.symbol = symbol;
        return node;
    }
    ExprNode *Reg(uint16_t reg)
    {
        Location where;
        where.kind = kLocRegister;
        where.reg = reg;
        ExprNode *node = N(kExprLocation);
        node->payload.location = proc_.NewLocation(kLocRegister);
        *node->payload.location = where;
        return node;
    }
    // An expression statement appended to the block.
    Statement *Add(ExprNode *root)
    {
        Statement *s = proc_.NewStatement(kStmtExpression);
        s->expr = proc_.NewExprTree(root);
        block_->statements.Append(s);
        return s;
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
    Member *AddMember(Type *owner, const char *name, uint32_t offset, Type *type)
    {
        members_.emplace_back(new Member());
        Member *member = members_.back().get();
        member->name.Assign(name);
        member->offset = offset;
        member->type = type;
        owner->AddMember(member);
        return member;
    }
    // A local the procedure makes at a frame offset (kind 6) or a register.
    Variable *Local(const char *name, Type *type, uint32_t placeKind, int64_t value)
    {
        Location place;
        place.kind = placeKind;
        if (placeKind == kLocRegister)
            place.reg = static_cast<uint16_t>(value);
        else if (placeKind == kLocAbsolute)
            place.address = Address(static_cast<uint64_t>(value));
        else
            place.value = value;
        Variable *variable = proc_.NewVariable(name, place);
        variable->type = type;
        proc_.AppendLocal(variable);
        return variable;
    }
    std::string Text(const Statement *s) const
    {
        std::string out;
        s->Print(out, 0);
        return out;
    }
    void RunAnalysis()
    {
        ProcScope scope(&proc_);
        TypeAnalyzer analyzer(&proc_);
        analyzer.SimplifyCasts();
        analyzer.Run();
        ExpectIndexesHold(analyzer, "by hand");
    }

    CodeDataProgram program_;
    BinaryFile &file_;
    ScopedMainFile services_;
    std::unique_ptr<WalkBlock> walk_;
    // Outlive the procedure, whose locals point to them.
    std::vector<std::unique_ptr<Member>> members_;
    Proc proc_;
    BasicBlock *block_ = nullptr;
    Type *intType_ = nullptr;
};

// p + 8, p a pointer to a struct with an int at offset 8, becomes the
// address of that member, typed as a pointer to int; a constant that
// falls inside an array member indexes it; a pointer member read through
// keeps its dereference.
TEST_F(TypeAnalyzerTest, PointerPlusConstantBecomesMemberAddress)
{
    Type *point = NewType(kTypeStruct, "point", 24);
    Type *bytes = NewType(kTypeArray, "char[8]", 8, NewType(kTypeInteger, "char", 1));
    AddMember(point, "x", 0, intType_);
    AddMember(point, "y", 4, intType_);
    AddMember(point, "m", 8, intType_);
    AddMember(point, "b", 12, bytes);
    Type *charType = NewType(kTypeInteger, "char", 1);
    Member *label = AddMember(point, "label", 20, NewType(kTypePointer, "char *", 4, charType));
    Type *pointer = NewType(kTypePointer, "point *", 4, point);
    Variable *p = Local("p", pointer, kLocRegister, 0);
    Variable *q = Local("q", nullptr, kLocRegister, 1);
    Variable *r = Local("r", nullptr, kLocRegister, 2);
    ExprNode *sum = N(kExprAdd, Sym(p), Const(8));
    Statement *first = Add(N(kExprAssign, Sym(q), sum));
    Statement *second = Add(N(kExprAssign, Sym(r), N(kExprAdd, Sym(p), Const(14))));
    // A pointer member read through keeps its dereference.
    ExprNode *member = N(kExprPtrMember, Sym(p));
    member->payload.member = label;
    member->type = label->type;
    ExprNode *read = N(kExprDeref, member);
    read->size = 1;
    Add(N(kExprAssign, Sym(q), read));
    RunAnalysis();
    EXPECT_EQ(Text(first), "q =  &(p->m);\n");
    ASSERT_EQ(sum->kind, kExprAddressOf);
    ASSERT_NE(sum->type, nullptr);
    EXPECT_EQ(sum->type->kind, kTypePointer);
    EXPECT_EQ(sum->type->target, intType_);
    EXPECT_EQ(q->type, sum->type);
    EXPECT_EQ(Text(second), "r =  &(p->b[2]);\n");
    EXPECT_EQ(read->kind, kExprDeref);
    EXPECT_EQ(read->left, member);
}

// *(p + 4 * i), p a pointer to int, becomes p[i]; so do *(p + (i << 2)),
// a char pointer plus any index and an int pointer plus a multiple of 4.
TEST_F(TypeAnalyzerTest, ScaledIndexBecomesArrayElement)
{
    Type *intPointer = NewType(kTypePointer, "int *", 4, intType_);
    Type *charType = NewType(kTypeInteger, "char", 1);
    Type *charPointer = NewType(kTypePointer, "char *", 4, charType);
    Variable *p = Local("p", intPointer, kLocRegister, 0);
    Variable *s = Local("s", charPointer, kLocRegister, 3);
    Variable *i = Local("i", intType_, kLocRegister, 1);
    Variable *x = Local("x", nullptr, kLocRegister, 2);
    const struct {
        ExprNode *offset;
        Variable *base;
        const char *expected;
    } cases[] = {
        {N(kExprMul, Sym(i), Const(4)), p, "x = p[i];\n"},
        {N(kExprShl, Sym(i), Const(2)), p, "x = p[i];\n"},
        {Sym(i), s, "x = s[i];\n"},
        {Const(8), p, "x = p[2];\n"},
        // Not a whole element: no index, the byte address.
        {Const(2), p, "x =  *((char*)p + 2);\n"},
    };
    std::vector<Statement *> made;
    for (const auto &c : cases)
        made.push_back(Add(N(kExprAssign, Sym(x), N(kExprDeref, N(kExprAdd, Sym(c.base), c.offset)))));
    RunAnalysis();
    for (size_t k = 0; k < made.size(); ++k)
        EXPECT_EQ(Text(made[k]), cases[k].expected) << k;
}

// An int local inside a struct local's frame range is replaced by the
// member and leaves the locals; one outside stays.
TEST_F(TypeAnalyzerTest, LocalInsideAggregateLocalBecomesItsMember)
{
    Type *pair = NewType(kTypeStruct, "pair", 8);
    AddMember(pair, "first", 0, intType_);
    AddMember(pair, "second", 4, intType_);
    Variable *whole = Local("whole", pair, kLocFrame, -16);
    Variable *inside = Local("inside", intType_, kLocFrame, -12);
    Variable *outside = Local("outside", intType_, kLocFrame, -4);
    Statement *s = Add(N(kExprAssign, Sym(inside), Sym(outside)));
    RunAnalysis();
    EXPECT_EQ(Text(s), "whole.second = outside;\n");
    EXPECT_EQ(proc_.Locals().IndexOf(inside), -1);
    EXPECT_GE(proc_.Locals().IndexOf(whole), 0);
    EXPECT_GE(proc_.Locals().IndexOf(outside), 0);
}

// A local the debug information declares (the test holds it, as a
// function would) is taken into the struct local as well, and stays its
// owner's: the procedure only unlists it, also when the procedure sweeps
// its variables and goes.
TEST_F(TypeAnalyzerTest, DeclaredLocalInsideAggregateLocalStaysItsOwners)
{
    Type *pair = NewType(kTypeStruct, "pair", 8);
    AddMember(pair, "first", 0, intType_);
    AddMember(pair, "second", 4, intType_);
    Variable *whole = Local("whole", pair, kLocFrame, -16);
    TestVariable declared;
    declared.name = file_.symbols.AddName("declared", &declared);
    declared.type = intType_;
    Location place;
    place.kind = kLocFrame;
    place.value = -12;
    declared.AddLocation(&place);
    proc_.AppendLocal(&declared);
    Statement *s = Add(N(kExprAssign, Sym(&declared), Const(1)));
    RunAnalysis();
    EXPECT_EQ(Text(s), "whole.second = 1;\n");
    EXPECT_EQ(proc_.Locals().IndexOf(&declared), -1);
    EXPECT_FALSE(proc_.OwnsVariable(&declared));
    proc_.SweepVariables();
    EXPECT_GE(proc_.Locals().IndexOf(whole), 0);
    EXPECT_TRUE(proc_.OwnsVariable(whole));
}

// A cast whose operand's type is settled goes; a cast of a cast of the
// address of a symbol loses the inner cast, and *&x folds to x.
TEST_F(TypeAnalyzerTest, CastsOfSettledOperandsGo)
{
    Type *intPointer = NewType(kTypePointer, "int *", 4, intType_);
    Type *charPointer = NewType(kTypePointer, "char *", 4, NewType(kTypeInteger, "char", 1));
    Variable *p = Local("p", intPointer, kLocRegister, 0);
    Variable *g = Local("g", intType_, kLocAbsolute, 0x20000);
    Variable *x = Local("x", nullptr, kLocRegister, 2);
    ExprNode *cast = N(kExprCast, Sym(p));
    cast->type = charPointer;
    Statement *first = Add(N(kExprAssign, Sym(x), cast));
    ExprNode *inner = N(kExprCast, N(kExprAddressOf, Sym(g)));
    inner->type = charPointer;
    ExprNode *outer = N(kExprCast, inner);
    outer->type = intPointer;
    Statement *second = Add(N(kExprAssign, N(kExprDeref, outer), Const(1)));
    RunAnalysis();
    EXPECT_EQ(Text(first), "x = p;\n");
    EXPECT_EQ(Text(second), "g = 1;\n");
}

// A location typed "intOrPtr" takes an int-like type proposed for it;
// without that type in the table a typed node keeps its type.
TEST_F(TypeAnalyzerTest, WeakTypeGivesWayToIntLikeProposal)
{
    Type *weak = NewType(kTypeNamed, "intOrPtr", 4);
    Variable *v = Local("v", intType_, kLocRegister, 5);
    ExprNode *target = Reg(1);
    target->type = weak;
    Add(N(kExprAssign, target, Sym(v)));
    RunAnalysis();
    EXPECT_EQ(target->type, intType_);

    weak->name.Assign("other");
    file_.symbols.TypesChanged();
    ExprNode *kept = Reg(2);
    kept->type = weak;
    block_->statements.RemoveAll();
    Add(N(kExprAssign, kept, Sym(v)));
    RunAnalysis();
    EXPECT_EQ(kept->type, weak);
}

// Floating-point values: an operation whose result goes to a temporary of
// a floating-point register is double, and so are its operands and what
// they are assigned from; a conversion keeps its cast and leaves its
// integer operand an integer; a float compare types both sides; integer
// arithmetic beside them stays integer.
TEST_F(TypeAnalyzerTest, FloatingPointValuesAreDoubleOrFloat)
{
    file_.symbols.AddBuiltinTypes();
    Type *doubleType = file_.symbols.FindType("double");
    Type *floatType = file_.symbols.FindType("float");
    ASSERT_TRUE(doubleType && floatType);
    auto sized = [](ExprNode *node, int16_t size) {
        node->size = size;
        return node;
    };
    auto floatTemp = [&](int64_t number, uint8_t size) {
        ExprNode *node = sized(N(kExprLocation), size);
        node->payload.location = proc_.NewLocation(kLocTemp);
        node->payload.location->value = number;
        node->payload.location->size = size;
        node->payload.location->flags = kLocFloat;
        return node;
    };
    Variable *a = Local("a", nullptr, kLocFrame, -8);
    Variable *b = Local("b", nullptr, kLocFrame, -16);
    Variable *i = Local("i", nullptr, kLocFrame, -20);
    Variable *k = Local("k", nullptr, kLocFrame, -24);
    Variable *f = Local("f", nullptr, kLocFrame, -28);
    Variable *c = Local("c", nullptr, kLocFrame, -32);
    // b = a; t1 = b * a; (double)i as a conversion; k = i * 3
    Add(sized(N(kExprAssign, sized(Sym(b), 8), sized(Sym(a), 8)), 8));
    Add(sized(N(kExprAssign, floatTemp(1, 8), sized(N(kExprMul, sized(Sym(b), 8), sized(Sym(a), 8)), 8)), 8));
    ExprNode *conversion = sized(N(kExprCast, Sym(i)), 8);
    conversion->type = doubleType;
    Statement *converted =
        Add(sized(N(kExprAssign, floatTemp(2, 8), sized(N(kExprAdd, floatTemp(1, 8), conversion), 8)), 8));
    Add(N(kExprAssign, Sym(k), N(kExprMul, Sym(i), Const(3))));
    // f = f / t3 (single precision, 4 bytes); the compare of c with 0.5
    Add(N(kExprAssign, Sym(f), N(kExprDiv, Sym(f), floatTemp(3, 4))));
    ExprNode *half = sized(N(kExprFloatConstant), 8);
    half->payload.real = 0.5;
    ExprNode *compare = sized(N(kExprCompare, sized(Sym(c), 8), half), 8);
    compare->flags = ExprNode::kFloatCompare;
    Add(N(kExprAssign, Reg(0), compare));
    RunAnalysis();
    EXPECT_EQ(a->type, doubleType);
    EXPECT_EQ(b->type, doubleType);
    EXPECT_EQ(c->type, doubleType);
    EXPECT_EQ(f->type, floatType);
    ASSERT_TRUE(i->type && k->type);
    EXPECT_EQ(Type::ResolveAlias(i->type)->kind, kTypeInteger);
    EXPECT_EQ(Type::ResolveAlias(k->type)->kind, kTypeInteger);
    EXPECT_EQ(Text(converted), "_t2 = _t1 + ((double)(i));\n");
}

// A vector register (xmm0, 16 bytes) that an operation uses as a scalar
// holds a double or a float by the operation's width ("mulsd c,%xmm0" on a
// parameter in xmm0); one only copied says nothing.
TEST_F(TypeAnalyzerTest, VectorRegisterHoldingAScalar)
{
    file_.symbols.AddBuiltinTypes();
    Type *doubleType = file_.symbols.FindType("double");
    Type *floatType = file_.symbols.FindType("float");
    ASSERT_TRUE(doubleType && floatType);
    auto sized = [](ExprNode *node, int16_t size) {
        node->size = size;
        return node;
    };
    auto vector = [&](const char *name, uint16_t reg) {
        Location place;
        place.kind = kLocRegister;
        place.reg = reg;
        place.size = 16;
        Variable *variable = proc_.NewVariable(name, place);
        proc_.AppendLocal(variable);
        return variable;
    };
    auto floatTemp = [&](int64_t number, uint8_t size) {
        ExprNode *node = sized(N(kExprLocation), size);
        node->payload.location = proc_.NewLocation(kLocTemp);
        node->payload.location->value = number;
        node->payload.location->size = size;
        node->payload.location->flags = kLocFloat;
        return node;
    };
    auto real = [&](double value, int16_t size) {
        ExprNode *node = sized(N(kExprFloatConstant), size);
        node->payload.real = value;
        return node;
    };
    // The vector registers of x86-64 by name (the processor fills its
    // register list on first use).
    Processor *cpu = GetX86_64Processor();
    ASSERT_TRUE(cpu);
    file_.processor = cpu;
    if (cpu->registers.IsEmpty())
        cpu->InitRegisters(cpu->registers);
    auto named = [&](const char *name) {
        for (int r = 0; r < cpu->GetRegisterCount(); ++r)
            if (cpu->GetRegister(r) && std::strcmp(cpu->GetRegister(r)->name.Text(), name) == 0)
                return static_cast<uint16_t>(r);
        return uint16_t(0);
    };
    ASSERT_NE(named("xmm2"), 0);
    Variable *x = vector("x", named("xmm0"));
    Variable *y = vector("y", named("xmm1"));
    Variable *z = vector("z", named("xmm2"));
    Variable *w = Local("w", nullptr, kLocFrame, -16);
    // t1 = x * 9100.5 (8 bytes); t2 = y + 0.5f (4 bytes); w = z (16 bytes)
    Add(sized(N(kExprAssign, floatTemp(1, 8), sized(N(kExprMul, sized(Sym(x), 16), real(9100.5, 8)), 8)), 8));
    Add(sized(N(kExprAssign, floatTemp(2, 4), sized(N(kExprAdd, sized(Sym(y), 16), real(0.5, 4)), 4)), 4));
    Add(sized(N(kExprAssign, sized(Sym(w), 16), sized(Sym(z), 16)), 16));
    RunAnalysis();
    EXPECT_EQ(x->type, doubleType);
    EXPECT_EQ(y->type, floatType);
    EXPECT_TRUE(!z->type || Type::ResolveAlias(z->type)->kind != kTypeFloat);
}

// A struct that contains itself (directly, or through a second struct)
// ends the member descent.
TEST_F(TypeAnalyzerTest, SelfContainingStructEnds)
{
    Type *self = NewType(kTypeStruct, "self", 8);
    AddMember(self, "again", 0, self);
    Type *a = NewType(kTypeStruct, "a", 8);
    Type *b = NewType(kTypeStruct, "b", 8);
    AddMember(a, "b", 0, b);
    AddMember(b, "a", 0, a);
    Variable *x = Local("x", nullptr, kLocRegister, 2);
    Variable *y = Local("y", nullptr, kLocRegister, 3);
    Variable *p = Local("p", NewType(kTypePointer, "self *", 4, self), kLocRegister, 0);
    Variable *q = Local("q", NewType(kTypePointer, "a *", 4, a), kLocRegister, 1);
    Statement *first = Add(N(kExprAssign, Sym(x), N(kExprAdd, Sym(p), Const(4))));
    Statement *second = Add(N(kExprAssign, Sym(y), N(kExprAdd, Sym(q), Const(4))));
    RunAnalysis();
    EXPECT_EQ(Text(first), "x =  &(p->again);\n");
    EXPECT_EQ(Text(second), "y =  &(q->b.a);\n");
}

// The look-up hash tells floating-point constants by their bits and casts
// by the text of their type, and keeps equal trees (two type objects of
// the same text) together.
TEST_F(TypeAnalyzerTest, TreeHashTellsFloatBitsAndCastTypes)
{
    auto real = [this](double value) {
        ExprNode *node = N(kExprFloatConstant);
        node->payload.real = value;
        return node;
    };
    Type *intPointer = NewType(kTypePointer, "int *", 4, intType_);
    Type *samePointer = NewType(kTypePointer, "int *", 4, intType_);
    Type *charPointer = NewType(kTypePointer, "char *", 4, NewType(kTypeInteger, "char", 1));
    auto cast = [this](Type *type, ExprNode *operand) {
        ExprNode *node = N(kExprCast, operand);
        node->type = type;
        return node;
    };
    ExprNode *operand = Reg(1);
    const struct {
        const char *what;
        ExprNode *a;
        ExprNode *b;
        bool same;
    } cases[] = {
        {"equal constants", real(1.5), real(1.5), true},
        {"other constants", real(1.5), real(2.5), false},
        {"signed zeros", real(0.0), real(-0.0), false},
        {"one type", cast(intPointer, operand), cast(intPointer, operand), true},
        {"two types of one text", cast(intPointer, operand), cast(samePointer, operand), true},
        {"other types", cast(intPointer, operand), cast(charPointer, operand), false},
        {"below the root", N(kExprDeref, cast(intPointer, operand)), N(kExprDeref, cast(charPointer, operand)),
         false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExprNode::SameTree(c.a, c.b), c.same) << c.what;
        EXPECT_EQ(TypeTreeHash(c.a) == TypeTreeHash(c.b), c.same) << c.what;
    }
}

// The look-up index answers what a plain map of sorted lists answers:
// keys with one position and keys given more (in any order), erasing the
// one position, clearing and refilling, enough keys to grow the table, and
// room reserved for more.
TEST(TypePositionIndexTest, AgreesWithSortedLists)
{
    TypePositionIndex index;
    std::map<uint64_t, std::vector<int>> expected;
    auto insert = [&](uint64_t key, int position) {
        index.Insert(key, position);
        std::vector<int> &list = expected[key];
        list.insert(std::upper_bound(list.begin(), list.end(), position), position);
    };
    auto erase = [&](uint64_t key, int position) {
        index.Erase(key, position);
        std::vector<int> &list = expected[key];
        auto at = std::lower_bound(list.begin(), list.end(), position);
        if (at != list.end() && *at == position)
            list.erase(at);
    };
    auto check = [&](const char *when) {
        for (const auto &entry : expected) {
            const TypePositionIndex::Positions found = index.Find(entry.first);
            EXPECT_EQ(std::vector<int>(found.begin(), found.end()), entry.second) << when << " key " << entry.first;
        }
        EXPECT_TRUE(index.Find(0xDEADBEEF).empty()) << when;
    };
    check("empty");
    // Keys 8 apart, as node addresses are; every third key gets a second
    // position below its first, every fifth a third one between them.
    for (int i = 0; i < 500; ++i) {
        const uint64_t key = 0x10000 + 8 * static_cast<uint64_t>(i);
        insert(key, 10 * i + 5);
        if (i % 3 == 0)
            insert(key, 10 * i + 1);
        if (i % 5 == 0)
            insert(key, 10 * i + 3);
    }
    check("filled");
    // Room made for many more keys moves the ones filed.
    index.Reserve(5000);
    check("reserved");
    for (int i = 0; i < 500; i += 2) {
        const uint64_t key = 0x10000 + 8 * static_cast<uint64_t>(i);
        erase(key, 10 * i + 5);
        erase(key, 10 * i + 7); // never filed
    }
    check("erased");
    // A key left without positions takes one again.
    insert(0x10000, 42);
    check("refilled key");
    index.ClearLists();
    for (auto &entry : expected)
        entry.second.clear();
    check("cleared");
    insert(0x10000 + 8, 9);
    insert(0x10000 + 8, 2);
    insert(0x10000 + 16, 4);
    check("after clearing");
    // Filing a position once: not again under a key that has it, alone or
    // in a list; in order under one that does not.
    for (int round = 0; round < 2; ++round) {
        index.InsertOnce(0x10000 + 8, 9);
        index.InsertOnce(0x10000 + 16, 4);
        index.InsertOnce(0x10000 + 24, 6);
    }
    index.InsertOnce(0x10000 + 16, 1);
    expected[0x10000 + 24] = {6};
    expected[0x10000 + 16] = {1, 4};
    check("filed once");
}

// The node table's two position lists answer what plain maps of sorted
// lists answer: one position or more (in any order) under one node, a
// position filed among the holders once, enough nodes to grow the table,
// room reserved for more, and either list emptied without the other.
TEST(TypeNodeTableTest, PositionsAgreeWithSortedLists)
{
    TypeNodeTable table;
    std::vector<ExprNode> nodes(500);
    std::map<const ExprNode *, std::vector<int>> own, holders;
    auto sortedInsert = [](std::vector<int> &list, int position) {
        list.insert(std::upper_bound(list.begin(), list.end(), position), position);
    };
    auto insertOwn = [&](const ExprNode *node, int position) {
        table.InsertOwn(node, position);
        sortedInsert(own[node], position);
    };
    auto insertHolder = [&](const ExprNode *node, int position) {
        table.InsertHolder(node, position);
        std::vector<int> &list = holders[node];
        if (!std::binary_search(list.begin(), list.end(), position))
            sortedInsert(list, position);
    };
    auto check = [&](const char *when) {
        for (const auto &entry : own) {
            const TypeNodeTable::Positions found = table.Own(entry.first);
            EXPECT_EQ(std::vector<int>(found.begin(), found.end()), entry.second) << when;
        }
        for (const auto &entry : holders) {
            const TypeNodeTable::Positions found = table.Holders(entry.first);
            EXPECT_EQ(std::vector<int>(found.begin(), found.end()), entry.second) << when;
        }
        ExprNode stranger;
        EXPECT_EQ(table.Find(&stranger), nullptr) << when;
        EXPECT_TRUE(table.Own(&stranger).empty()) << when;
    };
    check("empty");
    // Every third node gets a second position below its first, every fifth
    // a third one between them; holders are filed twice over.
    for (int i = 0; i < 500; ++i) {
        insertOwn(&nodes[i], 10 * i + 5);
        if (i % 3 == 0)
            insertOwn(&nodes[i], 10 * i + 1);
        if (i % 5 == 0)
            insertOwn(&nodes[i], 10 * i + 3);
        for (int round = 0; round < 2; ++round) {
            insertHolder(&nodes[(i + 1) % 500], 10 * i + 5);
            if (i % 4 == 0)
                insertHolder(&nodes[(i + 1) % 500], 10 * i + 2);
        }
    }
    check("filled");
    table.Reserve(5000);
    check("reserved");
    table.ClearHolders();
    for (auto &entry : holders)
        entry.second.clear();
    check("holders cleared");
    insertHolder(&nodes[3], 7);
    insertHolder(&nodes[6], 9);
    insertHolder(&nodes[6], 1);
    check("holders refilled");
    table.ClearOwn();
    for (auto &entry : own)
        entry.second.clear();
    insertOwn(&nodes[0], 4);
    insertOwn(&nodes[1], 8);
    insertOwn(&nodes[1], 6);
    check("own refilled");
}

// A stored answer stands until its hash is stamped or a new era begins; a
// stamp of another hash or of a hash no answer uses leaves it, and
// answers stay through the growth of the table and through room made at
// once.
TEST(TypeNodeTableTest, AnswersStandUntilStampedOrNewEra)
{
    TypeNodeTable table;
    std::vector<ExprNode> nodes(600);
    std::vector<TypeInfo> infos(600);
    auto hashOf = [](size_t i) { return 0x5000 + i % 300; }; // two nodes a hash
    auto answer = [&](size_t i) {
        const TypeNodeTable::Entry *entry = table.Find(&nodes[i]);
        return entry ? table.AnswerOf(*entry) : nullptr;
    };
    auto store = [&](size_t i, TypeInfo *info) { table.StoreAnswer(*table.Find(&nodes[i]), info, hashOf(i)); };
    for (size_t i = 0; i < nodes.size(); ++i)
        table.InsertOwn(&nodes[i], static_cast<int>(i));
    EXPECT_EQ(answer(0), nullptr);
    for (size_t i = 0; i < nodes.size(); ++i)
        store(i, &infos[i]);
    table.Bump(0x9999);
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(answer(i), &infos[i]) << i;
    table.Bump(hashOf(3));
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(answer(i) != nullptr, hashOf(i) != hashOf(3)) << i;
    // Stored again, the answer stands until the next stamp.
    store(3, &infos[5]);
    EXPECT_EQ(answer(3), &infos[5]);
    table.Bump(hashOf(3));
    EXPECT_EQ(answer(3), nullptr);
    // Room made at once keeps what stands and what does not, stamps
    // included.
    table.Reserve(5000);
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(answer(i) != nullptr, hashOf(i) != hashOf(3)) << "reserved " << i;
    table.Bump(hashOf(4));
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(answer(i) != nullptr, hashOf(i) != hashOf(3) && hashOf(i) != hashOf(4)) << "reserved " << i;
    // A new era: nothing stored before stands; what is stored after does.
    table.NewEra();
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(answer(i), nullptr) << "new era " << i;
    store(7, &infos[7]);
    EXPECT_EQ(answer(7), &infos[7]);
}

// The counter that orders answers, stamps and eras starts again past its
// last value: no answer stored before stands after it, neither through a
// stamp's old count nor through an era's.
TEST(TypeNodeTableTest, CounterStartingAgainDropsAnswers)
{
    TypeNodeTable table(8);
    std::vector<ExprNode> nodes(3);
    std::vector<TypeInfo> infos(3);
    for (size_t i = 0; i < nodes.size(); ++i)
        table.InsertOwn(&nodes[i], static_cast<int>(i));
    auto answer = [&](size_t i) { return table.AnswerOf(*table.Find(&nodes[i])); };
    auto store = [&](size_t i) { table.StoreAnswer(*table.Find(&nodes[i]), &infos[i], 0x10 + i); };
    // Counts 1 to 3, then a stamp of the first hash (4) and a new era (5).
    for (size_t i = 0; i < nodes.size(); ++i)
        store(i);
    table.Bump(0x10);
    EXPECT_EQ(answer(0), nullptr);
    EXPECT_EQ(answer(1), &infos[1]);
    table.NewEra();
    store(1); // 6
    store(2); // 7
    table.Bump(0x12); // 8, the last
    EXPECT_EQ(answer(1), &infos[1]);
    EXPECT_EQ(answer(2), nullptr);
    // Past the last count: every answer goes, and stamps and eras count
    // from 1 again.
    table.Bump(0x11);
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(answer(i), nullptr) << i;
    store(0);
    store(2);
    EXPECT_EQ(answer(0), &infos[0]);
    EXPECT_EQ(answer(2), &infos[2]);
    table.Bump(0x12);
    EXPECT_EQ(answer(0), &infos[0]);
    EXPECT_EQ(answer(2), nullptr);
}

// Both tables are sized to the keys they are given room for, not to a
// power of two above them: at most five slots in eight used once filled.
TEST(TypeNodeTableTest, RoomMadeFitsTheKeys)
{
    TypeNodeTable table;
    table.Reserve(100000);
    EXPECT_GE(table.Capacity(), 100000u * 8 / 5);
    EXPECT_LT(table.Capacity(), 100000u * 2);
    TypePositionIndex index;
    index.Reserve(100000);
    EXPECT_GE(index.Capacity(), 100000u * 8 / 5);
    EXPECT_LT(index.Capacity(), 100000u * 2);
}

// The committed DWARF programs: at levels 6 to 9 no procedure throws and
// the indexed look-ups agree with a scan; levels 6, 7 and 8 print alike.
TEST(TypeAnalyzerFixtures, DwarfProgramsAtLevelsSixToNine)
{
    for (const char *name : {"dwarf/x86_64-d2.elf", "dwarf/i686-d2.elf", "dwarf/arm-d2.elf", "dwarf/mips-d2.elf",
                             "dwarf/x86_64-types-O0.elf", "dwarf/i686-types-O0.elf", "elf/prog-i686", "elf/prog-mips"}) {
        std::unique_ptr<BinaryFile> file = LoadFixture(name);
        ASSERT_TRUE(file) << name;
        ScopedMainFile services(file.get());
        FileAnalyzer analyzer;
        analyzer.Analyze(&services);
        ProcList *procs = file->symbols.Procs();
        ASSERT_NE(procs, nullptr) << name;
        for (Proc *proc : procs->items) {
            // A run gives the globals it types their types for good (an
            // import slot read through the GOT, say), which later runs
            // print: the levels are compared after one run has done so.
            ASSERT_NO_THROW(proc->Decompile(file.get(), 6)) << name << " " << proc->NameText();
            proc->FreeAnalysis();
            std::string texts[4];
            for (int level = 6; level <= 9; ++level) {
                ASSERT_NO_THROW(proc->Decompile(file.get(), level)) << name << " " << proc->NameText();
                String text;
                PrepareOutput(*proc, proc->Analysis());
                proc->Print(text);
                texts[level - 6] = text.Text();
                proc->FreeAnalysis();
            }
            EXPECT_EQ(texts[0], texts[1]) << name << " " << proc->NameText();
            EXPECT_EQ(texts[0], texts[2]) << name << " " << proc->NameText();

            proc->Decompile(file.get(), 5);
            {
                ProcScope scope(proc);
                TypeAnalyzer types(proc);
                types.Run();
                ExpectIndexesHold(types, std::string(name) + " " + proc->NameText());
            }
            proc->FreeAnalysis();
        }
        analyzer.walker.SetFile(nullptr);
    }
}

// The programs of the other processors, taken through the type step as
// the pipeline takes them: the rewrites leave no info or loc filed under
// a hash its tree no longer has.
TEST(TypeAnalyzerFixtures, RewritesKeepStoredHashes)
{
    for (const char *name : {"pe/hello32.exe", "pe/hello64.exe", "elf/prog-arm", "elf/prog-ppc", "elf/prog-m68k",
                             "elf/prog-sparc64", "elf/prog-mipsel", "float/floats-x86_64-O0",
                             "float/floats-sparc-O2"}) {
        std::unique_ptr<BinaryFile> file = LoadFixture(name);
        ASSERT_TRUE(file) << name;
        ScopedMainFile services(file.get());
        FileAnalyzer analyzer;
        analyzer.Analyze(&services);
        ProcList *procs = file->symbols.Procs();
        ASSERT_NE(procs, nullptr) << name;
        for (Proc *proc : procs->items) {
            ASSERT_NO_THROW(proc->Decompile(file.get(), 5)) << name << " " << proc->NameText();
            {
                ProcScope scope(proc);
                TypeAnalyzer types(proc);
                types.SimplifyCasts();
                if (proc->ComputeFrame())
                    proc->AddressesToSymbols();
                types.Run();
                ExpectIndexesHold(types, std::string(name) + " " + proc->NameText());
            }
            proc->FreeAnalysis();
        }
        analyzer.walker.SetFile(nullptr);
    }
}

// The unoptimised programs keep parameters and locals in the frame slots
// their debug information names: members, elements, member addresses and
// typed locals show at level 6 and level 9 (counts per procedure; -1: at
// least once).
TEST(TypeAnalyzerFixtures, UnoptimisedProgramsShowMembersAndElements)
{
    struct Expect {
        const char *proc;
        int level;
        const char *pattern;
        int count;
        const char *only = nullptr; // a part of the fixture's name; none: both
    };
    const Expect common[] = {
        {"sum_points", 6, R"(p->x\b)", -1},
        {"sum_points", 6, R"(->y\b)", -1},
        {"sum_points", 6, R"(p = \w+->next;)", 1},
        {"sum_points", 6, R"(\bint total;)", 1},
        {"sum_points", 9, R"(total = total \+ \(p->y \+ p->x\);)", 1},
        {"sum_points", 9, R"(p = p->next;)", 1},
        {"sum_points", 9, R"(while\(p != 0L?\))", 1},
        {"sum_array", 6, R"(\ba\[\w+\])", -1},
        {"sum_array", 9, R"(s = s \+ a\[i\];)", 1},
        {"sum_array", 9, R"(while\(i < n\))", 1},
        {"sum_array", 9, R"(\bint [si];)", 2},
        {"address_of_y", 6, R"(&\(p->y\))", -1},
        {"address_of_y", 9, R"(&\(p->y\))", 1},
        {"make_point", 6, R"(struct point q;)", 1},
        {"make_point", 9, R"(q\.x = v;)", 1},
        {"make_point", 9, R"(q\.y = v \+ v;)", 1},
        // The address of q passed on (the x86_64 call's register argument
        // needs the project's convention, which this harness leaves out:
        // the golden decomp/zav-types shows it).
        {"make_point", 9, R"(sum_points@\( &q\))", 1, "i686"},
    };
    for (const char *name : {"dwarf/x86_64-types-O0.elf", "dwarf/i686-types-O0.elf"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<BinaryFile> file = LoadFixture(name);
        ASSERT_TRUE(file);
        ScopedMainFile services(file.get());
        FileAnalyzer analyzer;
        analyzer.Analyze(&services);
        ProcList *procs = file->symbols.Procs();
        ASSERT_NE(procs, nullptr);
        for (const Expect &e : common) {
            if (e.only && !std::strstr(name, e.only))
                continue;
            Proc *proc = nullptr;
            for (Proc *p : procs->items)
                if (std::string(p->NameText()) == e.proc)
                    proc = p;
            ASSERT_NE(proc, nullptr) << e.proc;
            proc->Decompile(file.get(), e.level);
            String text;
            PrepareOutput(*proc, proc->Analysis());
            proc->Print(text);
            proc->FreeAnalysis();
            const std::string out = text.Text();
            const std::regex pattern(e.pattern);
            const auto count = std::distance(std::sregex_iterator(out.begin(), out.end(), pattern), std::sregex_iterator());
            if (e.count < 0)
                EXPECT_GT(count, 0) << e.proc << " -O" << e.level << " " << e.pattern << "\n" << out;
            else
                EXPECT_EQ(count, e.count) << e.proc << " -O" << e.level << " " << e.pattern << "\n" << out;
            EXPECT_EQ(out.find("exception"), std::string::npos) << out;
        }
        analyzer.walker.SetFile(nullptr);
    }
}

} // namespace
