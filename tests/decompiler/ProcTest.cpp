// Procedures and procedure lists: ordering and look-ups, symbol binding,
// the call graph, the register sets callers see, and the choice among the
// symbols at one address.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "binfile/BinaryFile.h"
#include "binfile/Function.h"
#include "binfile/Type.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcList.h"
#include "decompiler/ResultRegisters.h"
#include "decompiler/discovery/WalkRecords.h"
#include "ircore/BitSet.h"
#include "processors/CallingConvention.h"
#include "processors/ProcessorRegistry.h"
#include "tests/processors/TestProcessor.h"
#include "tests/support/TestVariable.h"

namespace {

std::vector<uint64_t> Entries(const ProcList &list)
{
    std::vector<uint64_t> out;
    for (Proc *p : list.items)
        out.push_back(p->Entry().Value());
    return out;
}

std::vector<uint32_t> Members(const BitSet &set)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < set.nbits; ++i)
        if (set.Test(i))
            out.push_back(i);
    return out;
}

TEST(ProcList, AddProcKeepsEntryOrderAndFindsByBisection)
{
    std::unique_ptr<ProcList, void (*)(ProcList *)> list(new ProcList, &ProcList::Destroy);
    Proc *a = list->AddProc(Address(0x2000));
    list->AddProc(Address(0x1000));
    list->AddProc(Address(0x3000));
    EXPECT_EQ(Entries(*list), (std::vector<uint64_t>{0x1000, 0x2000, 0x3000}));
    Proc *b = list->AddProc(Address(0x2000));
    EXPECT_EQ(list->At(1), a);
    EXPECT_EQ(list->At(2), b) << "a second procedure at one address goes after the first";
    // Above 2^63 the order is still unsigned.
    list->AddProc(Address(0x8000000000000000ull));
    EXPECT_EQ(list->At(4)->Entry(), Address(0x8000000000000000ull));

    EXPECT_EQ(list->FindByAddress(Address(0x2000)), b) << "the last of equal entries";
    EXPECT_EQ(list->FindByAddress(Address(0x1000)), list->At(0));
    EXPECT_EQ(list->FindByAddress(Address(0x8000000000000000ull)), list->At(4));
    for (uint64_t none : {0x0ull, 0x1800ull, 0x4000ull})
        EXPECT_EQ(list->FindByAddress(Address(none)), nullptr) << std::hex << none;
}

TEST(ProcList, FindByNameTakesTheEntryBlockThenACoveringBlock)
{
    std::unique_ptr<ProcList, void (*)(ProcList *)> list(new ProcList, &ProcList::Destroy);
    Proc *first = list->AddProc(Address(0x1000));
    Proc *second = list->AddProc(Address(0x2000));
    WalkBlock entry1(Address(0x1000)), entry2(Address(0x2000)), body(Address(0x1800));
    entry1.size = 0x10;
    entry2.size = 0x10;
    body.size = 0x20;
    entry1.successors.Append(&body);
    first->entryWalkerBlock = &entry1;
    second->entryWalkerBlock = &entry2;
    EXPECT_EQ(list->FindByName(Address(0x1810)), nullptr) << "no blocks built yet";
    first->BuildBlocks();
    second->BuildBlocks();
    first->FreeAnalysis();

    EXPECT_EQ(list->FindByName(Address(0x2000)), second);
    EXPECT_EQ(list->FindByName(Address(0x1810)), first);
    EXPECT_EQ(list->FindByName(Address(0x1820)), nullptr);
    EXPECT_EQ(first->FindBlockContaining(Address(0x1810)), nullptr) << "its blocks are gone";
}

TEST(Proc, CallGraphAddsEachProcedureAndEachSiteOnce)
{
    Proc caller(Address(0x1000)), callee(Address(0x2000)), other(Address(0x3000));
    WalkBranch site1(Address(0x1010), Address(0x1015), kWalkCall);
    WalkBranch site2(Address(0x1020), Address(0x1025), kWalkCall);
    caller.AddCallee(&callee, &site1);
    caller.AddCallee(&callee, &site1);
    EXPECT_EQ(caller.callees.Count(), 1);
    EXPECT_EQ(caller.calleeSites.Count(), 1);
    caller.AddCallee(&callee, &site2);
    EXPECT_EQ(caller.callees.Count(), 1);
    EXPECT_EQ(caller.calleeSites.Count(), 2) << "a second site of the same callee adds only the address";
    caller.AddCallee(&other, &site2);
    EXPECT_EQ(caller.callees.Count(), 2);
    EXPECT_EQ(caller.calleeSites.Count(), 2);
    callee.AddCaller(&caller, &site1);
    callee.AddCaller(&caller, &site2);
    EXPECT_EQ(callee.callers.Count(), 1);
    EXPECT_EQ(callee.callerSites.Count(), 2);
}

TEST(Proc, RegisterSetsAsCallersSeeThem)
{
    TestProcessor cpu; // three registers
    BinaryFile file("no-such-file");
    file.processor = &cpu;
    const int changed[] = {0, -1}, input[] = {1, -1}, output[] = {2, -1};
    std::unique_ptr<CallingConvention> convention(
        CallingConvention::Create("test", changed, input, output, nullptr, 3));

    Proc proc(Address(0x1000));
    BitSet set(8);
    set.Set(7);
    proc.GetChangedRegs(set);
    EXPECT_TRUE(set.IsEmpty()) << "without a file nothing is known";

    proc.file = &file;
    proc.GetInputRegs(set);
    EXPECT_EQ(Members(set), (std::vector<uint32_t>{0, 1, 2})) << "every register of the processor";

    proc.changedRegs = new BitSet(3);
    proc.changedRegs->Set(2);
    proc.outputRegs = new BitSet(16);
    proc.outputRegs->Set(1);
    proc.outputRegs->Set(12); // beyond the caller's set: dropped
    proc.GetChangedRegs(set);
    EXPECT_EQ(Members(set), (std::vector<uint32_t>{2}));
    proc.GetOutputRegs(set);
    EXPECT_EQ(Members(set), (std::vector<uint32_t>{1}));

    proc.convention = convention.get();
    proc.GetChangedRegs(set);
    EXPECT_EQ(Members(set), (std::vector<uint32_t>{0})) << "the convention wins over the own set";
    proc.GetInputRegs(set);
    EXPECT_EQ(Members(set), (std::vector<uint32_t>{1}));
    proc.GetOutputRegs(set);
    EXPECT_EQ(Members(set), (std::vector<uint32_t>{1})) << "outputs never come from the convention";
}

// The second word of an 8-byte parameter: the register after the first of
// a pair the procedure's calls showed, the stack word after an 8-byte
// slot, after a slot typed 8 bytes wide (when the word has no type of its
// own) or after one handed on whole; no other parameter.
TEST(Proc, SecondWordOfAnEightByteParameter)
{
    TestProcessor cpu;
    cpu.pointerSize = 4;
    BinaryFile file("no-such-file");
    file.processor = &cpu;
    Type wide;
    wide.kind = kTypeInteger;
    wide.size = 8;
    Type pointer;
    pointer.kind = kTypePointer;
    pointer.size = 4;

    struct Param {
        int kind; // kLocRegister or kLocFrame
        int64_t at; // register number or frame offset
        int size;
        const Type *type;
    };
    struct Case {
        const char *what;
        std::vector<Param> params;
        uint32_t pairParams;
        uint32_t wideStackParams;
        std::vector<int> firstOf; // per parameter: the index of its first word, or -1
    };
    const std::vector<Case> cases = {
        {"a register pair", {{kLocRegister, 0, 4, nullptr}, {kLocRegister, 1, 4, nullptr}}, 1u << 0, 0, {-1, 0}},
        {"two registers, no pair", {{kLocRegister, 0, 4, nullptr}, {kLocRegister, 1, 4, nullptr}}, 0, 0, {-1, -1}},
        {"an 8-byte slot", {{kLocFrame, 4, 8, nullptr}, {kLocFrame, 8, 4, nullptr}}, 0, 0, {-1, 0}},
        {"a slot typed wide", {{kLocFrame, 4, 4, &wide}, {kLocFrame, 8, 4, nullptr}}, 0, 0, {-1, 0}},
        {"a typed word after one typed wide", {{kLocFrame, 4, 4, &wide}, {kLocFrame, 8, 4, &pointer}}, 0, 0,
         {-1, -1}},
        {"handed on whole", {{kLocFrame, 4, 4, nullptr}, {kLocFrame, 8, 4, nullptr}}, 0, 1u << 1, {-1, 0}},
        {"words apart", {{kLocFrame, 4, 8, nullptr}, {kLocFrame, 16, 4, nullptr}}, 0, 0, {-1, -1}},
    };
    for (const Case &c : cases) {
        Proc proc(Address(0x1000));
        proc.file = &file;
        proc.pairParams = c.pairParams;
        proc.wideStackParams = c.wideStackParams;
        std::vector<std::unique_ptr<Location>> places;
        std::vector<std::unique_ptr<TestVariable>> variables;
        for (const Param &p : c.params) {
            places.push_back(std::make_unique<Location>());
            Location &place = *places.back();
            place.kind = static_cast<uint32_t>(p.kind);
            if (p.kind == kLocRegister)
                place.reg = static_cast<uint16_t>(p.at);
            else
                place.value = p.at;
            place.size = static_cast<uint8_t>(p.size);
            variables.push_back(std::make_unique<TestVariable>());
            auto *where = new VarLocation;
            where->location = &place;
            variables.back()->locations.Append(where);
            variables.back()->type = const_cast<Type *>(p.type);
            proc.AppendParam(variables.back().get());
        }
        for (size_t i = 0; i < c.params.size(); ++i) {
            const Variable *expected = c.firstOf[i] >= 0 ? variables[static_cast<size_t>(c.firstOf[i])].get() : nullptr;
            EXPECT_EQ(proc.SecondWordOf(variables[i].get()), expected) << c.what << ", parameter " << i;
        }
        proc.ClearParams();
    }
}

// The floating-point result register of each processor, as its widest
// alias (SPARC's f0 also though it names no integer result register);
// none where the processor has no floating-point code (ARM).
TEST(ResultRegisters, FloatResultRootByProcessor)
{
    const struct {
        Processor *cpu;
        int root;
    } cases[] = {
        {GetX86_64Processor(), 55}, {GetX86Processor(), 28}, {GetM68kProcessor(), 18}, {GetPPCProcessor(), 38},
        {CreateMIPSProcessor(), 35}, {CreateMIPSLEProcessor(), 35}, {GetSparcProcessor(), 35},
        {GetARMProcessor(), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FloatResultRoot(*c.cpu), c.root) << c.cpu->name.Text();
}

// The register a call of a declared function leaves its result in: on
// x86_64 a pointer or an 8-byte integer fills rax, narrower results stay
// in eax; on i686 a pointer is eax's own width.
TEST(ResultRegisters, DeclaredResultRegisterByWidth)
{
    Type integer, wide, character, pointer, nothing;
    integer.kind = wide.kind = character.kind = kTypeInteger;
    integer.size = 4;
    wide.size = 8;
    character.size = 1;
    pointer.kind = kTypePointer;
    pointer.size = 4; // as declarations give it, whatever the processor
    pointer.target = &character;
    const int eax = 0, rax = 28;
    const struct {
        Processor *cpu;
        Type *result;
        int reg;
    } cases[] = {
        {GetX86_64Processor(), &integer, eax}, {GetX86_64Processor(), &character, eax},
        {GetX86_64Processor(), &wide, rax},    {GetX86_64Processor(), &pointer, rax},
        {GetX86_64Processor(), nullptr, eax},  {GetX86Processor(), &pointer, eax},
    };
    for (const auto &c : cases) {
        Function declared;
        declared.returnType = c.result;
        EXPECT_EQ(DeclaredResultRegister(*c.cpu, eax, &declared), c.reg)
            << c.cpu->name.Text() << " " << (c.result ? c.result->size : 0);
    }
    EXPECT_EQ(DeclaredResultRegister(*GetX86_64Processor(), eax, nullptr), eax);
}

// Which result register a procedure whose code leaves the floating-point
// one written returns in, by what its callers read after calling it: the
// floating-point register alone unless the integer one is a candidate too
// and callers read that, or no caller reads the floating-point one; with
// the floating-point register the only candidate, callers that all write
// it before reading take no result from it.
TEST(Proc, ResultRegisterFromWhatCallersRead)
{
    BinaryFile file("no-such-file");
    file.processor = GetX86_64Processor();
    const uint32_t rax = 28, xmm0 = 55;
    const struct {
        uint8_t candidates;
        uint8_t reads;
        bool inInteger;
        bool inFloat;
    } cases[] = {
        {kResultInFloat, 0, false, true},
        {kResultInFloat, kReadsFloatResult, false, true},
        {kResultInFloat, kIgnoresFloatResult, false, false},
        {kResultInFloat, kIgnoresFloatResult | kReadsFloatResult, false, true},
        {kResultInFloat | kResultInInteger, 0, true, false},
        {kResultInFloat | kResultInInteger, kIgnoresFloatResult, true, false},
        {kResultInFloat | kResultInInteger, kReadsFloatResult, false, true},
        {kResultInFloat | kResultInInteger, kReadsFloatResult | kReadsIntegerResult, true, false},
        {kResultInFloat | kResultInInteger, kReadsIntegerResult, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.candidates) + "/" + std::to_string(c.reads));
        Proc proc(Address(0x1000));
        proc.file = &file;
        proc.outputRegs = new BitSet(71);
        proc.outputRegs->Set(rax);
        proc.resultCandidates = c.candidates;
        proc.resultReads = c.reads;
        proc.ResolveResultRegisters();
        EXPECT_EQ(proc.outputRegs->Test(xmm0), c.inFloat);
        // A procedure whose integer register is no candidate keeps it as
        // it was.
        EXPECT_EQ(proc.outputRegs->Test(rax), (c.candidates & kResultInInteger) ? c.inInteger : true);
    }
}

// The result register is an output only where some caller reads it: each
// callee below leaves its result in eax and its part ax, which go
// together; it has one caller (but in one case) whose inference noted
// what it reads; a caller that noted nothing, or whose code names no call
// of the callee (a call through a register), may read it, and a declared
// result stays whatever the callers do.
TEST(Proc, ResultRegisterIsAnOutputOnlyWhereACallerReadsIt)
{
    struct ResultProcessor : TestProcessor {
        bool GetReturnLocation(Location &out) override
        {
            out = Location(kLocRegister, Address());
            out.reg = 0;
            return true;
        }
    } cpu;
    BinaryFile file("no-such-file");
    file.processor = &cpu;
    Type integer;
    integer.kind = kTypeInteger;
    Function declared(Address(0x9000));
    declared.returnType = &integer;

    struct Case {
        const char *what;
        bool noted, seen, read, hasCaller, declares;
        std::vector<uint32_t> outputs;
    } cases[] = {
        {"no caller reads it", true, true, false, true, false, {}},
        {"a caller reads it", true, true, true, true, false, {0, 1}},
        {"the caller noted nothing", false, true, false, true, false, {0, 1}},
        {"the caller's code names no call of it", true, false, false, true, false, {0, 1}},
        {"no caller at all", true, true, false, false, false, {0, 1}},
        {"declared to return an int", true, true, false, true, true, {0, 1}},
    };
    for (const Case &c : cases) {
        Proc callee(Address(0x2000)), caller(Address(0x1000));
        callee.file = caller.file = &file;
        callee.outputRegs = new BitSet(3);
        callee.outputRegs->Set(0);
        callee.outputRegs->Set(1);
        if (c.declares)
            callee.function = &declared;
        if (c.hasCaller)
            callee.AddCaller(&caller, nullptr);
        caller.resultsNoted = c.noted ? 1 : 0;
        if (c.seen)
            caller.callsSeen.push_back(callee.Entry());
        if (c.read)
            caller.resultsRead.push_back(callee.Entry());
        Proc::MarkUnreadResults({&callee, &caller});
        BitSet set(3);
        callee.GetOutputRegs(set);
        EXPECT_EQ(Members(set), c.outputs) << c.what;
        EXPECT_TRUE(callee.outputRegs->Test(0)) << c.what << ": the inferred set itself stays";
        EXPECT_EQ(callee.IsOwnOutput(0), !c.outputs.empty()) << c.what;
        callee.function = nullptr;
    }
}

// A wrapper that reads its callee's result only to return it as its own
// passes the read on: the callee's result is read when one of the
// wrapper's callers reads the wrapper's, through any chain of wrappers.
TEST(Proc, ResultPassedOnByAWrapperIsReadOnlyWhereTheWrapperIsRead)
{
    struct ResultProcessor : TestProcessor {
        bool GetReturnLocation(Location &out) override
        {
            out = Location(kLocRegister, Address());
            out.reg = 0;
            return true;
        }
    } cpu;
    BinaryFile file("no-such-file");
    file.processor = &cpu;
    struct Case {
        const char *what;
        bool passed;    // the wrappers only return the callee's result
        bool topReads;  // the outermost caller reads the outer wrapper's result
        bool calleeRead, innerRead;
    } cases[] = {
        {"passed on, read by no one", true, false, false, false},
        {"passed on to a caller that reads it", true, true, true, true},
        {"read before the wrapper returns", false, false, true, true},
    };
    for (const Case &c : cases) {
        Proc callee(Address(0x3000)), inner(Address(0x2000)), outer(Address(0x1800)), top(Address(0x1000));
        Proc *chain[] = {&callee, &inner, &outer, &top};
        for (int i = 0; i < 4; ++i) {
            Proc *p = chain[i];
            p->file = &file;
            p->outputRegs = new BitSet(3);
            p->outputRegs->Set(0);
            p->resultsNoted = 1;
            if (i == 0)
                continue;
            Proc *called = chain[i - 1];
            called->AddCaller(p, nullptr);
            p->AddCallee(called, nullptr);
            p->callsSeen.push_back(called->Entry());
            if (i < 3 || c.topReads)
                p->resultsRead.push_back(called->Entry());
            if (i < 3 && c.passed)
                p->resultsPassed.push_back(called->Entry());
        }
        // Callees first: each is looked at while its wrapper's result still
        // counts as read, and again once the wrapper's does not.
        Proc::MarkUnreadResults({&callee, &inner, &outer, &top});
        EXPECT_EQ(callee.IsOwnOutput(0), c.calleeRead) << c.what;
        EXPECT_EQ(inner.IsOwnOutput(0), c.innerRead) << c.what;
        EXPECT_EQ(outer.IsOwnOutput(0), c.topReads) << c.what;
    }
}

// A declared function whose block scope starts at the address.
Function *DeclareFunction(SymbolTable &symbols, const char *name, uint64_t address)
{
    Function *f = new Function(Address(address));
    f->name = symbols.AddName(name, f);
    Scope *scope = new Scope;
    scope->start = Address(address);
    scope->length = 0x10;
    symbols.Adopt(scope);
    f->AddScope(scope);
    symbols.AddProc(f);
    return f;
}

TEST(Proc, BindSymbolTakesTheIdentityAtTheEntry)
{
    BinaryFile file("no-such-file");
    SymbolTable &symbols = file.symbols;
    ProcList *list = ProcList::ForFile(symbols);
    Function *declared = DeclareFunction(symbols, "declared", 0x1000);
    symbols.AddLabel(Address(0x2000), "labelled");
    Proc *earlier = list->AddProc(Address(0x3000));
    earlier->name = symbols.AddName("earlier", earlier);
    symbols.AddSymbolAt(Address(0x3000), earlier);

    struct Case {
        uint64_t entry;
        bool entered;
        const char *name;
        Function *function;
    } cases[] = {
        {0x1000, false, "declared", declared},
        {0x2000, true, "labelled", nullptr},
        {0x3000, false, "earlier", nullptr},
        {0x4000, true, "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Proc *proc = list->AddProc(Address(c.entry));
        EXPECT_EQ(proc->BindSymbol(&file, Address(c.entry)), c.entered);
        EXPECT_STREQ(proc->NameText(), c.name);
        EXPECT_EQ(proc->function, c.function);
        bool listed = false;
        for (AddrLocation *at = symbols.FindSymbolAt(Address(c.entry)); at; at = at->chain)
            listed |= at->data == proc;
        EXPECT_EQ(listed, c.entered);
    }
}

TEST(PickSymbolByKind, PrefersProcThenVariableThenFunctionThenLabel)
{
    Label label(Address(0x10)), label2(Address(0x10));
    TestVariable variable(Address(0x10));
    Function function(Address(0x10));
    Proc proc(Address(0x10));
    Symbol comment(kSymComment, Address(0x10));
    struct Case {
        std::vector<Symbol *> chain;
        Symbol *picked;
    } cases[] = {
        {{}, nullptr},
        {{&comment}, nullptr},
        {{&label, &label2}, &label2},
        {{&label, &function}, &function},
        {{&function, &variable, &label}, &variable},
        {{&variable, &proc, &label}, &proc},
    };
    for (const Case &c : cases) {
        // The chain of records at one address, as an address table keeps it.
        std::vector<std::unique_ptr<AddrLocation>> nodes;
        for (Symbol *s : c.chain)
            nodes.emplace_back(new AddrLocation(Address(0x10), s));
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            nodes[i]->chain = nodes[i + 1].get();
        PickedSymbol out;
        EXPECT_EQ(PickSymbolByKind(nodes.empty() ? nullptr : nodes[0].get(), &out), c.picked);
        EXPECT_EQ(out.picked, c.picked);
        if (out.proc)
            EXPECT_EQ(out.variable, &variable) << "the variable beside the procedure is told";
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            nodes[i]->chain = nullptr; // each node owns only itself here
    }
}

} // namespace
