// Building expression trees from the micro-code of real instructions:
// bytes through the x86 translator, ExprTree::Build, printed text; known
// jump and call targets, memset/memcpy and import slots through the main
// file's symbols.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/IndirectJumpTable.h"
#include "binfile/Symbol.h"
#include "binfile/SymbolTable.h"
#include "foundation/NameTable.h"
#include "ir/ExprTree.h"
#include "ir/ProjectServices.h"
#include "ircore/TempCounter.h"
#include "processors/TranslationPools.h"
#include "tests/ir/ExprTestTools.h"
#include "tests/processors/x86/X86TranslatorTestSupport.h"
#include "tests/support/TestVariable.h"

namespace {

// A project of one main file; other files are looked up by name in `others`.
class OneFileProject : public ProjectServices {
public:
    BinaryFile *MainFile() const override { return file; }
    Function *FindProcInOtherFiles(const char *name) const override
    {
        for (Function *f : others)
            if (std::strcmp(f->NameText(), name) == 0)
                return f;
        return nullptr;
    }
    void RunSection(const char *) override {}
    void ShowAnalysisStatus(const char *) override {}

    BinaryFile *file = nullptr;
    std::vector<Function *> others;
};

class ExprTreeBuild : public ExprTest {
protected:
    ExprTreeBuild()
    {
        context.processor = &x86test::Cpu(false);
        services.file = &mainFile;
        saved = SetProjectServices(&services);
    }
    ~ExprTreeBuild() override { SetProjectServices(saved); }

    // The tree of the instruction `hex` at 0x401000, temporaries counted from 1.
    ExprTree Build(const char *hex, bool is64 = false)
    {
        X86Processor &cpu = x86test::Cpu(is64);
        context.processor = &cpu;
        std::vector<uint8_t> bytes = x86test::Hex(hex);
        codes.push_back(std::make_unique<InsnCode>());
        InsnCode &code = *codes.back();
        code.address = Address(0x401000);
        gTempCounter = 0;
        EXPECT_TRUE(cpu.GenerateCode(code, bytes.data(), static_cast<uint16_t>(bytes.size()), &micro.nodes,
                                     &micro.locs));
        ExprTree tree;
        tree.Build(code, &nodes, &locs);
        return tree;
    }
    std::string Text(const char *hex, bool is64 = false) { return P(Build(hex, is64).root); }

    Symbol *Named(Symbol *symbol, const char *name)
    {
        symbol->name = mainFile.symbols.AddName(name, symbol);
        return symbol;
    }
    // An import slot "__imp__NAME" at the address, as the PE reader makes it.
    void ImportSlot(uint64_t address, const char *name)
    {
        Variable *slot = new TestVariable(Address(address));
        Named(slot, name);
        Location *place = new Location(kLocAbsolute, Address(address));
        place->size = 4;
        slot->AddLocation(place);
        mainFile.symbols.AddVariable(slot);
    }
    void KnownTargets(uint64_t jump, std::initializer_list<uint64_t> targets)
    {
        IndirectJump *record = mainFile.symbols.indirectJumps.AddJump(Address(jump), Address(0x402000));
        for (uint64_t t : targets)
            record->AddTarget(Address(t));
    }

    // The micro-code of the instructions; its locations' names are freed
    // with the pools.
    TranslationPools micro{"test.micro", "test.micro.locs"};
    std::vector<std::unique_ptr<InsnCode>> codes;
    BinaryFile mainFile{"main.exe"};
    OneFileProject services;
    ProjectServices *saved = nullptr;
};

TEST_F(ExprTreeBuild, OneRowPerOperation)
{
    struct Case {
        const char *bytes;
        const char *text;  // the decoder's text
        const char *tree;
        int16_t flags;     // of the root
        int16_t size;      // of the root
    } cases[] = {
        {"89 c8", "mov eax, ecx", "__eax = __ecx", 0, 4},
        {"83 c0 10", "add eax, 0x10", "__eax = __eax + 16", 15, 4},
        {"83 f8 05", "cmp eax, 0x5", "__eflags = __eax - 5", 15, 4},
        {"f7 d0", "not eax", "__eax =  ~__eax", 0, 4},
        {"0f 94 c0", "setz al", "__al = __eflags == 0", 0, 1},
        {"74 00", "jz 0x401002", "if (__eflags == 0) goto 4198402", 0, 0},
        {"72 10", "jb 0x401012", "if ((unsigned)__eflags < 0) goto 4198418", 0, 0},
        {"ff e0", "jmp eax", "goto __eax", 0, 4},
        {"e8 00 00 00 00", "call 0x401005", "4198405()", 0, 4},
        {"ff d0", "call eax", "__eax()", 0, 4},
        {"c3", "ret", "return", 0, 0},
        {"0f 44 c1", "cmovz eax, ecx", "__eax =  ==  ? __ecx : __eax", 0, 0},
        {"55", "push ebp", "_push(__ebp)", 0, 4},
        {"5d", "pop ebp", "_pop(__ebp)", 0, 4},
        {"90", "nop", "0", 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ExprTree tree = Build(c.bytes);
        ASSERT_NE(tree.root, nullptr);
        EXPECT_EQ(P(tree.root), c.tree);
        EXPECT_EQ(tree.root->flags, c.flags);
        EXPECT_EQ(tree.root->size, c.size);
        EXPECT_EQ(tree.uses, nullptr);
        EXPECT_EQ(tree.liveout, nullptr);
    }
}

// A conversion casts to the main file's floating-point or integer type of
// its size; a floating-point compare is marked as one.
TEST_F(ExprTreeBuild, ConversionsAndFloatingPointCompares)
{
    mainFile.symbols.AddBuiltinTypes();
    struct Case {
        const char *bytes;
        const char *text;  // the decoder's text
        const char *tree;
    } cases[] = {
        {"f2 0f 2a c0", "cvtsi2sd xmm0, eax", "__xmm0 = ((double)(__eax))"},
        {"f3 0f 2a c0", "cvtsi2ss xmm0, eax", "__xmm0 = ((float)(__eax))"},
        {"f2 0f 2c c0", "cvttsd2si eax, xmm0", "__eax = ((int)(__xmm0))"},
        {"f2 48 0f 2c c0", "cvttsd2si rax, xmm0", "__rax = ((long long)(__xmm0))"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(c.bytes, true), c.tree);
    }
    ExprTree compare = Build("66 0f 2f c1", true);  // comisd xmm0, xmm1
    ASSERT_NE(compare.root, nullptr);
    EXPECT_EQ(P(compare.root), "__eflags = __xmm0 - __xmm1");
    EXPECT_EQ(compare.root->right->flags, ExprNode::kFloatCompare);
    ExprTree integer = Build("83 f8 05");  // cmp eax, 0x5
    EXPECT_EQ(integer.root->right->flags, 0);

    // Without the types in the main file the cast has none.
    BinaryFile bare("bare.exe");
    services.file = &bare;
    EXPECT_EQ(Text("f2 0f 2a c0", true), "__xmm0 = ((__eax))");
    services.file = &mainFile;
}

// The memory a floating-point load, store or operation reads or writes is
// marked as holding a floating-point value (so that a constant-pool entry
// prints as a number); integer accesses and register operands are not.
TEST_F(ExprTreeBuild, FloatingPointMemoryAccessesAreMarked)
{
    struct Case {
        const char *bytes;
        const char *text;  // the decoder's text
        int marked;        // memory nodes marked, each of `size` bytes
        int16_t size;
    } cases[] = {
        {"d9 00", "fld dword [eax]", 1, 4},
        {"dd 00", "fld qword [eax]", 1, 8},
        {"d8 08", "fmul dword [eax]", 1, 4},
        {"dc 30", "fdiv qword [eax]", 1, 8},
        {"d8 28", "fsubr dword [eax]", 1, 4},
        {"dd 18", "fstp qword [eax]", 1, 8},
        {"d9 10", "fst dword [eax]", 1, 4},
        {"f2 0f 10 00", "movsd xmm0, [eax]", 1, 8},
        // An integer converted, and integer arithmetic: no mark.
        {"db 00", "fild dword [eax]", 0, 0},
        {"da 08", "fimul dword [eax]", 0, 0},
        {"03 00", "add eax, [eax]", 0, 0},
        {"d8 c9", "fmul st0, st1", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ExprTree tree = Build(c.bytes);
        ASSERT_NE(tree.root, nullptr);
        GrowableArray<ExprNode *> all;
        ExprNode::CollectNodes(tree.root, all);
        int marked = 0;
        for (ExprNode *node : all)
            if (node->flags & ExprNode::kFloatAccess) {
                ++marked;
                EXPECT_TRUE(ExprNode::IsMemoryReference(node));
                EXPECT_EQ(node->size, c.size);
            }
        EXPECT_EQ(marked, c.marked);
    }
}

// A select reads the flags (its condition gets them later), or, marked so
// right after a compare into a temporary of the same instruction, that
// temporary compared with 0 (SPARC's movr tests a register).
TEST_F(ExprTreeBuild, SelectAfterACompareReadsItsTemporary)
{
    InsnCode code;
    code.address = Address(0x10000);
    Location temp;
    temp.kind = kLocTemp;
    temp.reg = 1;
    temp.size = 8;
    Location tested(kLocRegister, Address());
    tested.reg = 8;
    tested.size = 8;
    Location zero;
    zero.kind = kLocConstant;
    Location dest = tested, source = tested;
    dest.reg = 9;
    source.reg = 10;
    MicroInstruction compare(kExprCompare, 64), select(kExprSelect, 64), flagsSelect(kExprSelect, 64);
    compare.a = &temp;
    compare.b = &tested;
    compare.c = &zero;
    select.compareKind = static_cast<uint8_t>(kExprLt);
    select.a = &dest;
    select.b = &source;
    select.c = &dest;
    flagsSelect = select;
    select.onPrevious = true;
    // Unmarked, a select after a compare reads the flags too.
    MicroInstruction unmarked = flagsSelect;
    code.Append(&compare);
    code.Append(&select);
    code.Append(&flagsSelect);
    code.Append(&compare);
    code.Append(&unmarked);
    ExprTree tree;
    tree.Build(code, &nodes, &locs);
    ExprNode *condition = tree.root->right->left->right->left;
    ASSERT_EQ(condition->kind, kExprLt);
    ASSERT_NE(condition->left, nullptr);
    EXPECT_EQ(condition->left->kind, kExprLocation);
    EXPECT_EQ(condition->left->payload.location->kind, kLocTemp);
    EXPECT_EQ(condition->left->size, 8);
    ASSERT_NE(condition->right, nullptr);
    EXPECT_TRUE(ExprNode::IsConstant(condition->right));
    // The second select follows a select: no operands of its own.
    ExprNode *other = tree.root->right->right->left->right->left;
    EXPECT_EQ(other->kind, kExprLt);
    EXPECT_EQ(other->left, nullptr);
    EXPECT_EQ(other->right, nullptr);
    ASSERT_EQ(tree.root->right->right->right->right->kind, kExprAssign);
    ExprNode *last = tree.root->right->right->right->right->right->left;
    EXPECT_EQ(last->kind, kExprLt);
    EXPECT_EQ(last->left, nullptr);
}

TEST_F(ExprTreeBuild, OperandsAreCopiedOrShared)
{
    // Assignments and operators copy their locations; push, pop, goto and
    // call refer to the micro-instruction's own.
    ExprTree add = Build("83 c0 10");
    const MicroInstruction *m = codes.back()->items[0];
    EXPECT_NE(add.root->left->GetLocation(), m->a);
    EXPECT_TRUE(add.root->left->GetLocation()->Equals(m->a));
    EXPECT_EQ(add.root->right->kind, kExprAdd);
    EXPECT_EQ(add.root->right->size, 4);
    ExprTree push = Build("55");
    EXPECT_EQ(push.root->left->GetLocation(), codes.back()->items[0]->a);

    // The conditional goto: the target is the payload, the condition the
    // right operand, compared with the constant 0; no sizes.
    ExprTree jz = Build("74 00");
    EXPECT_EQ(jz.root->left, nullptr);
    ASSERT_NE(jz.root->payload.target, nullptr);
    EXPECT_EQ(jz.root->payload.target->size, 0);
    EXPECT_EQ(jz.root->right->kind, kExprEq);
    EXPECT_TRUE(ExprNode::IsConstant(jz.root->right->right));

    // ret 8 keeps its operand as a constant on the right; the printed
    // return shows only a returned value.
    ExprTree ret = Build("c2 08 00");
    EXPECT_EQ(P(ret.root), "return");
    ASSERT_NE(ret.root->right, nullptr);
    EXPECT_EQ(ExprNode::ConstantValue(ret.root->right), 8);

    // An intrinsic without a destination is the root itself: ud2 and
    // out dx, al print as calls that assign nothing.
    EXPECT_EQ(P(Build("0f 0b").root), "__builtin_trap()");
    EXPECT_EQ(P(Build("ee").root), "__outbyte(__dx, __al)");

    // An instruction left untranslated has no tree.
    EXPECT_EQ(Build("f3 6c").root, nullptr); // rep insb
}

TEST_F(ExprTreeBuild, ThreeMicroInstructionsChainRightLeaning)
{
    ExprTree lea = Build("8d 04 89"); // lea eax, [ecx+ecx*4]
    ASSERT_EQ(codes.back()->Count(), 3);
    ExprNode *root = lea.root;
    ASSERT_EQ(root->kind, kExprSequence);
    EXPECT_EQ(P(root->left), "_t1 = __ecx * 4");
    ASSERT_EQ(root->right->kind, kExprSequence);
    EXPECT_EQ(P(root->right->left), "_t2 = __ecx + _t1");
    EXPECT_EQ(P(root->right->right), "__eax = _t2");
    EXPECT_EQ(P(root), "_t1 = __ecx * 4, _t2 = __ecx + _t1, __eax = _t2");
}

TEST_F(ExprTreeBuild, JumpThroughATableListsItsTargets)
{
    // jmp [eax*4+0x402000] with three known targets.
    const char *jump = "ff 24 85 00 20 40 00";
    EXPECT_EQ(Text(jump), "_t1 = __eax * 4, _t2 = _t1 + 4202496, goto _m[ _t2 ]");
    KnownTargets(0x401000, {0x401100, 0x401200, 0x401300});
    EXPECT_EQ(Text(jump), "_t1 = __eax * 4, _t2 = _t1 + 4202496, "
                          "goto _m[ _t2 ][0x00401100, 0x00401200, 0x00401300]");
    // So does a jump through the register the entry was loaded into.
    EXPECT_EQ(Text("ff e0"), "goto __eax[0x00401100, 0x00401200, 0x00401300]");
    // Neither is a jump whose record has no targets.
    mainFile.symbols.indirectJumps.DeleteRecords();
    mainFile.symbols.indirectJumps.AddJump(Address(0x401000), Address(0x402000));
    EXPECT_EQ(Text(jump), "_t1 = __eax * 4, _t2 = _t1 + 4202496, goto _m[ _t2 ]");
}

TEST_F(ExprTreeBuild, HugeJumpTableIsChainedWithoutRecursion)
{
    IndirectJump *record = mainFile.symbols.indirectJumps.AddJump(Address(0x401000), Address(0x402000));
    const int kTargets = 300000;
    record->targets.Reserve(kTargets);
    for (int i = 0; i < kTargets; ++i)
        record->targets.Append(Address(0x500000 + 4 * static_cast<uint64_t>(i)));
    ExprTree tree = Build("ff 20"); // jmp [eax]
    int count = 0;
    for (ExprNode *t = tree.root->right; t; t = t->right)
        ++count;
    EXPECT_EQ(count, kTargets);
    std::string text = P(tree.root);
    EXPECT_EQ(text.substr(0, 34), "goto __eax[0x00500000, 0x00500004,");
    EXPECT_EQ(text.substr(text.size() - 11), "0x00624F7C]");
}

TEST_F(ExprTreeBuild, RepStosCallsMemset)
{
    const char *repStos = "f3 ab";
    std::string unbound = Text(repStos);
    EXPECT_NE(unbound.find("_push(__edi), memset(), __esp = __esp + 12"), std::string::npos) << unbound;
    // With a memset of the main file (a data label of that name is passed
    // over), the call goes to its address.
    mainFile.symbols.AddLabel(Address(0x404000), "memcpy");
    Function *memsetFn = new Function(Address(0x405000));
    Named(memsetFn, "memset");
    mainFile.symbols.AddProc(memsetFn);
    std::string bound = Text(repStos);
    EXPECT_NE(bound.find("_push(__edi), 0x00405000(), __esp"), std::string::npos) << bound;
    std::string copy = Text("f3 a5");
    EXPECT_NE(copy.find("_push(__edi), 0x00404000(), __esp"), std::string::npos) << copy;
    // Without a project nothing is bound.
    SetProjectServices(nullptr);
    EXPECT_NE(Text(repStos).find("memset()"), std::string::npos);
    SetProjectServices(&services);
}

TEST_F(ExprTreeBuild, CallThroughAnImportSlot)
{
    const char *call = "ff 15 00 20 40 00"; // call [0x402000]
    EXPECT_EQ(Text(call), "_m[ 4202496 ]()");
    // A known target without symbols: the target's address.
    KnownTargets(0x401000, {0x402000});
    EXPECT_EQ(Text(call), "0x00402000()");
    // The slot "__imp__puts" with no function of that name anywhere.
    ImportSlot(0x402000, "__imp__puts");
    EXPECT_EQ(Text(call), "__imp__puts()");
    // A function of that name in another file of the project.
    Function other(Address(0x10001000));
    NameEntry otherName("puts", &other);
    other.name = &otherName;
    services.others.push_back(&other);
    EXPECT_EQ(Text(call), "@zav 0x10001000@puts@()");
    // One in the main file wins.
    Function *local = new Function(Address(0x401800));
    Named(local, "puts");
    mainFile.symbols.AddProc(local);
    ExprTree tree = Build(call);
    EXPECT_EQ(P(tree.root), "@zav 0x00401800@puts@()");
    EXPECT_EQ(tree.root->left->kind, kExprSymbol);
    EXPECT_EQ(tree.root->left->GetSymbol(), local);
    services.others.clear();
}

TEST_F(ExprTreeBuild, CallThroughAVariableThatIsNoImport)
{
    KnownTargets(0x401000, {0x403000});
    ImportSlot(0x403000, "handler");
    EXPECT_EQ(Text("ff 15 00 30 40 00"), "handler()");
    // A function at the target is called as such.
    KnownTargets(0x401010, {0x401400});
    Symbol *proc = new Function(Address(0x401400));
    Named(proc, "worker");
    mainFile.symbols.AddProc(static_cast<Function *>(proc));
    InsnCode &code = *codes.emplace_back(std::make_unique<InsnCode>());
    code.address = Address(0x401010);
    std::vector<uint8_t> bytes = x86test::Hex("ff 15 00 30 40 00");
    x86test::Cpu(false).GenerateCode(code, bytes.data(), static_cast<uint16_t>(bytes.size()), &micro.nodes,
                                      &micro.locs);
    ExprTree tree;
    tree.Build(code, &nodes, &locs);
    EXPECT_EQ(P(tree.root), "@zav 0x00401400@worker@()");
}

TEST_F(ExprTreeBuild, AssemblyPlaceholdersAndHandMadeMicroCode)
{
    // Op 57 on an absolute address: the placeholder of the instruction
    // there (a delay slot); on anything else, of the instruction itself.
    InsnCode code;
    code.address = Address(0x400100);
    Location slot(kLocAbsolute, Address(0x400104));
    MicroInstruction delay(kExprAssembly, 0), other(kExprAssembly, 0);
    delay.a = &slot;
    code.Append(&delay);
    code.Append(&other);
    // A conditional goto whose comparison kind is out of the table, and a
    // select without operands, build without harm.
    Location badKind;
    badKind.kind = kLocConstant;
    badKind.value = 1000;
    MicroInstruction branch(kExprCondGoto, 0), select(kExprSelect, 0);
    branch.a = &badKind;
    select.compareKind = 200;
    code.Append(&branch);
    code.Append(&select);
    ExprTree tree;
    tree.Build(code, &nodes, &locs);
    ExprNode *first = tree.root->left;
    ExprNode *second = tree.root->right->left;
    EXPECT_EQ(first->kind, kExprAssembly);
    EXPECT_EQ(first->payload.address, 0x400104u);
    EXPECT_EQ(second->payload.address, 0x400100u);
    EXPECT_EQ(tree.root->right->right->left->right->kind, kExprNone);
    EXPECT_EQ(tree.root->right->right->right->kind, kExprAssign);
    EXPECT_EQ(tree.root->right->right->right->right->left->kind, kExprNone);
    // A tree built again drops its former root and sets.
    tree.uses = tree.defs = reinterpret_cast<BitSet *>(&tree);
    InsnCode empty;
    tree.Build(empty, &nodes, &locs);
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(tree.uses, nullptr);
    EXPECT_EQ(tree.defs, nullptr);
}

} // namespace
