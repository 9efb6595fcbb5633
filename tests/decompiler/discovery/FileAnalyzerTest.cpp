// The whole-file analysis on small programs: the order of its steps and
// replays, entry names, procedures from the procedure-start scan, strings
// named by instructions and packed behind them, the call tree with its
// depth-first ids, the bottom-up calling-convention pass with recursion,
// symbols inside instructions, tail jumps to other procedures, and the
// position-independent-code flag.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "binfile/Function.h"
#include "binfile/SymbolTable.h"
#include "decompiler/BasicBlock.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "ir/ExprNode.h"
#include "ir/ExprTree.h"
#include "ir/Statement.h"
#include "ircore/ExprNodeKind.h"
#include "tests/decompiler/WalkTestSupport.h"
#include "tests/processors/TestProcessor.h"

namespace {

using namespace walktest;

// Project services that record what the analysis asks of the project.
class RecordingServices : public ProjectServices {
public:
    explicit RecordingServices(BinaryFile *file) : file_(file), old_(SetProjectServices(this)) {}
    ~RecordingServices() override
    {
        SetProjectServices(old_);
        for (Function *f : otherProcs_)
            delete f;
    }

    BinaryFile *MainFile() const override { return file_; }
    Function *FindProcInOtherFiles(const char *name) const override
    {
        for (Function *f : otherProcs_)
            if (std::string(f->NameText()) == name)
                return f;
        return nullptr;
    }
    void RunSection(const char *name) override { log.push_back(std::string("run ") + name); }
    void ShowAnalysisStatus(const char *message) override { log.push_back(message ? message : "-"); }
    void ShowElapsed(const char *message) override { elapsed.push_back(message); }

    // A function of that name in another file of the project.
    void AddOtherProc(const char *name)
    {
        Function *f = new Function;
        otherNames_.AddName(name, f);
        f->name = otherNames_.AddName(name, f);
        otherProcs_.push_back(f);
    }

    std::vector<std::string> log;     // status texts ("-" for none) and replays
    std::vector<std::string> elapsed; // ShowElapsed texts

private:
    BinaryFile *file_;
    ProjectServices *old_;
    std::vector<Function *> otherProcs_;
    SymbolTable otherNames_;
};

// The analysis of a program on the x86 processor, with the analyzer bound
// to no file before the program goes.
struct Analysis {
    ~Analysis() { analyzer.walker.SetFile(nullptr); }

    BinaryFile &Open()
    {
        BinaryFile &file = program.image.Open(program.cpu);
        program.codeSection = program.image.AddSection(0, 0x100, kBase, kCode);
        program.dataSection = program.image.AddSection(0x100, 0x100, kData, kSectRead | kSectWrite);
        services.reset(new RecordingServices(&file));
        return file;
    }
    void Run() { analyzer.Analyze(services.get()); }
    Proc *ProcAt(uint64_t address)
    {
        ProcList *procs = program.image.File().symbols.Procs();
        return procs ? procs->FindByAddress(Address(address)) : nullptr;
    }

    CodeDataProgram program;
    std::unique_ptr<RecordingServices> services;
    FileAnalyzer analyzer;
};

Bytes Call(uint64_t from, uint64_t to)
{
    return Join({0xE8}, Le32(to - (from + 5)));
}

TEST(FileAnalyzer, FileWithoutSymbolsRunsEveryStepAndMakesNoProcedure)
{
    Analysis a;
    a.Open();
    a.Run();
    EXPECT_EQ(a.services->log,
              (std::vector<std::string>{"Matching signatures...", "run CodeLabels", "-", "run TypeFiles",
                                        "run CallDest", "Separating code and data...", "-", "run ConstRanges",
                                        "Resolving indirect jumps...", "-", "Resolving constants and strings...",
                                        "Discovering unreached functions...", "run ProcInfo", "Computing call tree...",
                                        "Computing calling conventions...", "Computing label cross-references...",
                                        "File analysis complete."}));
    EXPECT_EQ(a.ProcAt(kBase), nullptr);
    EXPECT_EQ(a.analyzer.walker.LabelCount(), 0);
}

// main calls g, then f; f calls itself; g returns at once.
TEST(FileAnalyzer, CallTreeDfoIdsAndBottomUpConventionsWithRecursion)
{
    Analysis a;
    a.program.Code(kBase, Join(Join(Call(kBase, kBase + 0x20), Call(kBase + 5, kBase + 0x10)), {0xC3}));
    a.program.Code(kBase + 0x10, Join(Call(kBase + 0x10, kBase + 0x10), {0xC3}));
    a.program.Code(kBase + 0x20, {0xC3});
    BinaryFile &file = a.Open();
    Label *main = file.symbols.AddLabel(Address(kBase), "main");
    a.Run();

    EXPECT_TRUE(main->flags & Label::kEntry) << "a label named main is a procedure entry";
    Proc *pMain = a.ProcAt(kBase), *f = a.ProcAt(kBase + 0x10), *g = a.ProcAt(kBase + 0x20);
    ASSERT_TRUE(pMain && f && g);
    EXPECT_EQ(file.symbols.Procs()->Count(), 3);
    ASSERT_EQ(pMain->callees.Count(), 2);
    EXPECT_EQ(pMain->callees.At(0), g);
    EXPECT_EQ(pMain->callees.At(1), f);
    EXPECT_EQ(f->callees.Count(), 1);
    EXPECT_EQ(f->callers.Count(), 2) << "main and itself";
    EXPECT_EQ(f->callerSites.Count(), 2);
    // Callees are numbered first, from the number of procedures down.
    EXPECT_EQ(g->dfoId, 3);
    EXPECT_EQ(f->dfoId, 2);
    EXPECT_EQ(pMain->dfoId, 1);
    // g is ready at once; main waits for f and f for itself: the first of
    // the rest goes ahead, shown as "xx" with the remaining count.
    EXPECT_EQ(a.services->elapsed, (std::vector<std::string>{"Computing Calling Convention: 3/3  0x00010020",
                                                             "Computing Calling Convention: xx/2  0x00010000",
                                                             "Computing Calling Convention: xx/1  0x00010010"}));
    for (Proc *p : {pMain, f, g}) {
        EXPECT_EQ(p->done, 0);
        EXPECT_EQ(p->file, &file);
    }
    // The blocks of the call tree are dropped after each inference; what
    // they covered is still known.
    EXPECT_TRUE(g->Analysis().blocks.IsEmpty());
    EXPECT_EQ(g->Analysis().entryBlock, nullptr);
    EXPECT_EQ(g->blockCount, 2) << "its block and the exit block";
    EXPECT_EQ(file.symbols.Procs()->FindByName(Address(kBase + 5)), pMain);
}

// main calls f from 40 places: f lists main once and every call site
// once, in address order, and so does main for f; working the call tree
// out again adds nothing.
TEST(FileAnalyzer, ProcedureCalledFromManyPlacesListsEachCallerAndSiteOnce)
{
    Analysis a;
    constexpr int kCalls = 40;
    const uint64_t f = kBase + 0xE0;
    Bytes code;
    for (int i = 0; i < kCalls; ++i)
        code = Join(code, Call(kBase + 5 * static_cast<uint64_t>(i), f));
    a.program.Code(kBase, Join(code, {0xC3}));
    a.program.Code(f, {0xC3});
    BinaryFile &file = a.Open();
    file.symbols.AddLabel(Address(kBase), "main");
    a.Run();
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            a.analyzer.Reanalyze();
        Proc *pMain = a.ProcAt(kBase), *pf = a.ProcAt(f);
        ASSERT_TRUE(pMain && pf);
        ASSERT_EQ(pf->callers.Count(), 1) << pass;
        EXPECT_EQ(pf->callers.At(0), pMain);
        ASSERT_EQ(pMain->callees.Count(), 1) << pass;
        EXPECT_EQ(pMain->callees.At(0), pf);
        ASSERT_EQ(pf->callerSites.Count(), kCalls) << pass;
        ASSERT_EQ(pMain->calleeSites.Count(), kCalls) << pass;
        for (int i = 0; i < kCalls; ++i) {
            EXPECT_EQ(pf->callerSites.At(i), Address(kBase + 5 * static_cast<uint64_t>(i))) << i;
            EXPECT_EQ(pMain->calleeSites.At(i), Address(kBase + 5 * static_cast<uint64_t>(i))) << i;
        }
    }
}

TEST(FileAnalyzer, LabelsNamedAsProceduresOfOtherFilesAreEntries)
{
    Analysis a;
    a.program.Code(kBase + 0x40, {0xC3});
    BinaryFile &file = a.Open();
    Label *shared = file.symbols.AddLabel(Address(kBase + 0x40), "shared_helper");
    Label *plain = file.symbols.AddLabel(Address(kBase + 0x50), "plain");
    a.services->AddOtherProc("shared_helper");
    a.Run();
    EXPECT_TRUE(shared->flags & Label::kEntry);
    EXPECT_FALSE(plain->flags & Label::kEntry);
    EXPECT_NE(a.ProcAt(kBase + 0x40), nullptr);
    EXPECT_EQ(a.ProcAt(kBase + 0x50), nullptr);
}

// main: call f; call k; jmp g. f stores an argument and calls h; a plain
// symbol names the call's displacement (MinGW's pseudo-relocation
// symbols do). k calls into its own call instruction (an object file's
// call before relocation). g and h return.
TEST(FileAnalyzer, SymbolsInsideInstructionsAndTailJumps)
{
    Analysis a;
    const uint64_t f = kBase + 0x20, g = kBase + 0x30, h = kBase + 0x40, k = kBase + 0x50;
    a.program.Code(kBase, Join(Join(Call(kBase, f), Call(kBase + 5, k)), Join({0xE9}, Le32(g - (kBase + 15)))));
    a.program.Code(f, Join(Join({0xC7, 0x04, 0x24}, Le32(kData)), Join(Call(f + 7, h), {0xC3})));
    a.program.Code(g, {0xC3});
    a.program.Code(h, {0xC3});
    a.program.Code(k, Join({0xE8}, Join(Le32(0xFFFFFFFC), {0xC3})));
    BinaryFile &file = a.Open();
    file.symbols.AddLabel(Address(kBase), "main");
    file.symbols.AddLabel(Address(g), "g")->flags |= Label::kEntry;
    file.symbols.AddLabel(Address(f + 8), "__fu0_h");
    a.Run();

    CodeWalker &walker = a.analyzer.walker;
    // The symbol inside the call is not walked: no label, no block cut,
    // no procedure there, and f is one block.
    EXPECT_EQ(walker.FindLabel(Address(f + 8)), nullptr);
    EXPECT_EQ(a.ProcAt(f + 8), nullptr);
    const WalkBlock *fBlock = walker.FindBlock(Address(f));
    ASSERT_NE(fBlock, nullptr);
    EXPECT_EQ(fBlock->size, 13);
    EXPECT_EQ(walker.FindBlock(Address(f + 8)), nullptr);
    // A call into its own instruction makes no procedure there.
    EXPECT_EQ(a.ProcAt(k + 1), nullptr);
    EXPECT_EQ(walker.FindLabel(Address(k + 1)), nullptr);

    // The jump to g's entry leaves main: g is a callee, and main's blocks
    // are its own block and the exit block, not g's.
    Proc *pMain = a.ProcAt(kBase), *pG = a.ProcAt(g);
    ASSERT_TRUE(pMain && pG);
    bool callsG = false;
    for (int i = 0; i < pMain->callees.Count(); ++i)
        callsG = callsG || pMain->callees.At(i) == pG;
    EXPECT_TRUE(callsG);
    EXPECT_EQ(pMain->blockCount, 2);
    pMain->BuildIR();
    ASSERT_EQ(pMain->Analysis().blocks.Count(), 2);
    BasicBlock *last = pMain->Analysis().blocks.At(0);
    ASSERT_GE(last->statements.Count(), 2);
    const Statement *call = last->statements.At(last->statements.Count() - 2);
    const Statement *ret = last->statements.At(last->statements.Count() - 1);
    ASSERT_TRUE(call->expr && call->expr->root && ret->expr && ret->expr->root);
    EXPECT_EQ(call->expr->root->kind, kExprCall);
    EXPECT_EQ(ret->expr->root->kind, kExprReturn);
    EXPECT_EQ(last->successors.Count(), 1);
    EXPECT_EQ(last->successors.At(0), pMain->Analysis().exitBlock);
    pMain->FreeAnalysis();
}

// main: test eax, eax; jne g; ret. The taken side calls g and returns:
// a block of its own, between the jump's block and the fall-through, with
// the call and the return; g's code stays out of main. A jump into a
// function's cold part ("main.cold") is no tail call: that code is main's.
TEST(FileAnalyzer, ConditionalJumpsToOtherProceduresAreTailCalls)
{
    for (const char *name : {"g", "main.cold"}) {
        SCOPED_TRACE(name);
        const bool cold = std::string(name) == "main.cold";
        Analysis a;
        const uint64_t g = kBase + 0x20;
        a.program.Code(kBase, Join(Join({0x85, 0xC0, 0x0F, 0x85}, Le32(g - (kBase + 8))), {0xC3}));
        a.program.Code(g, {0xC3});
        BinaryFile &file = a.Open();
        file.symbols.AddLabel(Address(kBase), "main");
        file.symbols.AddLabel(Address(g), name)->flags |= Label::kEntry;
        a.Run();

        Proc *pMain = a.ProcAt(kBase), *pG = a.ProcAt(g);
        ASSERT_TRUE(pMain && pG);
        bool callsG = false;
        for (int i = 0; i < pMain->callees.Count(); ++i)
            callsG = callsG || pMain->callees.At(i) == pG;
        EXPECT_EQ(callsG, !cold);
        pMain->BuildIR();
        // Entry, the taken side, the fall-through (the return), the exit;
        // a tail call's block stands at its jump, g's cold code at its
        // address.
        ASSERT_EQ(pMain->Analysis().blocks.Count(), 4);
        BasicBlock *entry = pMain->Analysis().blocks.At(0), *taken = pMain->Analysis().blocks.At(cold ? 2 : 1),
                   *next = pMain->Analysis().blocks.At(cold ? 1 : 2);
        ASSERT_EQ(entry->successors.Count(), 2);
        EXPECT_EQ(entry->successors.At(0), taken);
        EXPECT_EQ(entry->successors.At(1), next);
        ASSERT_EQ(taken->predecessors.Count(), 1);
        EXPECT_EQ(taken->predecessors.At(0), entry);
        ASSERT_EQ(taken->successors.Count(), 1);
        EXPECT_EQ(taken->successors.At(0), pMain->Analysis().exitBlock);
        // The jump names the taken side's label.
        const Statement *jump = entry->statements.At(entry->statements.Count() - 1);
        ASSERT_TRUE(jump->expr && jump->expr->root && jump->expr->root->kind == kExprCondGoto);
        const ExprNode *target = jump->expr->root->payload.target;
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->kind, kExprLabel);
        EXPECT_EQ(static_cast<int>(target->payload.label), taken->number);
        if (cold) {
            // g's own return, inside main.
            EXPECT_EQ(taken->walkerBlock->start, Address(g));
            EXPECT_FALSE(taken->walkerBlock->tailStub);
            EXPECT_EQ(pMain->blockCount, 4);
        } else {
            EXPECT_TRUE(taken->walkerBlock->tailStub);
            EXPECT_EQ(taken->walkerBlock->size, 0);
            ASSERT_EQ(taken->statements.Count(), 2);
            const ExprNode *call = taken->statements.At(0)->expr->root;
            ASSERT_EQ(call->kind, kExprCall);
            ASSERT_TRUE(call->left && call->left->kind == kExprLocation && call->left->payload.location);
            EXPECT_EQ(call->left->payload.location->value, static_cast<int64_t>(g));
            EXPECT_EQ(taken->statements.At(1)->expr->root->kind, kExprReturn);
            // No block of main covers g's code.
            EXPECT_EQ(pMain->FindBlockContaining(Address(g)), nullptr);
            EXPECT_FALSE(pMain->HoldsAddress(Address(g)));
            EXPECT_EQ(pMain->blockCount, 4);
        }
        pMain->FreeAnalysis();
    }
}

// main: push ebx; test eax, eax; jne g; pop ebx; ret. The jump is taken
// with ebx still on the stack: g would return to no caller, so the jump is
// no tail call and g's code stays in main.
TEST(FileAnalyzer, ConditionalJumpsOffTheEntryStackAreNoTailCalls)
{
    Analysis a;
    const uint64_t g = kBase + 0x20;
    a.program.Code(kBase, Join(Join({0x53, 0x85, 0xC0, 0x0F, 0x85}, Le32(g - (kBase + 9))), {0x5B, 0xC3}));
    a.program.Code(g, {0xC3});
    BinaryFile &file = a.Open();
    file.symbols.AddLabel(Address(kBase), "main");
    file.symbols.AddLabel(Address(g), "g")->flags |= Label::kEntry;
    a.Run();

    Proc *pMain = a.ProcAt(kBase);
    ASSERT_NE(pMain, nullptr);
    pMain->BuildIR();
    bool stub = false;
    for (const BasicBlock *block : pMain->Analysis().blocks)
        stub = stub || (block->walkerBlock && block->walkerBlock->tailStub);
    EXPECT_FALSE(stub);
    EXPECT_NE(pMain->FindBlockByAddress(Address(g)), nullptr);
    pMain->FreeAnalysis();
}

// The data section: "Hello, world" named by an instruction, then two short
// strings packed behind it, then "sixsix" (named) and "short" (named, too
// short to count).
TEST(FileAnalyzer, StringsNamedByInstructionsAndPackedBehindThem)
{
    Analysis a;
    const uint64_t hello = kData + 0x10, packed1 = kData + 0x1D, packed2 = kData + 0x21, six = kData + 0x40,
                   shortOne = kData + 0x60;
    // mov eax, imm32 three times, then ret.
    Bytes code = Join(Join(Join({0xB8}, Le32(hello)), Join({0xB8}, Le32(six))), Join({0xB8}, Le32(shortOne)));
    a.program.Code(kBase, Join(code, {0xC3}));
    auto put = [&](uint64_t at, const char *text) {
        a.program.image.Put(static_cast<size_t>(at - kData + 0x100), Bytes(text, text + std::strlen(text) + 1));
    };
    put(hello, "Hello, world");
    put(packed1, "ab\t");
    put(packed2, "xyz");
    put(six, "sixsix");
    put(shortOne, "short");
    BinaryFile &file = a.Open();
    file.symbols.AddLabel(Address(kBase), "main");
    a.Run();

    SymbolTable &symbols = file.symbols;
    struct Expected {
        uint64_t address;
        int length;
        bool referenced;
    } expected[] = {{hello, 13, true}, {packed1, 4, false}, {packed2, 4, false}, {six, 7, true}};
    for (const Expected &e : expected) {
        AddrRange *range = symbols.FindRangeAt(Address(e.address));
        ASSERT_NE(range, nullptr) << std::hex << e.address;
        EXPECT_EQ(range->length, e.length) << std::hex << e.address;
        AddrLocation *at = symbols.FindSymbolAt(Address(e.address));
        ASSERT_NE(at, nullptr);
        const Label *label = static_cast<const Label *>(at->data);
        ASSERT_EQ(label->kind, kSymLabel);
        EXPECT_TRUE(label->flags & Label::kData);
        EXPECT_EQ(label->addresses.Count(), e.referenced ? 1 : 0) << std::hex << e.address;
    }
    EXPECT_EQ(symbols.FindRangeAt(Address(shortOne)), nullptr) << "5 characters are too few";
    EXPECT_EQ(symbols.FindSymbolAt(Address(shortOne)), nullptr);
    // A second analysis adds no second reference.
    a.Run();
    EXPECT_EQ(static_cast<const Label *>(symbols.FindSymbolAt(Address(hello))->data)->addresses.Count(), 1);
}

// The walker tells which instructions name no string; the others, and
// those whose bytes it cannot vouch for, are decoded again. Every number
// an instruction shows counts, and strings in code count as in data.
TEST(FileAnalyzer, StringsNamedWhereverTheWalkerCannotTellThem)
{
    Analysis a;
    const uint64_t inData = kData + 0x10, atEnd = kData + 0x30, inCode = kBase + 0x40, last = kBase + 0xFA;
    Bytes code = Join({0xB8}, Le32(1));                                          // mov eax, 1
    code = Join(code, Join(Join({0xC7, 0x05}, Le32(kData + 0x80)), Le32(inData))); // mov [zeros], inData
    code = Join(code, Join({0xB8}, Le32(inCode)));                               // mov eax, inCode
    code = Join(code, Join({0xE9}, Le32(0xF0 - (20 + 5))));                      // jmp to no-ops before last
    a.program.Code(kBase, code);
    // At the section's end: bytes past it would be fetched with it.
    a.program.Code(last, Join(Join({0xB8}, Le32(atEnd)), {0xC3}));
    auto put = [&](uint64_t at, const char *text, size_t offset) {
        a.program.image.Put(offset, Bytes(text, text + std::strlen(text) + 1));
    };
    put(inData, "strings-in-data", static_cast<size_t>(inData - kData + 0x100));
    put(atEnd, "string-at-end", static_cast<size_t>(atEnd - kData + 0x100));
    put(inCode, "code-text", static_cast<size_t>(inCode - kBase));
    BinaryFile &file = a.Open();
    file.symbols.AddLabel(Address(kBase), "main");
    a.Run();

    const struct {
        uint64_t string;
        uint64_t from;
    } expected[] = {{inData, kBase + 5}, {inCode, kBase + 15}, {atEnd, last}};
    for (const auto &e : expected) {
        ASSERT_NE(file.symbols.FindRangeAt(Address(e.string)), nullptr) << std::hex << e.string;
        const Label *label = static_cast<const Label *>(file.symbols.FindSymbolAt(Address(e.string))->data);
        ASSERT_EQ(label->addresses.Count(), 1) << std::hex << e.string;
        EXPECT_EQ(label->addresses.Items()[0], Address(e.from)) << std::hex << e.string;
    }
    EXPECT_EQ(file.symbols.FindRangeAt(Address(kData + 0x80)), nullptr);
    const CodeWalker &walker = a.analyzer.walker;
    const Section *text = a.program.codeSection;
    EXPECT_EQ(walker.LengthNamingNoString(text, Address(kBase)), 5);
    EXPECT_EQ(walker.LengthNamingNoString(text, Address(kBase + 5)), 0);
    EXPECT_EQ(walker.LengthNamingNoString(text, Address(kBase + 15)), 0);
    EXPECT_EQ(walker.LengthNamingNoString(text, Address(kBase + 0xF0)), 1) << "a no-op whose bytes end with the section";
    EXPECT_EQ(walker.LengthNamingNoString(text, Address(last - 1)), 0) << "a no-op whose bytes run past it";
    EXPECT_EQ(walker.LengthNamingNoString(text, Address(last)), 0) << "its bytes run past the section";
}

TEST(FileAnalyzer, PackedStringScanStaysInTheStringsSection)
{
    Analysis a;
    const uint64_t last = kData + 0xF0;
    a.program.Code(kBase, Join(Join({0xB8}, Le32(last)), {0xC3}));
    a.program.image.Put(0x100 + 0xF0, Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 0});
    BinaryFile &file = a.Open();
    file.symbols.AddLabel(Address(kBase), "main");
    // A range far above every section: the gap to it is no string space.
    file.symbols.AddRange(Address(0x7000000000000000ull), AddrRange::kFloat4);
    a.Run();
    EXPECT_NE(file.symbols.FindRangeAt(Address(last)), nullptr);
    EXPECT_EQ(file.symbols.ranges.GetCount(), 2);
}

TEST(FileAnalyzer, PicFlagFollowsTheMainFile)
{
    Analysis a;
    BinaryFile &file = a.Open();
    Processor *cpu = file.processor;
    const uint8_t saved = cpu->pic;
    cpu->pic = 1; // left by an earlier file
    a.Run();
    EXPECT_EQ(cpu->pic, 0);
    file.symbols.AddLabel(Address(kData), "_DYNAMIC");
    a.Run();
    EXPECT_EQ(cpu->pic, 1);
    cpu->pic = saved;
}

// The x86 processor as the walker knows it, with procedure starts at the
// given addresses.
class StartsProcessor : public TestProcessor {
public:
    StartsProcessor(Processor *x86, std::set<uint64_t> starts) : x86_(x86), starts_(std::move(starts))
    {
        pointerSize = 4;
    }
    int GetMaxInsnLength() override { return x86_->GetMaxInsnLength(); }
    bool DecodeInsn(Instruction &insn) override { return x86_->DecodeInsn(insn); }
    int Disassemble(const uint8_t *bytes, Address &address, char *text, int size) override
    {
        return x86_->Disassemble(bytes, address, text, size);
    }
    bool FindNextProcStart(Address &address, BinaryFile *) override
    {
        auto next = starts_.upper_bound(address.Value());
        if (next == starts_.end())
            return false;
        address = Address(*next);
        return true;
    }

private:
    Processor *x86_;
    std::set<uint64_t> starts_;
};

TEST(FileAnalyzer, ProcedureStartsFoundByScanningBecomeProcedures)
{
    Analysis a;
    StartsProcessor cpu(a.program.cpu, {kBase + 0x30, kBase + 0x80});
    a.program.cpu = &cpu;
    a.program.Code(kBase + 0x30, {0xC3});
    a.program.Code(kBase + 0x80, {0xC3});
    BinaryFile &file = a.Open();
    file.symbols.AddLabel(Address(kBase + 0x80), "known");
    a.Run();
    Proc *found = a.ProcAt(kBase + 0x30);
    ASSERT_NE(found, nullptr) << "an unnamed start becomes a procedure";
    EXPECT_STREQ(found->NameText(), "");
    AddrLocation *at = file.symbols.FindSymbolAt(Address(kBase + 0x30));
    ASSERT_NE(at, nullptr);
    EXPECT_TRUE(static_cast<const Label *>(at->data)->flags & Label::kEntry);
    EXPECT_EQ(a.ProcAt(kBase + 0x80), nullptr) << "a start with a symbol gets no label";
}

} // namespace
