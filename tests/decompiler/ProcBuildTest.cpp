// The intermediate code of a procedure: a small program for a processor of
// the test's own (each opcode byte one case of the build), the pools and
// the location bookkeeping, the printing of a procedure, and on the
// committed x86, MIPS and PowerPC programs the trace dumps of one
// procedure (compared with the recorded ones; ZAV_UPDATE_GOLDEN=1 rewrites
// them) and the build and release of every procedure, twice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "binfile/Symbol.h"
#include "binfile/Type.h"
#include "binfile/SymbolTable.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/DominatorAnalysis.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcPipeline.h"
#include "decompiler/discovery/WalkRecords.h"
#include "foundation/PoolAllocator.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ircore/InsnCode.h"
#include "ircore/Location.h"
#include "ircore/MicroInstruction.h"
#include "ir/Statement.h"
#include "ircore/TempCounter.h"
#include "processors/UnknownCPU.h"
#include "tests/decompiler/WalkTestSupport.h"
#include "tests/support/TestVariable.h"

namespace {

using namespace walktest;

// A processor whose first byte selects what an instruction becomes:
//   00        nothing translated, length 0
//   01        _t = *(2 bytes at kData)           length 2
//   02 d      goto kBase + d                     length 2
//   03 d      call kBase + d                     length 2
//   04        _t = 1; _t = 2 (one sequence)      length 1
//   05 o      _t = GOT slot at gp + o            length 2
//   06        return                             length 1
//   07 d      goto through a named place (with an owned name)  length 2
//   08        nothing translated, length -5
class ByteCPU : public UnknownCPU {
public:
    ByteCPU() { pic = 1; }
    bool GenerateCode(InsnCode &code, const uint8_t *bytes, uint16_t, PoolAllocator *nodes,
                      PoolAllocator *locs) override
    {
        nodePool = nodes;
        locPool = locs;
        code.translated = 1;
        code.length = 2;
        switch (bytes[0]) {
        case 0:
            code.translated = 0;
            code.length = 0;
            return false;
        case 1: {
            Location *memory = NewConstLoc(0, 2);
            memory->kind = kLocAbsolute;
            memory->address = Address(kData);
            memory->flags = kLocMemory;
            return Emit(code, kExprAssign, 0, 0, 2, NewTempLoc(2), memory);
        }
        case 2:
            return Emit(code, kExprGoto, 0, 0, 1, NewConstLoc(static_cast<int64_t>(kBase + bytes[1]), 4));
        case 3:
            return Emit(code, kExprCall, 0, 0, 1, NewConstLoc(static_cast<int64_t>(kBase + bytes[1]), 4));
        case 4:
            code.length = 1;
            return Emit(code, kExprAssign, 0, 0, 2, NewTempLoc(4), NewConstLoc(1, 4)) &&
                   Emit(code, kExprAssign, 0, 0, 2, NewTempLoc(4), NewConstLoc(2, 4));
        case 5: {
            Location *slot = NewConstLoc(bytes[1], 4);
            slot->kind = kLocGotSlot;
            return Emit(code, kExprAssign, 0, 0, 2, NewTempLoc(4), slot);
        }
        case 6:
            code.length = 1;
            return Emit(code, kExprReturn, 0, 0, 0, nullptr);
        case 7: {
            Location *named = NewConstLoc(0, 4);
            named->kind = kLocName;
            named->name.Assign("a name long enough to need its own buffer");
            return Emit(code, kExprAssign, 0, 0, 2, NewTempLoc(4), named);
        }
        case 8:
            code.translated = 0;
            code.length = -5;
            return false;
        default:
            code.translated = 0;
            code.length = 1;
            return false;
        }
    }
};

// Walker blocks linked by hand.
struct WalkGraph {
    WalkBlock *Add(uint64_t start, int32_t size)
    {
        blocks.emplace_back(new WalkBlock(Address(start)));
        blocks.back()->size = size;
        return blocks.back().get();
    }
    static void Link(WalkBlock *from, WalkBlock *to)
    {
        from->successors.Append(to);
        to->predecessors.Append(from);
    }
    std::vector<std::unique_ptr<WalkBlock>> blocks;
    std::vector<std::unique_ptr<WalkBranch>> branches;
};

std::string gTraced;
bool Tracing() { return true; }
void Append(const char *text) { gTraced += text; }
const TraceHook kCapture = {Tracing, Append};

// The statements of a block, one printed line each.
std::vector<std::string> Lines(Proc &proc, const BasicBlock *block)
{
    ProcScope scope(&proc);
    std::vector<std::string> out;
    for (const Statement *s : block->statements) {
        std::string text;
        s->Print(text, 0);
        out.push_back(text);
    }
    return out;
}

// The program: an entry block that uses every opcode and jumps to a
// second block, which reads the GOT and returns.
struct ByteProgram {
    ByteProgram() : image(0x200, 0xFF)
    {
        image.Put(0x00, {0x01, 0x00, 0x00, 0x04, 0x03, 0x00, 0x02, 0x10, 0x07, 0x00});
        image.Put(0x10, {0x05, 0x08, 0x06});
        image.Put(0xFE, {0x08}); // last bytes of the code section: 08 FF
        image.PutWord(0x100 + 8, 0x1234, 4);
        BinaryFile &file = image.Open(&cpu);
        image.AddSection(0, 0x100, kBase, kCode);
        image.AddSection(0x100, 0x100, kData, kSectRead | kSectWrite);
        file.gotFlag = 1;
        file.gpValue = Address(kData);
        entry = walk.Add(kBase, 10);
        tail = walk.Add(kBase + 0x10, 3);
        exit = walk.Add(0xFFFFFF, 1);
        WalkGraph::Link(entry, tail);
        walk.branches.emplace_back(new WalkBranch(Address(kBase + 0x12), Address(kBase + 0x13), kWalkReturn));
        tail->end = walk.branches.back().get();
        proc.reset(new Proc(Address(kBase)));
        proc->entryWalkerBlock = entry;
        proc->exitWalkerBlock = exit;
        proc->file = &file;
    }

    ByteCPU cpu;
    Image image;
    WalkGraph walk;
    WalkBlock *entry, *tail, *exit;
    std::unique_ptr<Proc> proc; // released before the walker blocks and the file
};

// The address of a memory reference is as wide as the processor's
// pointers; the access keeps its own width on the cast.
TEST(ProcBuild, MemoryReferenceAddressTakesThePointerSize)
{
    ByteProgram program;
    program.cpu.pointerSize = 8;
    Proc &proc = *program.proc;
    proc.BuildIR();
    ASSERT_FALSE(proc.Analysis().blocks.IsEmpty());
    const ExprNode *read = proc.Analysis().blocks[0]->statements[0]->expr->root->right;
    ASSERT_EQ(read->kind, kExprDeref);
    ASSERT_EQ(read->left->kind, kExprCast);
    ASSERT_NE(read->left->type, nullptr);
    EXPECT_EQ(read->left->type->size, 8u); // a pointer
    const ExprNode *address = read->left->left;
    EXPECT_EQ(address->size, 8);
    EXPECT_EQ(address->payload.location->size, 8);
    EXPECT_EQ(address->payload.location->aux, 2); // the access: 2 bytes
}

TEST(ProcBuild, EachStepOnASmallProgram)
{
    ByteProgram program;
    Proc &proc = *program.proc;
    gTempCounter = 77;
    proc.BuildIR();
    ASSERT_EQ(proc.Analysis().blocks.Count(), 3);
    BasicBlock *first = proc.Analysis().blocks[0], *second = proc.Analysis().blocks[1];

    // One InsnCode per instruction; the length-0 instruction takes one byte.
    std::vector<uint64_t> addresses;
    for (const InsnCode *code : first->code)
        addresses.push_back(code->address.Value() - kBase);
    EXPECT_EQ(addresses, (std::vector<uint64_t>{0, 2, 3, 4, 6, 8}));
    EXPECT_EQ(first->code[1]->length, 1);
    EXPECT_EQ(first->code[1]->translated, 0);

    const std::vector<std::string> lines = Lines(proc, first);
    ASSERT_EQ(lines.size(), 7u) << "the sequence split into two statements";
    EXPECT_EQ(first->statements[0]->kind, kStmtExpression);
    EXPECT_EQ(first->statements[1]->kind, kStmtAssembly);
    EXPECT_EQ(first->statements[2]->address, first->statements[3]->address);
    // The memory operand: a dereference of a pointer cast, the Location
    // now 4 bytes wide with the former size remembered.
    const ExprNode *read = first->statements[0]->expr->root->right;
    ASSERT_EQ(read->kind, kExprDeref);
    ASSERT_EQ(read->left->kind, kExprCast);
    const Location *memory = read->left->left->payload.location;
    EXPECT_EQ(memory->size, 4);
    EXPECT_EQ(memory->aux, 2);
    EXPECT_EQ(memory->flags, kLocDereffed);
    EXPECT_EQ(read->left->left->size, 4);
    // The call of the procedure's own entry calls it by its symbol; the
    // goto names the second block by its label.
    const ExprNode *call = first->statements[4]->expr->root;
    ASSERT_EQ(call->kind, kExprCall);
    EXPECT_EQ(call->left->kind, kExprSymbol);
    EXPECT_EQ(call->left->payload.symbol, &proc);
    EXPECT_EQ(ExprNode::CalledSymbol(call), &proc);
    const ExprNode *jump = first->statements[5]->expr->root;
    EXPECT_EQ(jump->size, 32);
    ASSERT_EQ(jump->left->kind, kExprLabel);
    EXPECT_EQ(jump->left->payload.label, second->number);

    // The GOT slot at gp + 8 became the word stored there.
    const ExprNode *got = second->statements[0]->expr->root->right;
    ASSERT_EQ(got->kind, kExprLocation);
    EXPECT_EQ(got->payload.location->kind, kLocConstant);
    EXPECT_EQ(got->payload.location->value, 0x1234);

    // Temporaries are numbered from 1 in each build.
    EXPECT_EQ(proc.Analysis().maxTemp, 5);
    EXPECT_EQ(proc.Analysis().minTemp, 1);
    EXPECT_EQ(proc.NewTempLocation()->value, 6);
    EXPECT_EQ(second->successors[0], proc.Analysis().exitBlock);
    ASSERT_NE(proc.Analysis().dominators, nullptr);
    EXPECT_EQ(proc.Analysis().exitBlock->idom, second);
    EXPECT_EQ(proc.Analysis().dominators->Intervals().Count(), 1);

    // A second build starts afresh from the same walker blocks.
    proc.BuildIR();
    EXPECT_EQ(Lines(proc, proc.Analysis().blocks[0]), lines);
    EXPECT_EQ(proc.Analysis().maxTemp, 5);
}

TEST(ProcBuild, TranslationStopsAtTheEndOfTheSections)
{
    ByteProgram program;
    // A walker block claiming 16 bytes from 2 bytes before the end of the
    // code section: an instruction claiming -5 bytes (taken as one), then
    // 0xFF (one byte, untranslated).
    WalkBlock *tail = program.walk.Add(kBase + 0xFE, 16);
    Proc proc(Address(kBase + 0xFE));
    proc.entryWalkerBlock = tail;
    proc.exitWalkerBlock = program.exit;
    proc.file = &program.image.File();
    proc.BuildIR();
    ASSERT_EQ(proc.Analysis().blocks.Count(), 2);
    EXPECT_EQ(proc.Analysis().blocks[0]->code.Count(), 2);
    EXPECT_EQ(proc.Analysis().blocks[0]->code[0]->length, 1);
    EXPECT_EQ(proc.Analysis().blocks[0]->statements.Count(), 2);
    EXPECT_EQ(proc.Analysis().blocks[0]->statements[1]->kind, kStmtAssembly);
}

TEST(ProcBuild, JumpTableTargetsAtBlocksBecomeLabels)
{
    ByteProgram program;
    Proc &proc = *program.proc;
    proc.BuildIR();
    ExprNode *go = proc.NewExprNode(kExprGoto);
    go->left = proc.NewExprNode(kExprLocation);
    go->left->payload.location = proc.NewLocation(kLocRegister);
    ExprNode *inside = proc.NewExprNode(kExprLocation), *outside = proc.NewExprNode(kExprLocation);
    inside->payload.location = proc.NewLocationAt(kLocAbsolute, Address(kBase + 0x10));
    outside->payload.location = proc.NewLocationAt(kLocAbsolute, Address(kBase + 0x80));
    go->right = inside;
    inside->right = outside;
    outside->right = inside; // a chain that loops ends
    Statement *table = proc.NewStatement(kStmtExpression);
    table->expr = proc.NewExprTree(go);
    proc.Analysis().blocks[0]->statements.Append(table);
    proc.ResolveBranchTargets();
    EXPECT_EQ(inside->kind, kExprLabel);
    EXPECT_EQ(inside->payload.label, 1);
    EXPECT_EQ(outside->kind, kExprLocation) << "a target outside the procedure stays";
    EXPECT_EQ(go->left->kind, kExprLocation);
}

// Builds the procedure and empties its blocks, for tests that fill them
// by hand; false when it built no block.
bool BuildWithEmptyBlocks(Proc &proc)
{
    proc.BuildIR();
    if (proc.Analysis().blocks.IsEmpty())
        return false;
    for (BasicBlock *block : proc.Analysis().blocks)
        block->statements.Clear();
    return true;
}

// A temporary's node, and a statement of the tree appended to the first
// block, made by hand for the memory-reference tests.
ExprNode *TempNode(Proc &proc, int64_t number)
{
    ExprNode *node = proc.NewExprNode(kExprLocation);
    node->payload.location = proc.NewLocation(kLocTemp);
    node->payload.location->value = number;
    return node;
}

void AppendStatement(Proc &proc, ExprNode *root)
{
    Statement *made = proc.NewStatement(kStmtExpression);
    made->expr = proc.NewExprTree(root);
    proc.Analysis().blocks[0]->statements.Append(made);
}

// The places of a statement are noted in the reverse of its post-order,
// also when the tree shares a node (where a walk from the root would meet
// the shared node first on the right-hand side).
TEST(ProcBuild, MemoryReferencesNotePlacesLastNodeFirst)
{
    ByteProgram program;
    Proc &proc = *program.proc;
    proc.BuildIR();
    ASSERT_FALSE(proc.Analysis().blocks.IsEmpty());
    auto temp = [&proc](int64_t number) { return TempNode(proc, number); };
    auto statement = [&proc](ExprNode *root) { AppendStatement(proc, root); };
    // t101 = t102 + t103: post-order t101 t102 t103 + =.
    ExprNode *assign = proc.NewExprNode(kExprAssign);
    assign->left = temp(101);
    assign->right = proc.NewExprNode(kExprAdd);
    assign->right->left = temp(102);
    assign->right->right = temp(103);
    statement(assign);
    // t201 above t202, which is also the right operand: post-order t202 t201 root.
    ExprNode *shared = temp(202);
    ExprNode *root = proc.NewExprNode(kExprAssign);
    root->left = temp(201);
    root->left->left = shared;
    root->right = shared;
    statement(root);
    proc.MarkMemoryReferences();
    std::vector<int64_t> noted;
    for (int i = 0; i < proc.Analysis().locations.Count(); ++i)
        if (proc.Analysis().locations[i].location->kind == kLocTemp &&
            proc.Analysis().locations[i].location->value > 100)
            noted.push_back(proc.Analysis().locations[i].location->value);
    EXPECT_EQ(noted, (std::vector<int64_t>{103, 102, 101, 201, 202}));
}

// The same order holds for a tree too large to search for repeats in
// place, and for nodes made far apart in the pool (whose quick check of
// having been met may answer yes).
TEST(ProcBuild, MemoryReferencesNoteLargeAndScatteredTreesInOrder)
{
    ByteProgram program;
    Proc &proc = *program.proc;
    ASSERT_TRUE(BuildWithEmptyBlocks(proc));
    auto temp = [&proc](int64_t number) { return TempNode(proc, number); };
    auto statement = [&proc](ExprNode *root) { AppendStatement(proc, root); };
    std::vector<int64_t> expected;
    // t400 + (t401 + (... + t439)): noted from the right, t439 first.
    ExprNode *sum = temp(439);
    for (int64_t number = 438; number >= 400; --number) {
        ExprNode *add = proc.NewExprNode(kExprAdd);
        add->left = temp(number);
        add->right = sum;
        sum = add;
    }
    for (int64_t number = 439; number >= 400; --number)
        expected.push_back(number);
    statement(sum);
    // t501 = t502 + t503 with unused nodes made between its nodes.
    auto apart = [&proc, &temp](int64_t number) {
        for (int i = 0; i < 63; ++i)
            proc.NewExprNode(kExprAdd);
        return temp(number);
    };
    ExprNode *assign = proc.NewExprNode(kExprAssign);
    assign->left = apart(501);
    assign->right = proc.NewExprNode(kExprAdd);
    assign->right->left = apart(502);
    assign->right->right = apart(503);
    statement(assign);
    expected.insert(expected.end(), {503, 502, 501});
    proc.MarkMemoryReferences();
    std::vector<int64_t> noted;
    for (int i = 0; i < proc.Analysis().locations.Count(); ++i)
        if (proc.Analysis().locations[i].location->kind == kLocTemp &&
            proc.Analysis().locations[i].location->value >= 400) {
            noted.push_back(proc.Analysis().locations[i].location->value);
            EXPECT_EQ(proc.Analysis().locations[i].uses, 1);
        }
    EXPECT_EQ(noted, expected);
}

// Places met again while memory references are made explicit gain uses at
// their one entry, registers and temporaries of any number alike; a
// register read through as memory is noted at the register's entry.
TEST(ProcBuild, MemoryReferencesCountEachPlaceOnce)
{
    ByteProgram program;
    Proc &proc = *program.proc;
    ASSERT_TRUE(BuildWithEmptyBlocks(proc));
    auto place = [&proc](uint32_t kind, int64_t number, bool memory = false) {
        ExprNode *node = proc.NewExprNode(kExprLocation);
        Location *loc = proc.NewLocation(kind);
        if (kind == kLocRegister)
            loc->reg = static_cast<uint16_t>(number);
        else
            loc->value = number;
        loc->size = 4;
        if (memory)
            loc->flags |= kLocMemory;
        node->payload.location = loc;
        node->size = 4;
        return node;
    };
    auto assign = [&proc](ExprNode *left, ExprNode *right) {
        ExprNode *root = proc.NewExprNode(kExprAssign);
        root->left = left;
        root->right = right;
        Statement *made = proc.NewStatement(kStmtExpression);
        made->expr = proc.NewExprTree(root);
        proc.Analysis().blocks[0]->statements.Append(made);
    };
    struct Case {
        uint32_t kind;
        int64_t number;
    } cases[] = {{kLocRegister, 3}, {kLocRegister, 300}, {kLocTemp, 7}, {kLocTemp, 5000}, {kLocTemp, -2}};
    for (const Case &c : cases)
        for (int i = 0; i < 3; ++i)
            assign(place(c.kind, c.number), place(kLocConstant, i));
    // [r3] = r3: the register gains a use; the store through it marks the
    // register's entry dereferenced.
    assign(place(kLocRegister, 3, true), place(kLocRegister, 3));
    proc.MarkMemoryReferences();
    for (const Case &c : cases) {
        int entries = 0, uses = 0;
        for (int i = 0; i < proc.Analysis().locations.Count(); ++i) {
            const Location *loc = proc.Analysis().locations[i].location;
            if (loc->kind == c.kind && (c.kind == kLocRegister ? loc->reg == c.number : loc->value == c.number)) {
                ++entries;
                uses = proc.Analysis().locations[i].uses;
            }
        }
        EXPECT_EQ(entries, 1) << c.number;
        EXPECT_EQ(uses, c.kind == kLocRegister && c.number == 3 ? 4 : 3) << c.number;
    }
    for (int i = 0; i < proc.Analysis().locations.Count(); ++i) {
        const Location *loc = proc.Analysis().locations[i].location;
        if (loc->kind == kLocRegister && loc->reg == 3)
            EXPECT_TRUE(loc->flags & kLocDereffed);
    }
    EXPECT_EQ(proc.Analysis().maxTemp, 5000);
    EXPECT_EQ(proc.Analysis().minTemp, -2);
    // The constants 0, 1, 2: one entry each, a use per kind of place.
    for (int i = 0; i < proc.Analysis().locations.Count(); ++i)
        if (proc.Analysis().locations[i].location->kind == kLocConstant)
            EXPECT_EQ(proc.Analysis().locations[i].uses, 5);
}

// A procedure of thousands of places: temporaries numbered past the first
// slots (the list of further ones grows as they come, one past all slots
// is searched for) and more constants than the constants' table first
// holds (it grows, values of one hash kept apart). Each place has one
// entry, in the order first met, with a use per note.
TEST(ProcBuild, MemoryReferencesCountManyPlacesOnce)
{
    ByteProgram program;
    Proc &proc = *program.proc;
    ASSERT_TRUE(BuildWithEmptyBlocks(proc));
    auto place = [&proc](uint32_t kind, int64_t value) {
        ExprNode *node = proc.NewExprNode(kExprLocation);
        node->payload.location = proc.NewLocation(kind);
        node->payload.location->value = value;
        return node;
    };
    // t = c, twice over: the temporaries 64 apart from 1,000 on (the last
    // past every slot), the constants multiples of 2^40 (which a hash of
    // their low bits would put together).
    constexpr int kPlaces = 1500;
    auto temp = [](int i) { return i == kPlaces - 1 ? (int64_t(1) << 30) : 1000 + int64_t(i) * 64; };
    auto constant = [](int i) { return int64_t(i) << 40; };
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kPlaces; ++i) {
            ExprNode *root = proc.NewExprNode(kExprAssign);
            root->left = place(kLocTemp, temp(i));
            root->right = place(kLocConstant, constant(i));
            AppendStatement(proc, root);
        }
    proc.MarkMemoryReferences();
    std::vector<int64_t> temps, constants;
    for (int i = 0; i < proc.Analysis().locations.Count(); ++i) {
        const ProcLocation &entry = proc.Analysis().locations[i];
        if (entry.location->kind == kLocTemp && entry.location->value >= 1000)
            temps.push_back(entry.location->value);
        else if (entry.location->kind == kLocConstant)
            constants.push_back(entry.location->value);
        else
            continue;
        EXPECT_EQ(entry.uses, 2) << entry.location->value;
    }
    ASSERT_EQ(temps.size(), size_t(kPlaces));
    ASSERT_EQ(constants.size(), size_t(kPlaces));
    for (int i = 0; i < kPlaces; ++i) {
        EXPECT_EQ(temps[size_t(i)], temp(i));
        EXPECT_EQ(constants[size_t(i)], constant(i));
    }
    EXPECT_EQ(proc.Analysis().maxTemp, int64_t(1) << 30);
}

TEST(ProcBuild, TraceStepNumbersEveryCall)
{
    Proc proc(Address(0x1000));
    gTraced.clear();
    const TraceHook *old = SetTraceHook(&kCapture);
    proc.TraceStep("one");
    SetTraceHook(old);
    proc.TraceStep("not traced");
    SetTraceHook(&kCapture);
    proc.TraceStep("three");
    SetTraceHook(old);
    const int first = std::atoi(gTraced.c_str());
    const size_t second = gTraced.find(std::to_string(first + 2) + ": three");
    EXPECT_EQ(gTraced.find(": one"), std::to_string(first).size());
    EXPECT_NE(second, std::string::npos) << gTraced;
    EXPECT_NE(gTraced.find("L00001000()\n{\n}\n\n"), std::string::npos) << "the procedure follows its heading";
}

TEST(ProcBuild, LocationsCountEachPlaceOnce)
{
    Proc proc(Address(0x1000));
    Location *a = proc.NewLocation(kLocRegister), *b = proc.NewLocation(kLocRegister);
    a->reg = b->reg = 3;
    Location *temp = proc.NewLocation(kLocTemp);
    temp->value = 9;
    proc.NoteLocation(a);
    proc.NoteLocation(b);
    proc.NoteLocation(temp);
    ExprNode *node = proc.NewExprNode(kExprLocation);
    node->payload.location = b;
    EXPECT_EQ(proc.NoteLocationNode(node), node);
    ASSERT_EQ(proc.Analysis().locations.Count(), 2);
    EXPECT_EQ(proc.Analysis().locations[0].location, a) << "the first Location met stands for the place";
    EXPECT_EQ(proc.Analysis().locations[0].uses, 3);
    EXPECT_EQ(proc.Analysis().maxTemp, 9);
    proc.RemoveLocation(b);
    EXPECT_EQ(proc.Analysis().locations[0].uses, 2);
    proc.RemoveUse(a);
    EXPECT_EQ(proc.Analysis().locations[0].uses, 0);
    proc.RemoveLocation(a);
    EXPECT_EQ(proc.Analysis().locations[0].uses, 0) << "not below 0";

    Statement *go = proc.NewGoto(7);
    EXPECT_EQ(go->kind, kStmtGoto);
    EXPECT_EQ(Statement::LabelOf(go), 7);
    // Instruction records live in the analysis' arena: many of them, each
    // new, and FreeAnalysis frees them (leak-free under the sanitizers).
    for (int i = 0; i < 600; ++i) {
        InsnCode *code = proc.NewInsnCode();
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->length, 1);
        EXPECT_EQ(code->translated, 0);
        EXPECT_EQ(code->Count(), 0);
        code->length = 3;
        code->items.Append(nullptr);
    }
    proc.FreeAnalysis();
    InsnCode *again = proc.NewInsnCode();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->length, 1) << "a record after FreeAnalysis is new";
    EXPECT_EQ(proc.Analysis().locations.Count(), 0) << "its Locations died with the pool";
    proc.FreeAnalysis();
}

TEST(ProcBuild, NewExprTreeFromTakesNoRecordWhenBuildingFails)
{
    Proc proc(Address(0x1000));
    InsnCode code;
    ExprTree *before = proc.NewExprTree(nullptr);
    ExprTree *tree = proc.NewExprTreeFrom(code);
    EXPECT_EQ(tree->root, nullptr);
    EXPECT_EQ(reinterpret_cast<char *>(tree) - reinterpret_cast<char *>(before),
              static_cast<long>(proc.Analysis().exprPool->ObjectSize()));
}

TEST(ProcPrint, PrototypeDeclarationsAndBlocks)
{
    ByteProgram program;
    Proc &proc = *program.proc;
    proc.BuildIR();
    TestVariable *first = new TestVariable, *second = new TestVariable;
    first->name = program.image.File().symbols.AddName("count", first);
    second->name = program.image.File().symbols.AddName("a_parameter_with_a_name_this_long", second);
    Location *where = new Location(kLocRegOffset, Address());
    where->value = 8;
    second->AddLocation(where);
    proc.AppendParam(first);
    proc.AppendParam(second);
    String text;
    PrepareOutput(proc, proc.Analysis());
    proc.Print(text);
    const std::string out = text.Text();
    EXPECT_EQ(out.substr(0, out.find("{")), "L00010000(\n"
                                            "    _unknown_ count,                    \n"
                                            "    _unknown_ a_parameter_with_a_name_this_long   // r0+8\n"
                                            ")\n")
        << "unnamed: the address name and no comment after the brace";
    EXPECT_EQ(proc.stats.unknownTypes, 2);
    EXPECT_EQ(proc.Analysis().outputBlocks.Count(), 3);
    EXPECT_EQ(out.substr(out.size() - 3), "}\n\n");
    EXPECT_EQ(proc.stats.blocks, 3);
    proc.ClearParams();
    delete first;
    delete second;
    delete where;

    // Without blocks: the braces and nothing between them.
    Proc empty(Address(0x2000));
    String none;
    PrepareOutput(empty, empty.Analysis());
    empty.Print(none);
    EXPECT_STREQ(none.Text(), "L00002000()\n{\n}\n\n");
}

TEST(ProcPrint, OrderBlocksTakesTheLastSuccessorFirst)
{
    WalkGraph walk;
    WalkBlock *a = walk.Add(0x100, 1), *b = walk.Add(0x101, 1), *c = walk.Add(0x102, 1), *d = walk.Add(0x103, 1);
    WalkGraph::Link(a, b);
    WalkGraph::Link(a, c);
    WalkGraph::Link(c, d);
    WalkGraph::Link(b, d);
    Proc proc(Address(0x100));
    proc.entryWalkerBlock = a;
    proc.BuildBlocks();
    GrowableArray<BasicBlock *> order;
    proc.OrderBlocks(order);
    std::vector<uint64_t> starts;
    for (const BasicBlock *block : order)
        starts.push_back(block->walkerBlock->start.Value());
    EXPECT_EQ(starts, (std::vector<uint64_t>{0x100, 0x102, 0x103, 0x101}));
}

// --- The committed programs ---

// Every procedure of the program built and released twice: under the
// sanitizers no leak and no use after free.
class ProgramBuildTwice : public ::testing::TestWithParam<const char *> {};

TEST_P(ProgramBuildTwice, EveryProcedure)
{
    std::unique_ptr<BinaryFile> file = LoadFixture(GetParam());
    ASSERT_TRUE(file);
    ASSERT_NE(file->processor, nullptr);
    ScopedMainFile services(file.get());
    FileAnalyzer analyzer;
    analyzer.Analyze(&services);
    ProcList *procs = file->symbols.Procs();
    ASSERT_NE(procs, nullptr);
    int built = 0;
    for (Proc *proc : procs->items) {
        proc->file = file.get();
        for (int pass = 0; pass < 2; ++pass) {
            proc->BuildIR();
            int statements = 0, instructions = 0;
            for (const BasicBlock *block : proc->Analysis().blocks) {
                instructions += block->code.Count();
                statements += block->statements.Count();
                for (const InsnCode *code : block->code)
                    ASSERT_GE(code->length, 1);
            }
            EXPECT_GE(statements, instructions);
            built += proc->Analysis().blocks.Count();
            proc->FreeAnalysis();
        }
    }
    EXPECT_GT(built, 0);
    analyzer.walker.SetFile(nullptr);
}

std::string FixtureName(const ::testing::TestParamInfo<const char *> &info)
{
    std::string name = info.param;
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramBuildTwice,
                         ::testing::Values("elf/prog-i686", "elf/prog-x86_64", "elf/prog-mips", "elf/prog-mipsel",
                                           "elf/prog-ppc", "elf/prog-arm", "elf/prog-m68k",
                                           "pe/hello32.exe", "macho/prog-x86_64"),
                         FixtureName);

// The trace dumps of building main, as recorded.
class ProgramTrace : public ::testing::TestWithParam<const char *> {};

TEST_P(ProgramTrace, OfMain)
{
    std::unique_ptr<BinaryFile> file = LoadFixture(GetParam());
    ASSERT_TRUE(file);
    ScopedMainFile services(file.get());
    FileAnalyzer analyzer;
    analyzer.Analyze(&services);
    Proc *main = nullptr;
    if (ProcList *procs = file->symbols.Procs())
        for (Proc *proc : procs->items)
            if (std::string(proc->NameText()) == "main")
                main = proc;
    ASSERT_NE(main, nullptr);
    main->file = file.get();
    gTraced.clear();
    const TraceHook *old = SetTraceHook(&kCapture);
    main->BuildIR();
    SetTraceHook(old);
    main->FreeAnalysis();
    analyzer.walker.SetFile(nullptr);

    std::string name = GetParam();
    name = name.substr(name.rfind('/') + 1);
    const std::string recorded = std::string(ZAV_SOURCE_DIR) + "/tests/golden/ir/" + name + ".main.trace";
    const char *update = std::getenv("ZAV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(recorded) << gTraced;
        return;
    }
    std::ifstream in(recorded);
    ASSERT_TRUE(in) << "missing " << recorded;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(gTraced, expected.str());
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTrace, ::testing::Values("elf/prog-i686", "elf/prog-mips", "elf/prog-ppc"),
                         FixtureName);

} // namespace
