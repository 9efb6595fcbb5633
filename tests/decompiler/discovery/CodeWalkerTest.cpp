// The code walk on small programs of every processor: pending labels after
// returns, labels reached later, calls to jump targets, the successor order
// of conditional branches; and, on x86 and MIPS, import thunks and calls,
// jump tables and calls through the global offset table.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "binfile/IndirectJumpTable.h"
#include "decompiler/discovery/CodeWalker.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/discovery/NoReturnCalls.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "tests/decompiler/WalkTestSupport.h"
#include "tests/processors/TestProcessor.h"

namespace {

using namespace walktest;

// How one processor spells the instructions of the test programs. Each
// encoder takes the instruction's address and the target; jumps and calls
// with a delay slot come with a no-op in it.
struct Isa {
    const char *name;
    Processor *(*cpu)();
    bool bigEndian;
    Bytes nop;
    Bytes ret;
    std::function<Bytes(uint64_t at, uint64_t target)> call, jump, branchIfEqual;
};

uint32_t Disp(uint64_t at, uint64_t target, int64_t bias, int shift, uint32_t mask)
{
    return static_cast<uint32_t>((static_cast<int64_t>(target - at) - bias) >> shift) & mask;
}

std::vector<Isa> Isas()
{
    auto rel32 = [](Bytes op, uint64_t at, uint64_t target) {
        uint32_t d = Disp(at, target, static_cast<int64_t>(op.size()) + 4, 0, 0xFFFFFFFF);
        return Join(op, Word32(d, false));
    };
    const Bytes mipsNop = Word32(0, true);
    const Bytes sparcNop = Word32(0x01000000, true);
    return {
        {"x86", GetX86Processor, false, {0x90}, {0xC3},
         [=](uint64_t at, uint64_t t) { return rel32({0xE8}, at, t); },
         [=](uint64_t at, uint64_t t) { return rel32({0xE9}, at, t); },
         [=](uint64_t at, uint64_t t) { return rel32({0x0F, 0x84}, at, t); }},
        {"x86_64", GetX86_64Processor, false, {0x90}, {0xC3},
         [=](uint64_t at, uint64_t t) { return rel32({0xE8}, at, t); },
         [=](uint64_t at, uint64_t t) { return rel32({0xE9}, at, t); },
         [=](uint64_t at, uint64_t t) { return rel32({0x0F, 0x84}, at, t); }},
        {"MIPS", CreateMIPSProcessor, true, mipsNop, Join(Word32(0x03E00008, true), mipsNop),
         [=](uint64_t, uint64_t t) { return Join(Word32(0x0C000000 | ((t >> 2) & 0x3FFFFFF), true), mipsNop); },
         [=](uint64_t, uint64_t t) { return Join(Word32(0x08000000 | ((t >> 2) & 0x3FFFFFF), true), mipsNop); },
         [=](uint64_t at, uint64_t t) { return Join(Word32(0x10800000 | Disp(at, t, 4, 2, 0xFFFF), true), mipsNop); }},
        {"PowerPC", GetPPCProcessor, true, Word32(0x60000000, true), Word32(0x4E800020, true),
         [](uint64_t at, uint64_t t) { return Word32(0x48000001 | Disp(at, t, 0, 0, 0x3FFFFFC), true); },
         [](uint64_t at, uint64_t t) { return Word32(0x48000000 | Disp(at, t, 0, 0, 0x3FFFFFC), true); },
         [](uint64_t at, uint64_t t) { return Word32(0x41820000 | Disp(at, t, 0, 0, 0xFFFC), true); }},
        {"ARM", GetARMProcessor, false, Word32(0xE1A00000, false), Word32(0xE1A0F00E, false),
         [](uint64_t at, uint64_t t) { return Word32(0xEB000000 | Disp(at, t, 8, 2, 0xFFFFFF), false); },
         [](uint64_t at, uint64_t t) { return Word32(0xEA000000 | Disp(at, t, 8, 2, 0xFFFFFF), false); },
         [](uint64_t at, uint64_t t) { return Word32(0x0A000000 | Disp(at, t, 8, 2, 0xFFFFFF), false); }},
        {"Sparc", GetSparcProcessor, true, sparcNop, Join(Word32(0x81C3E008, true), sparcNop),
         [=](uint64_t at, uint64_t t) { return Join(Word32(0x40000000 | Disp(at, t, 0, 2, 0x3FFFFFFF), true), sparcNop); },
         [=](uint64_t at, uint64_t t) { return Join(Word32(0x10800000 | Disp(at, t, 0, 2, 0x3FFFFF), true), sparcNop); },
         [=](uint64_t at, uint64_t t) { return Join(Word32(0x02800000 | Disp(at, t, 0, 2, 0x3FFFFF), true), sparcNop); }},
        {"m68k", GetM68kProcessor, true, {0x4E, 0x71}, {0x4E, 0x75},
         [](uint64_t at, uint64_t t) { return Join({0x61, 0x00}, Bytes{uint8_t(Disp(at, t, 2, 0, 0xFFFF) >> 8), uint8_t(Disp(at, t, 2, 0, 0xFFFF))}); },
         [](uint64_t at, uint64_t t) { return Join({0x60, 0x00}, Bytes{uint8_t(Disp(at, t, 2, 0, 0xFFFF) >> 8), uint8_t(Disp(at, t, 2, 0, 0xFFFF))}); },
         [](uint64_t at, uint64_t t) { return Join({0x67, 0x00}, Bytes{uint8_t(Disp(at, t, 2, 0, 0xFFFF) >> 8), uint8_t(Disp(at, t, 2, 0, 0xFFFF))}); }},
    };
}

// A program of one code section at kBase, 0x100 bytes of no-ops with the
// given instructions laid over them.
struct Program {
    Program(const Isa &isa) : isa(isa), image(0)
    {
        for (size_t at = 0; at < 0x100; at += isa.nop.size())
            image.Put(at, isa.nop);
    }
    uint64_t Put(uint64_t address, const Bytes &bytes)
    {
        image.Put(static_cast<size_t>(address - kBase), bytes);
        return address + bytes.size();
    }
    BinaryFile &Open()
    {
        BinaryFile &file = image.Open(isa.cpu(), isa.bigEndian);
        code = image.AddSection(0, 0x100, kBase, kCode);
        walker.SetFile(&file);
        return file;
    }

    const Isa &isa;
    Image image;
    Section *code = nullptr;
    CodeWalker walker; // destroyed before the file
};

class WalkEveryIsa : public ::testing::TestWithParam<Isa> {};

TEST_P(WalkEveryIsa, ReturnLeavesAPendingLabelThatAJumpLaterWalks)
{
    Program p(GetParam());
    const uint64_t after = p.Put(kBase, p.isa.ret);
    const uint64_t jump = kBase + 0x40;
    p.Put(after, p.isa.ret);
    p.Put(jump, p.isa.jump(jump, after));
    p.Open();

    EXPECT_TRUE(p.walker.Walk(Address(kBase)));
    ASSERT_NE(p.walker.FindBranch(Address(kBase)), nullptr);
    EXPECT_EQ(p.walker.FindBranch(Address(kBase))->flags, uint32_t(kWalkReturn));
    EXPECT_TRUE(p.walker.IsPendingLabel(Address(after)));
    EXPECT_EQ(p.code->CodeMapByteAt(Address(after)), 0) << "code after a return is not walked";
    EXPECT_EQ(p.code->CodeMapByteAt(Address(kBase)), p.isa.ret.size() | kCodeMapMark);

    EXPECT_TRUE(p.walker.Walk(Address(jump)));
    EXPECT_EQ(p.walker.FindLabel(Address(after))->flags, uint32_t(kWalkLabelCode));
    EXPECT_NE(p.code->CodeMapByteAt(Address(after)), 0);
    EXPECT_FALSE(p.walker.Walk(Address(jump))) << "a second walk finds nothing new";
}

TEST_P(WalkEveryIsa, CallToAJumpTargetMakesAProcedure)
{
    Program p(GetParam());
    const uint64_t target = kBase + 0x20;
    const uint64_t caller = kBase + 0x40;
    p.Put(kBase, p.isa.jump(kBase, target));
    p.Put(target, p.isa.ret);
    p.Put(p.Put(caller, p.isa.call(caller, target)), p.isa.ret);
    BinaryFile &file = p.Open();

    p.walker.Walk(Address(kBase));
    EXPECT_EQ(p.walker.FindLabel(Address(target))->flags, uint32_t(kWalkLabelCode));
    EXPECT_FALSE(p.walker.CreateProcs());
    p.walker.Walk(Address(caller));
    EXPECT_EQ(p.walker.FindLabel(Address(target))->flags, uint32_t(kWalkLabelCode | kWalkLabelEntry));
    EXPECT_TRUE(p.walker.CreateProcs());
    ProcList *procs = file.symbols.Procs();
    ASSERT_NE(procs, nullptr);
    ASSERT_EQ(procs->Count(), 1);
    EXPECT_EQ(procs->At(0)->Entry(), Address(target));
    EXPECT_EQ(PickSymbolByKind(file.symbols.FindSymbolAt(Address(target))), procs->At(0));
}

TEST_P(WalkEveryIsa, ConditionalBranchLinksTakenTargetFirst)
{
    Program p(GetParam());
    const uint64_t taken = kBase + 0x40;
    const uint64_t fall = p.Put(kBase, p.isa.branchIfEqual(kBase, taken));
    p.Put(fall, p.isa.ret);
    p.Put(taken, p.isa.ret);
    BinaryFile &file = p.Open();
    file.symbols.AddLabel(Address(kBase), "entry")->flags |= Label::kEntry;

    p.walker.Walk(Address(kBase));
    EXPECT_EQ(p.walker.FindLabel(Address(fall))->flags, uint32_t(kWalkLabelCode));
    p.walker.CreateProcs();
    p.walker.BuildProcBlocks();
    const WalkBlock *entry = p.walker.FindBlock(Address(kBase));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, static_cast<int32_t>(fall - kBase));
    ASSERT_EQ(entry->successors.Count(), 2);
    EXPECT_EQ(entry->successors[0]->start, Address(taken));
    EXPECT_EQ(entry->successors[1]->start, Address(fall));
    EXPECT_EQ(entry->successors[1]->predecessors[0], entry);

    Proc *proc = file.symbols.Procs()->FindByAddress(Address(kBase));
    ASSERT_NE(proc, nullptr);
    EXPECT_STREQ(proc->NameText(), "entry");
    EXPECT_EQ(proc->entryWalkerBlock, entry);
    ASSERT_NE(proc->exitWalkerBlock, nullptr);
    EXPECT_EQ(proc->exitWalkerBlock->start, Address(CodeWalker::kExitBlockAddress));
    // The procedure holds the addresses its blocks cover.
    proc->BuildBlocks();
    EXPECT_EQ(file.symbols.Procs()->FindByName(Address(taken)), proc);
}

// Only data decoded as code leads to an address off the processor's
// instruction alignment: no walk starts there, no label or procedure entry
// is made there, and the path that calls it goes on.
TEST_P(WalkEveryIsa, AddressesOffTheInstructionAlignmentAreNoCode)
{
    Program p(GetParam());
    // Only m68k's branch displacements can name an odd address. Elsewhere
    // the address is 2 past an aligned one: an odd address on ARM marks
    // Thumb code, which is listed (though not decoded).
    const bool oddCall = std::string(p.isa.name) == "m68k";
    const uint64_t odd = kBase + (oddCall ? 0x21 : 0x22);
    const uint64_t after = oddCall ? p.Put(kBase, p.isa.call(kBase, odd)) : kBase;
    p.Put(after, p.isa.ret);
    BinaryFile &file = p.Open();
    if (file.processor->GetInsnAlignment() <= 1)
        GTEST_SKIP() << "every address is aligned";

    EXPECT_FALSE(p.walker.Walk(Address(odd)));
    EXPECT_EQ(p.walker.FindLabel(Address(odd)), nullptr);
    EXPECT_TRUE(p.walker.Walk(Address(kBase)));
    EXPECT_EQ(p.walker.FindLabel(Address(odd)), nullptr);
    EXPECT_EQ(p.code->CodeMapByteAt(Address(odd)), 0);
    EXPECT_NE(p.walker.FindBranch(Address(after)), nullptr) << "the path goes on after the call";
    p.walker.CreateProcs();
    ProcList *procs = file.symbols.Procs();
    EXPECT_TRUE(!procs || !procs->FindByAddress(Address(odd)));
}

// The analysis resets the walker and walks the same code again whenever a
// jump table gives new targets; the second walk (which takes the control
// transfers it decoded before from what the walker kept) records the same.
TEST_P(WalkEveryIsa, WalkAfterResetRecordsTheSame)
{
    Program p(GetParam());
    const uint64_t callee = kBase + 0x60, taken = kBase + 0x40, loop = kBase + 0x80;
    uint64_t at = p.Put(kBase, p.isa.call(kBase, callee));
    const uint64_t branch = at;
    at = p.Put(at, p.isa.branchIfEqual(at, taken));
    p.Put(at, p.isa.jump(at, loop));
    p.Put(taken, p.isa.ret);
    p.Put(callee, p.isa.ret);
    p.Put(loop, p.isa.jump(loop, kBase));
    p.Open();

    const uint64_t transfers[] = {kBase, branch, at, taken, callee, loop};
    auto record = [&]() {
        std::vector<std::string> seen;
        for (uint64_t address : transfers) {
            const WalkBranch *b = p.walker.FindBranch(Address(address));
            const WalkLabel *l = p.walker.FindLabel(Address(address));
            char text[96];
            snprintf(text, sizeof text, "%llx: %x %llx %x", static_cast<unsigned long long>(address),
                     b ? b->flags : 0u, b ? static_cast<unsigned long long>(b->target.Value()) : 0ull,
                     l ? l->flags : 0u);
            seen.push_back(text);
        }
        return seen;
    };
    EXPECT_TRUE(p.walker.Walk(Address(kBase)));
    const std::vector<std::string> first = record();
    EXPECT_NE(p.walker.FindBranch(Address(loop)), nullptr);
    for (int again = 0; again < 2; ++again) {
        p.walker.Reset();
        EXPECT_TRUE(p.walker.Walk(Address(kBase)));
        EXPECT_EQ(record(), first) << again;
    }
}

// entry: a branch to a return, else a call of `wrapper`, which only calls
// `fatal`, an endless loop; a return follows each call.
TEST_P(WalkEveryIsa, CallOfAProcedureThatNeverReturnsEndsThePath)
{
    Program p(GetParam());
    const uint64_t taken = kBase + 0x40, wrapper = kBase + 0x60, fatal = kBase + 0x80;
    const uint64_t fall = p.Put(kBase, p.isa.branchIfEqual(kBase, taken));
    const uint64_t afterCall = p.Put(fall, p.isa.call(fall, wrapper));
    p.Put(kBase + 0x30, p.isa.ret);
    p.Put(taken, p.isa.ret);
    p.Put(wrapper, p.isa.call(wrapper, fatal));
    p.Put(wrapper + 0x10, p.isa.ret);
    p.Put(fatal, p.isa.jump(fatal, fatal));
    BinaryFile &file = p.Open();
    file.symbols.AddLabel(Address(kBase), "entry")->flags |= Label::kEntry;

    p.walker.Walk(Address(kBase));
    p.walker.CreateProcs();
    p.walker.BuildProcBlocks();
    ASSERT_NE(p.walker.FindBranch(Address(wrapper)), nullptr);
    EXPECT_TRUE(p.walker.FindBranch(Address(wrapper))->flags & kWalkNoReturn) << "fatal loops for ever";
    const WalkBranch *call = p.walker.FindBranch(Address(fall));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->flags, uint32_t(kWalkCall | kWalkTargetKnown | kWalkNoReturn)) << "wrapper only calls fatal";

    const WalkBlock *block = p.walker.FindBlock(Address(fall));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->end, call);
    // (A MIPS call's delay slot is translated with the call.)
    EXPECT_EQ(block->size, static_cast<int32_t>(call->next.Value() - fall));
    EXPECT_LE(call->next.Value(), afterCall);
    EXPECT_TRUE(block->successors.IsEmpty());
    Proc *proc = file.symbols.Procs()->FindByAddress(Address(kBase));
    ASSERT_NE(proc, nullptr);
    proc->BuildBlocks();
    EXPECT_TRUE(proc->HoldsAddress(Address(fall)));
    EXPECT_FALSE(proc->HoldsAddress(Address(kBase + 0x30))) << "the code after the call is not the caller's";
}

INSTANTIATE_TEST_SUITE_P(Processors, WalkEveryIsa, ::testing::ValuesIn(Isas()),
                         [](const ::testing::TestParamInfo<Isa> &info) { return std::string(info.param.name); });

// --- x86: imports and jump tables ----------------------------------------

TEST(CodeWalkerImports, JumpThroughAnUnnamedImportSlotNamesTheThunk)
{
    CodeDataProgram p;
    p.Code(kBase, Join({0xFF, 0x25}, Le32(kData + 0x10))); // jmp dword [slot]
    BinaryFile &file = p.Open();
    p.ImportSlot(kData + 0x10, "puts");

    EXPECT_TRUE(p.walker.Walk(Address(kBase)));
    GrowableArray<Symbol *> found;
    ASSERT_TRUE(file.symbols.FindSymbols("puts", found));
    EXPECT_EQ(found[0]->GetAddress(), Address(kBase));
    EXPECT_EQ(p.walker.FindBranch(Address(kBase))->flags, uint32_t(kWalkJump | kWalkIndirect));
    EXPECT_EQ(p.code()->CodeMapByteAt(Address(kBase)), 6 | kCodeMapMark | kCodeMapIndirect);
    EXPECT_TRUE(p.walker.IsPendingLabel(Address(kBase + 6)));
    EXPECT_FALSE(p.walker.Walk(Address(kBase))) << "the named thunk is not named again";
    found.RemoveAll();
    file.symbols.FindSymbols("puts", found);
    EXPECT_EQ(found.Count(), 1);
}

TEST(CodeWalkerImports, CallThroughASlotGivesTheImportedFunctionTheSlot)
{
    CodeDataProgram p;
    p.Code(kBase, Join({0xFF, 0x15}, Le32(kData + 0x10))); // call dword [slot]
    p.Code(kBase + 6, {0xC3});
    BinaryFile &file = p.Open();
    p.ImportSlot(kData + 0x10, "GetTickCount");
    Function *declared = new Function;
    declared->name = file.symbols.AddName("GetTickCount", declared);
    file.symbols.AddProc(declared);

    p.walker.Walk(Address(kBase));
    EXPECT_EQ(declared->location.kind, uint32_t(kLocAbsolute));
    EXPECT_EQ(declared->GetAddress(), Address(kData + 0x10));
    EXPECT_EQ(p.walker.FindBranch(Address(kBase))->flags, uint32_t(kWalkCall | kWalkIndirect));
    EXPECT_NE(p.walker.FindBranch(Address(kBase + 6)), nullptr) << "the walk goes on after the call";
}

TEST(CodeWalkerImports, CallOfAnImportThatNeverReturnsEndsThePath)
{
    for (const char *import : {"exit", "ExitProcess", "GetTickCount"}) {
        SCOPED_TRACE(import);
        CodeDataProgram p;
        p.Code(kBase, Join({0xFF, 0x15}, Le32(kData + 0x10))); // call dword [slot]
        p.Code(kBase + 6, {0xC3});
        p.Open();
        p.ImportSlot(kData + 0x10, import);

        p.walker.Walk(Address(kBase));
        const bool returns = std::string(import) == "GetTickCount";
        EXPECT_EQ(p.walker.FindBranch(Address(kBase))->flags,
                  uint32_t(kWalkCall | kWalkIndirect | (returns ? 0 : kWalkNoReturn)));
        EXPECT_EQ(p.walker.FindBranch(Address(kBase + 6)) != nullptr, returns);
        EXPECT_EQ(p.walker.IsPendingLabel(Address(kBase + 6)), !returns);
    }
}

// A direct call of a procedure named as a library function that never
// returns ends the path whatever its code does.
TEST(CodeWalkerImports, CallOfAProcedureNamedExitEndsThePath)
{
    CodeDataProgram p;
    p.Code(kBase, {0xE8, 0x0B, 0x00, 0x00, 0x00}); // call kBase + 0x10
    p.Code(kBase + 5, {0xC3});
    p.Code(kBase + 0x10, {0xC3});
    BinaryFile &file = p.Open();
    file.symbols.AddLabel(Address(kBase), "entry")->flags |= Label::kEntry;
    file.symbols.AddLabel(Address(kBase + 0x10), "exit@plt")->flags |= Label::kEntry;

    p.walker.Walk(Address(kBase));
    p.walker.CreateProcs();
    p.walker.BuildProcBlocks();
    EXPECT_TRUE(p.walker.FindBranch(Address(kBase))->flags & kWalkNoReturn);
    EXPECT_TRUE(p.walker.FindBlock(Address(kBase))->successors.IsEmpty());
}

// An import stub whose first transfer is a call (MIPS's lazy-binding
// stubs call the resolver, which goes on to the import): its path ends at
// that call instead of running on into the next stub, and its callers'
// calls of it still return.
TEST(CodeWalkerImports, StubThatCallsTheResolverEndsAtTheCall)
{
    CodeDataProgram p;
    p.Code(kBase, {0xE8, 0x0B, 0x00, 0x00, 0x00}); // call kBase + 0x10
    p.Code(kBase + 5, {0xC3});
    p.Code(kBase + 0x10, Join({0xFF, 0x15}, Le32(kData + 0x10))); // call dword [resolver]
    p.Code(kBase + 0x16, {0x90, 0xC3});                         // the next stub's code
    BinaryFile &file = p.Open();
    file.symbols.AddLabel(Address(kBase), "entry")->flags |= Label::kEntry;
    Label *stub = file.symbols.AddLabel(Address(kBase + 0x10), "puts");
    stub->flags |= Label::kEntry;
    file.symbols.MarkImportStub(stub);

    p.walker.Walk(Address(kBase));
    p.walker.CreateProcs();
    p.walker.BuildProcBlocks();
    EXPECT_TRUE(p.walker.FindBranch(Address(kBase + 0x10))->flags & kWalkNoReturn);
    EXPECT_TRUE(p.walker.FindBlock(Address(kBase + 0x10))->successors.IsEmpty());
    EXPECT_FALSE(p.walker.FindBranch(Address(kBase))->flags & kWalkNoReturn);
}

TEST(NoReturnNames, LibraryFunctionsThatNeverReturn)
{
    const struct {
        const char *name;
        bool noReturn;
    } cases[] = {
        {"exit", true},           {"_exit", true},          {"abort", true},
        {"__assert_fail", true},  {"__stack_chk_fail", true}, {"longjmp", true},
        {"exit@plt", true},       {"exit@GLIBC_2.0", true},  {"_abort", true},
        {"_ExitProcess@4", true}, {"__cxa_throw", true},     {"exited", false},
        {"atexit", false},        {"printf", false},         {"_", false},
        {"", false},              {"@plt", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NoReturnCalls::IsNoReturnName(c.name), c.noReturn) << c.name;
    EXPECT_FALSE(NoReturnCalls::IsNoReturnName(nullptr));
}

// jmp dword [eax*4 + table] at kBase + 0x10, reached from kBase.
void PutTableJump(CodeDataProgram &p, uint64_t jump, uint64_t table)
{
    p.Code(jump, Join({0xFF, 0x24, 0x85}, Le32(table)));
}

TEST(CodeWalkerJumpTables, IndirectJumpThroughATableRecordsItWithADataLabel)
{
    CodeDataProgram p;
    const uint64_t jump = kBase + 0x10, table = kData + 0x20;
    PutTableJump(p, jump, table);
    for (int i = 0; i < 3; ++i) {
        p.Code(kBase + 0x40 + 0x10 * i, {0xC3});
        p.DataWord(table + 4 * i, kBase + 0x40 + 0x10 * i);
    }
    p.DataWord(table + 12, kData); // data, not code: ends the table
    BinaryFile &file = p.Open();
    walktest::ScopedMainFile project(&file);
    FileAnalyzer analyzer;
    analyzer.walker.SetFile(&file);

    EXPECT_TRUE(analyzer.walker.Walk(Address(kBase)));
    IndirectJump *record = file.symbols.indirectJumps.FindJump(Address(jump));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->table, Address(table));
    PickedSymbol picked;
    PickSymbolByKind(file.symbols.FindSymbolAt(Address(table)), &picked);
    ASSERT_NE(picked.label, nullptr);
    EXPECT_EQ(picked.label->flags, uint32_t(Label::kData));
    ASSERT_EQ(picked.label->addresses.Count(), 1);
    EXPECT_EQ(picked.label->addresses[0], Address(jump));

    EXPECT_TRUE(analyzer.ResolveIndirectJumps());
    ASSERT_EQ(record->targets.Count(), 3);
    EXPECT_EQ(record->targets[2], Address(kBase + 0x60));
    // The analysis walks again with the targets known; then nothing is new.
    analyzer.walker.Reset();
    EXPECT_TRUE(analyzer.walker.Walk(Address(kBase)));
    const WalkBranch *branch = analyzer.walker.FindBranch(Address(jump));
    EXPECT_EQ(branch->flags, uint32_t(kWalkJump | kWalkIndirect | kWalkTargetKnown));
    EXPECT_EQ(branch->targets.Count(), 3);
    EXPECT_NE(analyzer.walker.FindBranch(Address(kBase + 0x60)), nullptr) << "targets are walked";
    EXPECT_FALSE(analyzer.ResolveIndirectJumps());

    analyzer.walker.ComputeXRefs();
    const GrowableArray<Address> *refs = analyzer.walker.FindXRefs(Address(kBase + 0x50));
    ASSERT_NE(refs, nullptr);
    ASSERT_EQ(refs->Count(), 1);
    EXPECT_EQ(refs->At(0), Address(jump));

    // The references are those of the branches when they were asked for,
    // read first after the branches are gone.
    analyzer.walker.ComputeXRefs();
    analyzer.walker.Reset();
    refs = analyzer.walker.FindXRefs(Address(kBase + 0x50));
    ASSERT_NE(refs, nullptr);
    ASSERT_EQ(refs->Count(), 1);
    EXPECT_EQ(refs->At(0), Address(jump));
}

TEST(CodeWalkerJumpTables, BlocksOfATableJumpFollowItsTargets)
{
    CodeDataProgram p;
    const uint64_t jump = kBase, table = kData;
    PutTableJump(p, jump, table);
    // Two entries name the same target: one successor.
    const uint64_t targets[] = {kBase + 0x40, kBase + 0x50, kBase + 0x40};
    for (int i = 0; i < 3; ++i) {
        p.Code(targets[i], {0xC3});
        p.DataWord(table + 4 * i, targets[i]);
    }
    BinaryFile &file = p.Open();
    file.symbols.AddLabel(Address(kBase), "f")->flags |= Label::kEntry;
    walktest::ScopedMainFile project(&file);
    FileAnalyzer analyzer;
    analyzer.walker.SetFile(&file);
    analyzer.walker.Walk(Address(kBase));
    analyzer.ResolveIndirectJumps();
    analyzer.walker.Reset();
    analyzer.walker.Walk(Address(kBase));
    analyzer.walker.CreateProcs();
    analyzer.walker.BuildProcBlocks();

    const WalkBlock *block = analyzer.walker.FindBlock(Address(kBase));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->successors.Count(), 2);
    EXPECT_EQ(block->successors[0]->start, Address(kBase + 0x40));
    EXPECT_EQ(block->successors[1]->start, Address(kBase + 0x50));
    Proc *proc = file.symbols.Procs()->FindByAddress(Address(kBase));
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->FindWalkerBlock(Address(kBase + 0x50)), block->successors[1]);
    EXPECT_EQ(proc->FindWalkerBlock(Address(kBase + 0x30)), nullptr);
}

// The shapes of indirect jump the table recognition tells apart: a table
// needs an entry loaded at a scaled index; the range check before the jump
// bounds the entries read, whatever lies after them.
TEST(CodeWalkerJumpTables, OnlyAnEntryAtAScaledIndexMakesATable)
{
    const uint64_t table = kData + 0x20;
    const Bytes cmpEax2 = {0x83, 0xF8, 0x02};          // cmp eax, 2
    const Bytes ja = {0x77, 0x30};                      // ja kBase + 0x35 (the default)
    const Bytes loadEntry = Join({0x8B, 0x04, 0x85}, Le32(table)); // mov eax, [eax*4 + table]
    const Bytes jmpEax = {0xFF, 0xE0};                  // jmp eax
    struct Case {
        const char *what;
        Bytes code; // at kBase
        int targets; // -1: no table
    } cases[] = {
        {"an entry loaded into a register, bounded by its range check", Join(Join(cmpEax2, ja), Join(loadEntry, jmpEax)), 3},
        {"the jump through the table, bounded", Join(Join(cmpEax2, ja), Join({0xFF, 0x24, 0x85}, Le32(table))), 3},
        {"without a range check the table runs on", Join(loadEntry, jmpEax), 5},
        // mov ecx, eax; test eax, eax; sub eax, 2; ja; mov eax, [ecx*4 + table]:
        // the subtraction's flags, not the older test's, are the range check.
        {"a subtraction after a test bounds the table",
         Join(Join({0x89, 0xC1, 0x85, 0xC0, 0x83, 0xE8, 0x02, 0x77, 0x2F}, Join({0x8B, 0x04, 0x8D}, Le32(table))),
              jmpEax),
         3},
        // sub eax, 0x41; cmp al, 2; ja; movzx eax, al; mov eax, [eax*4 + table]:
        // the zero extension of the compared byte keeps the bound.
        {"a byte compare and its zero extension bound the table",
         Join(Join({0x83, 0xE8, 0x41, 0x3C, 0x02, 0x77, 0x2E, 0x0F, 0xB6, 0xC0}, loadEntry), jmpEax), 3},
        {"a virtual tail call: jmp [eax + 0xd8]", {0xFF, 0xA0, 0xD8, 0x00, 0x00, 0x00}, -1},
        {"a register plus a constant, no index", Join({0x05}, Join(Le32(table), jmpEax)), -1},
        {"an index not scaled by the entry size", Join({0x8B, 0x04, 0x05}, Join(Le32(table), jmpEax)), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CodeDataProgram p;
        p.Code(kBase, c.code);
        for (int i = 0; i < 5; ++i) {
            p.Code(kBase + 0x40 + 0x10 * i, {0xC3});
            p.DataWord(table + 4 * i, kBase + 0x40 + 0x10 * i);
        }
        // The vtable-like words at the register's displacement hold code
        // addresses too.
        p.DataWord(kData + 0xD8, kBase + 0x40);
        BinaryFile &file = p.Open();
        walktest::ScopedMainFile project(&file);
        FileAnalyzer analyzer;
        analyzer.walker.SetFile(&file);
        analyzer.walker.Walk(Address(kBase));
        analyzer.ResolveIndirectJumps();
        const IndirectJump *record = nullptr;
        for (AddrLocation *at = file.symbols.indirectJumps.First(); at; at = file.symbols.indirectJumps.Next(at))
            record = static_cast<const IndirectJump *>(at->data);
        if (c.targets < 0) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->table, Address(table));
        EXPECT_EQ(record->targets.Count(), c.targets);
    }
}

// ARM's "addls pc, pc, r3, lsl #2" jumps into the branch instructions that
// follow it; the range check before it tells how many there are, and
// without one nothing tells where they end.
TEST(CodeWalkerJumpTables, ArmBranchTableIsBoundedByItsRangeCheck)
{
    const Bytes cmp = Word32(0xE3530002, false);     // cmp r3, #2
    const Bytes addPc = Word32(0x908FF103, false);   // addls pc, pc, r3, lsl #2
    const Bytes branch = Word32(0xEA00000A, false);  // b .+0x30
    for (bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "range check" : "no range check");
        Image image(0x100);
        // Past the bytes a header might take: tables are not read there.
        const uint64_t start = kBase + 0x40;
        Bytes code = checked ? cmp : Word32(0xE1A00000, false);
        code = Join(code, addPc);
        for (int i = 0; i < 4; ++i) // the default, then three entries
            code = Join(code, branch);
        image.Put(0x40, code);
        for (size_t at = 0x80; at < 0x100; at += 4)
            image.Put(at, Word32(0xE1A0F00E, false)); // mov pc, lr
        BinaryFile &file = image.Open(GetARMProcessor());
        image.AddSection(0, 0x100, kBase, kCode);
        walktest::ScopedMainFile project(&file);
        FileAnalyzer analyzer;
        analyzer.walker.SetFile(&file);
        analyzer.walker.Walk(Address(start));
        analyzer.ResolveIndirectJumps();
        const IndirectJump *record = file.symbols.indirectJumps.FindJump(Address(start + 4));
        if (!checked) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->table, Address(start + 12));
        EXPECT_STREQ(JumpTableFormatName(record), "c4");
        std::vector<uint64_t> targets;
        for (Address a : record->targets)
            targets.push_back(a.Value());
        EXPECT_EQ(targets, (std::vector<uint64_t>{start + 12, start + 16, start + 20}));
    }
}

// --- ARM: Thumb code is not decoded ----------------------------------------

// BLX calls Thumb code, whose address has bit 0 set: the call makes a
// procedure there, but its bytes (which read as ARM branches here) are not
// walked, neither from the call nor from a walk that starts in them, and
// get no block.
TEST(CodeWalkerThumb, ThumbCodeMakesAProcedureButIsNotWalked)
{
    Image image(0x100);
    image.Put(0, Join(Word32(0xFA00000E, false), Word32(0xE12FFF1E, false))); // blx kBase+0x40; bx lr
    for (size_t at = 0x40; at < 0x100; at += 4)
        image.Put(at, Word32(0xEAFFFFFE, false)); // b . (as ARM words)
    BinaryFile &file = image.Open(GetARMProcessor());
    Section *code = image.AddSection(0, 0x100, kBase, kCode);
    walktest::ScopedMainFile project(&file);
    CodeWalker walker; // destroyed before the file
    walker.SetFile(&file);
    const Address thumb(kBase + 0x41);

    walker.Walk(Address(kBase));
    walker.Walk(Address(kBase + 0x81)); // as a Thumb symbol starts a walk
    ASSERT_NE(walker.FindBranch(Address(kBase)), nullptr);
    EXPECT_EQ(walker.FindBranch(Address(kBase))->target, thumb);
    ASSERT_NE(walker.FindLabel(thumb), nullptr);
    EXPECT_TRUE(walker.FindLabel(thumb)->flags & kWalkLabelEntry);
    for (uint64_t at = kBase + 0x40; at < kBase + 0x100; at += 4) {
        EXPECT_EQ(walker.FindBranch(Address(at)), nullptr) << std::hex << at;
        EXPECT_EQ(code->CodeMapByteAt(Address(at)), 0) << std::hex << at;
    }

    walker.CreateProcs();
    walker.BuildProcBlocks();
    Proc *proc = ProcList::ForFile(file.symbols)->FindByAddress(thumb);
    ASSERT_NE(proc, nullptr) << "the Thumb procedure is listed";
    EXPECT_EQ(proc->entryWalkerBlock, nullptr);
    EXPECT_EQ(walker.FindBlock(thumb), nullptr);
}

// --- MIPS: calls through the global offset table --------------------------

TEST(CodeWalkerGot, CallThroughTheGotFollowsTheSlotOnlyWithDynamic)
{
    // lw t9,-0x7ff0(gp); jalr t9; nop; jr ra; nop
    for (bool dynamic : {true, false}) {
        SCOPED_TRACE(dynamic ? "_DYNAMIC named" : "no _DYNAMIC");
        Processor *cpu = CreateMIPSProcessor();
        Image image(0x200);
        const uint64_t callee = kBase + 0x40;
        const uint64_t got = kData + 0x10;
        image.Put(0, Join(Join(Word32(0x8F998010, true), Word32(0x0320F809, true)), Word32(0, true)));
        image.Put(12, Join(Word32(0x03E00008, true), Word32(0, true)));
        image.Put(0x40, Join(Word32(0x03E00008, true), Word32(0, true)));
        image.PutWord(0x100 + 0x10, callee, 4, true);
        BinaryFile &file = image.Open(cpu, true);
        image.AddSection(0, 0x100, kBase, kCode);
        image.AddSection(0x100, 0x100, kData, kSectRead | kSectWrite);
        file.gotFlag = 1;
        file.gpValue = Address(got + 0x7FF0); // slot offset -0x7ff0 is the first GOT word
        cpu->pic = dynamic ? 1 : 0;
        CodeWalker walker;
        walker.SetFile(&file);
        walker.Walk(Address(kBase));
        cpu->pic = 0;

        const WalkBranch *call = walker.FindBranch(Address(kBase));
        ASSERT_NE(call, nullptr);
        if (dynamic) {
            EXPECT_EQ(call->flags, uint32_t(kWalkCall | kWalkTargetKnown));
            EXPECT_EQ(call->target, Address(callee));
            ASSERT_NE(walker.FindLabel(Address(callee)), nullptr);
            EXPECT_EQ(walker.FindLabel(Address(callee))->flags, uint32_t(kWalkLabelEntry));
            EXPECT_NE(walker.FindBranch(Address(callee)), nullptr);
        } else {
            EXPECT_EQ(call->flags, uint32_t(kWalkCall | kWalkIndirect));
            EXPECT_EQ(walker.FindLabel(Address(callee)), nullptr);
        }
        EXPECT_NE(walker.FindBranch(Address(kBase + 12)), nullptr) << "the walk goes on after the call";
    }
}

// --- Files that claim more than they hold ---------------------------------

TEST(CodeWalkerHostile, ExecutableZeroFillIsNotDecoded)
{
    // A segment claiming nearly 4 GB of executable zero fill.
    Image image(0x10, 0x90);
    BinaryFile &file = image.Open(GetX86Processor());
    Section *zero = image.AddSection(0x10, 0xFFFFFFF0u, kBase, kCode | kSectZeroFill);
    CodeWalker walker;
    walker.SetFile(&file);
    EXPECT_TRUE(walker.Walk(Address(kBase))) << "the walk start is recorded";
    EXPECT_FALSE(zero->HasCodeMap());
    EXPECT_EQ(walker.BranchCount(), 0);
}

TEST(CodeWalkerHostile, SectionLongerThanTheFileEndsWithTheFile)
{
    Image image(0x10, 0x90); // sixteen no-ops, then the file ends
    BinaryFile &file = image.Open(GetX86Processor());
    Section *code = image.AddSection(0, 0x40000000u, kBase, kCode);
    CodeWalker walker;
    walker.SetFile(&file);
    walker.Walk(Address(kBase));
    EXPECT_EQ(code->CoveredBytes(), 0x10u);
    EXPECT_EQ(code->CodeMapByteAt(Address(kBase + 0x10)), 0);
}

// A processor whose decoder answers length 0 for every byte (at any
// address: its instructions are byte-aligned).
class ZeroLengthProcessor : public TestProcessor {
public:
    int GetInsnAlignment() override { return 1; }
    bool DecodeInsn(Instruction &insn) override
    {
        insn.length = 0;
        insn.flags = 0;
        return false;
    }
};

TEST(CodeWalkerHostile, LengthZeroMovesOnByOneByte)
{
    ZeroLengthProcessor cpu;
    Image image(0x10, 0);
    BinaryFile &file = image.Open(&cpu);
    Section *code = image.AddSection(0, 0x10, kBase, kCode);
    CodeWalker walker;
    walker.SetFile(&file);
    walker.Walk(Address(kBase));
    EXPECT_EQ(code->CoveredBytes(), 0x10u);
    for (uint64_t a = kBase; a < kBase + 0x10; ++a)
        EXPECT_EQ(code->CodeMapByteAt(Address(a)), 1);
}

// A byte-aligned processor: 0xFF is no instruction, 0xC3 a return, any
// other byte a one-byte instruction.
class InvalidByteProcessor : public TestProcessor {
public:
    int GetInsnAlignment() override { return 1; }
    bool DecodeInsn(Instruction &insn) override
    {
        insn.length = 1;
        insn.flags = insn.bytes[0] == 0xC3 ? uint32_t(kInsnReturn) : 0u;
        insn.invalid = insn.bytes[0] == 0xFF;
        return insn.flags != 0;
    }
};

TEST(CodeWalkerHostile, RunOfInvalidInstructionsEndsThePath)
{
    InvalidByteProcessor cpu;
    Image image(0x40, 0x90);
    // At 0: three invalid bytes inside code, then a return: walked over.
    image.Put(0x02, {0xFF, 0xFF, 0xFF});
    image.Put(0x06, {0xC3});
    // At 0x10: four invalid bytes (data read as code): the path ends before
    // them, and the return after them is never reached.
    image.Put(0x12, {0xFF, 0xFF, 0xFF, 0xFF});
    image.Put(0x16, {0xC3});
    // At 0x20: a run that the section's end cuts short is no run.
    image.Put(0x3E, {0xFF, 0xFF});
    BinaryFile &file = image.Open(&cpu);
    Section *code = image.AddSection(0, 0x40, kBase, kCode);
    CodeWalker walker;
    walker.SetFile(&file);

    walker.Walk(Address(kBase));
    EXPECT_EQ(code->CodeMapByteAt(Address(kBase + 0x02)) & kCodeMapLengthMask, 1);
    EXPECT_NE(walker.FindBranch(Address(kBase + 0x06)), nullptr) << "the return after three invalid bytes";

    walker.Walk(Address(kBase + 0x10));
    EXPECT_NE(code->CodeMapByteAt(Address(kBase + 0x11)), 0);
    for (uint64_t a = kBase + 0x12; a <= kBase + 0x16; ++a)
        EXPECT_EQ(code->CodeMapByteAt(Address(a)), 0) << std::hex << a;
    EXPECT_EQ(walker.FindBranch(Address(kBase + 0x16)), nullptr);

    walker.Walk(Address(kBase + 0x20));
    EXPECT_NE(code->CodeMapByteAt(Address(kBase + 0x3F)), 0) << "two invalid bytes before the end";
}

TEST(CodeWalkerHostile, JumpOutsideEverySectionLeavesABranchLabelAndGoesOn)
{
    CodeDataProgram p;
    p.Code(kBase, Join({0xE9}, Le32(0x00900000 - kBase - 5))); // jmp 0x900000
    p.Code(kBase + 5, {0xC3});
    BinaryFile &file = p.Open();
    EXPECT_TRUE(p.walker.Walk(Address(kBase)));
    EXPECT_NE(file.symbols.branchLabels.Find(Address(kBase)), nullptr);
    EXPECT_EQ(p.walker.FindBranch(Address(kBase)), nullptr);
    EXPECT_EQ(p.code()->CodeMapByteAt(Address(kBase)), 0);
    EXPECT_NE(p.walker.FindBranch(Address(kBase + 5)), nullptr) << "decoding goes on after the jump";
    EXPECT_FALSE(p.walker.Walk(Address(kBase)));
}

} // namespace
