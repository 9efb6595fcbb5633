// The calling-convention inference over whole programs: the facts it
// leaves in each procedure of the frame fixture, its stability over
// repeated analyses of a program with debug information, and a procedure
// whose inference fails amid the others.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes in use.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#define ZAV_COUNTS_ALLOCATIONS 1
#endif

#include "binfile/Function.h"
#include "binfile/SymbolTable.h"
#include "decompiler/discovery/FileAnalyzer.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcPipeline.h"
#include "foundation/String.h"
#include "ircore/BitSet.h"
#include "ir/ExprNode.h"
#include "ircore/Location.h"
#include "tests/decompiler/WalkTestSupport.h"
#include "tests/support/TestVariable.h"

namespace {

using namespace walktest;

Proc *Named(BinaryFile &file, const char *name)
{
    if (ProcList *procs = file.symbols.Procs())
        for (Proc *proc : procs->items)
            if (proc && std::string(proc->NameText()) == name)
                return proc;
    return nullptr;
}

std::string Names(const GrowableArray<Variable *> &variables)
{
    std::string out;
    for (const Variable *variable : variables)
        out += std::string(out.empty() ? "" : " ") + variable->NameText();
    return out;
}

std::string Registers(const BitSet *set)
{
    std::string out;
    for (uint32_t r = 0; set && r < set->nbits; ++r)
        if (set->Test(r))
            out += (out.empty() ? "" : " ") + std::to_string(r);
    return out;
}

// The analysis of one fixture with the test's services.
class Analysis {
public:
    explicit Analysis(const char *fixture) : file(LoadFixture(fixture)) {}
    ~Analysis()
    {
        analyzer.walker.SetFile(nullptr);
    }
    void Run(ProjectServices &services) { analyzer.Analyze(&services); }

    std::unique_ptr<BinaryFile> file;
    FileAnalyzer analyzer;
};

// Fixtures analysed once for all the cases of a test.
class Analyses {
public:
    // The fixture's analysis, run on first use (its file is null when the
    // fixture did not load).
    Analysis &Of(const char *fixture)
    {
        std::unique_ptr<Analysis> &analysis = analyses_[fixture];
        if (!analysis) {
            analysis = std::make_unique<Analysis>(fixture);
            if (analysis->file) {
                ScopedMainFile services(analysis->file.get());
                analysis->Run(services);
            }
        }
        return *analysis;
    }

private:
    std::map<std::string, std::unique_ptr<Analysis>> analyses_;
};

// x86 register numbers of the facts below.
enum { kEax = 0, kEbx = 1, kEcx = 2, kEdx = 3, kEsi = 5, kEbp = 6 };

// MIPS saves registers through an address formed first ("t = sp + 16;
// *t = s0", restored the same way): s0, s1 and ra of main are saved, not
// inputs and outputs. t9, which the gp set-up reads, holds main's own
// address: no input either.
TEST(FrameInference, SavesThroughAnAddressTemporary)
{
    Analysis analysis("elf/prog-mips");
    ASSERT_TRUE(analysis.file);
    ScopedMainFile services(analysis.file.get());
    analysis.Run(services);
    Proc *proc = Named(*analysis.file, "main");
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(Registers(proc->savedRegs), "16 17 31");
    EXPECT_EQ(Registers(proc->inputRegs), "4 5 29");
}

// A PLT stub jumps on through its import slot: what a call changes there
// is what the processor's first convention lets a call change, and the
// result register is an output (getenv's result reaches its caller, with
// the argument stored into the outgoing slot before the call).
TEST(FrameInference, StubThroughAnImportSlotChangesWhatACallMay)
{
    Analysis analysis("elf/prog-i686");
    ASSERT_TRUE(analysis.file);
    ScopedMainFile services(analysis.file.get());
    analysis.Run(services);
    Proc *stub = Named(*analysis.file, "getenv");
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(Registers(stub->outputRegs), "0");
    ASSERT_NE(stub->changedRegs, nullptr);
    EXPECT_TRUE(stub->changedRegs->Test(kEax));
    EXPECT_FALSE(stub->changedRegs->Test(kEbx)); // callee-saved
    Proc *main = Named(*analysis.file, "main");
    ASSERT_NE(main, nullptr);
    main->Decompile(analysis.file.get(), 9);
    String text;
    PrepareOutput(*main, main->Analysis());
    main->Print(text);
    main->FreeAnalysis();
    EXPECT_NE(std::string(text.Text()).find("= @zav getenv@getenv@(\"HOME\");"), std::string::npos) << text.Text();
}

TEST(FrameInference, FactsOfTheFrameFixture)
{
    Analysis analysis("frames/frames32.exe");
    ASSERT_TRUE(analysis.file);
    ScopedMainFile services(analysis.file.get());
    analysis.Run(services);
    BinaryFile &file = *analysis.file;

    struct Expected {
        const char *name;
        const char *params;
        const char *locals;
        int paramStackSize;
        uint32_t flags; // of 0x4, 0x10 and 0x20
        std::string saved;
        std::string inputs;
    };
    const Expected cases[] = {
        // The frame pointer set at depth 4: "_a4" and "_a8" (offsets from
        // the entry's stack pointer), 8 bytes of arguments; the locals at
        // -20 to -8. The pushed frame pointer counts as saved; the stack
        // pointer is read before it is written.
        {"_sum4", "_a4 _a8", "_v8 _v12 _v16 _v20", 8, 0x20, "6", "7"},
        // Removes its 12 bytes of arguments on return.
        {"_scaled@12", "_a4 _a8 _a12", "", 12, 0x24, "6", "7"},
        // Addressed through the stack pointer: the return address below
        // "_a4" comes off the parameter stack size, which counts the
        // argument bytes a caller pushes.
        {"_saved_pair", "_a4 _a8", "", 8, 0x30, "1 5", "7"},
        // The frame pointer set at depth 0 is no frame pointer.
        {"_frame_at_zero", "_a4 _a8", "", 8, 0x30, "", "7"},
        // Register parameters in register order ahead of the stack one.
        {"_registers_in@4", "r2 r3 _a4", "", 4, 0x24, "6", "2 3 7"},
    };
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.name);
        Proc *proc = Named(file, c.name);
        ASSERT_NE(proc, nullptr);
        EXPECT_EQ(Names(proc->Params()), c.params);
        EXPECT_EQ(Names(proc->Locals()), c.locals);
        EXPECT_EQ(proc->paramStackSize, c.paramStackSize);
        EXPECT_EQ(proc->flags & 0x34u, c.flags);
        EXPECT_EQ(Registers(proc->savedRegs), c.saved);
        EXPECT_EQ(Registers(proc->inputRegs), c.inputs);
        EXPECT_EQ(proc->inferring, 0);
        EXPECT_EQ(proc->Analysis().dataFlow, nullptr);
    }
    Proc *sum4 = Named(file, "_sum4");
    ASSERT_NE(sum4, nullptr);
    // The deepest local slot counted from the entry's stack pointer (the
    // pipeline's frame step later takes the allocation's 16).
    EXPECT_EQ(sum4->localStackSize, 20);
    EXPECT_TRUE(sum4->changedRegs->Test(kEax));
    EXPECT_TRUE(sum4->outputRegs->Test(kEax));
    EXPECT_FALSE(sum4->inputRegs->Test(kEbp)) << "the frame pointer is no input of a frame-pointer frame";
    EXPECT_EQ(gInferringProc, nullptr);
}

// A further pass infers again only the procedures whose inputs changed. A
// procedure whose facts were changed behind the analysis' back is inferred
// again; its inference gives back the former facts, so its callers (whose
// inputs hold their callees' facts) keep theirs.
TEST(FrameInference, APassInfersAgainOnlyWhatChanged)
{
    Analysis analysis("frames/frames32.exe");
    ASSERT_TRUE(analysis.file);
    ScopedMainFile services(analysis.file.get());
    analysis.Run(services);
    const std::vector<Proc *> procs(analysis.file->symbols.Procs()->items.begin(),
                                    analysis.file->symbols.Procs()->items.end());
    ASSERT_GT(procs.size(), 2u);
    std::vector<std::string> params;
    for (Proc *proc : procs)
        params.push_back(Names(proc->Params()));

    int run = analysis.analyzer.inferencesRun;
    int kept = analysis.analyzer.inferencesKept;
    analysis.analyzer.ComputeCallingConventions();
    EXPECT_EQ(analysis.analyzer.inferencesRun, run) << "nothing changed";
    EXPECT_EQ(analysis.analyzer.inferencesKept - kept, static_cast<int>(procs.size()));

    Proc *sum4 = Named(*analysis.file, "_sum4");
    ASSERT_NE(sum4, nullptr);
    ASSERT_GT(sum4->callers.Count(), 0);
    const int32_t paramStackSize = sum4->paramStackSize;
    sum4->paramStackSize += 4;
    run = analysis.analyzer.inferencesRun;
    analysis.analyzer.ComputeCallingConventions();
    EXPECT_EQ(analysis.analyzer.inferencesRun - run, 1);
    EXPECT_EQ(sum4->paramStackSize, paramStackSize);
    for (size_t i = 0; i < procs.size(); ++i)
        EXPECT_EQ(Names(procs[i]->Params()), params[i]) << procs[i]->NameText();
}

// Services whose main-file query throws while one procedure is inferred,
// as a failing step inside the inference would.
class FailingServices : public ScopedMainFile {
public:
    explicit FailingServices(BinaryFile *file) : ScopedMainFile(file) {}
    BinaryFile *MainFile() const override
    {
        if (victim && gInferringProc == victim) {
            ++throws;
            throw std::runtime_error("mismatched bit sets");
        }
        return ScopedMainFile::MainFile();
    }
    Proc *victim = nullptr;
    mutable int throws = 0;
};

TEST(FrameInference, AFailingProcedureLeavesTheRestIntact)
{
    // The facts of a clean analysis first.
    Analysis clean("frames/frames32.exe");
    ASSERT_TRUE(clean.file);
    {
        ScopedMainFile services(clean.file.get());
        clean.Run(services);
    }

    Analysis analysis("frames/frames32.exe");
    ASSERT_TRUE(analysis.file);
    FailingServices services(analysis.file.get());
    analysis.Run(services);
    Proc *victim = Named(*analysis.file, "_sum4");
    ASSERT_NE(victim, nullptr);
    // What the first analysis left stays; the next inference of it fails.
    const std::string params = Names(victim->Params());
    const int localStackSize = victim->localStackSize;
    services.victim = victim;
    // Nothing it depends on changed, so a further pass would keep its
    // facts: forget what its last inference read, so that it runs.
    victim->inferredInputs = 0;
    analysis.analyzer.ComputeCallingConventions();
    EXPECT_GT(services.throws, 0);
    EXPECT_EQ(Names(victim->Params()), params);
    EXPECT_EQ(victim->localStackSize, localStackSize);
    EXPECT_EQ(victim->inferring, 0);
    EXPECT_EQ(victim->Analysis().dataFlow, nullptr);
    EXPECT_TRUE(victim->Analysis().blocks.IsEmpty()) << "its analysis is dropped";
    EXPECT_EQ(gInferringProc, nullptr);
    // Every other procedure got what a clean analysis gives it, its caller
    // included.
    for (Proc *proc : clean.file->symbols.Procs()->items) {
        SCOPED_TRACE(proc->NameText());
        Proc *same = Named(*analysis.file, proc->NameText());
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(Names(same->Params()), Names(proc->Params()));
        EXPECT_EQ(Registers(same->inputRegs), Registers(proc->inputRegs));
        EXPECT_EQ(same->done, 0);
    }
}

std::map<std::string, std::vector<std::string>> ParameterLocations(BinaryFile &file)
{
    std::map<std::string, std::vector<std::string>> out;
    for (Proc *proc : file.symbols.Procs()->items) {
        for (const Variable *param : proc->Params()) {
            std::vector<std::string> &places = out[std::string(proc->NameText()) + "." + param->NameText()];
            for (const VarLocation *place : param->locations) {
                String text;
                if (place->location)
                    place->location->Print(text);
                places.push_back(std::string(text.Text()) + "@" + std::to_string(place->length));
            }
        }
    }
    return out;
}

TEST(FrameInference, RepeatedAnalysesKeepParametersAndMemory)
{
    Analysis analysis("dwarf/i686-d2.elf");
    ASSERT_TRUE(analysis.file);
    ScopedMainFile services(analysis.file.get());
    analysis.Run(services);
    const auto first = ParameterLocations(*analysis.file);
    EXPECT_FALSE(first.empty());
#if ZAV_COUNTS_ALLOCATIONS
    size_t live = 0;
#endif
    for (int round = 1; round < 10; ++round) {
        analysis.analyzer.ComputeCallingConventions();
        EXPECT_EQ(ParameterLocations(*analysis.file), first) << "round " << round;
#if ZAV_COUNTS_ALLOCATIONS
        // The first rounds may still fill caches; from then on the live
        // bytes stay where they are.
        if (round == 2)
            live = __sanitizer_get_current_allocated_bytes();
        if (round > 2)
            EXPECT_LE(__sanitizer_get_current_allocated_bytes(), live + 4096) << "round " << round;
#endif
    }
}

TEST(FrameInference, DeclaredParametersNameTheirSlotsOnce)
{
    Analysis analysis("frames/frames32.exe");
    ASSERT_TRUE(analysis.file);
    ScopedMainFile services(analysis.file.get());
    analysis.Run(services);
    BinaryFile &file = *analysis.file;
    Proc *proc = Named(file, "_scaled@12");
    ASSERT_NE(proc, nullptr);
    CallingConvention *stdcall = file.processor->FindCallingConvention("__stdcall");
    ASSERT_NE(stdcall, nullptr);
    Type *integer = file.symbols.FindType("int");
    ASSERT_NE(integer, nullptr);

    // "int __stdcall scaled(int a, int b, int c)", the last parameter
    // without a type: the placement stops before it, and its own
    // location (the slot at 12) names it instead.
    Function declared;
    std::vector<std::unique_ptr<TestVariable>> parameters;
    Location ownPlace(kLocFrame, Address());
    ownPlace.value = 12;
    for (const char *name : {"a", "b", "c"}) {
        parameters.emplace_back(new TestVariable());
        Variable *parameter = parameters.back().get();
        parameter->name = file.symbols.AddName(name, parameter);
        parameter->type = std::string(name) == "c" ? nullptr : integer;
        if (std::string(name) == "c")
            parameter->AddLocation(&ownPlace);
        declared.AddParameter(parameter);
    }
    declared.convention = stdcall;
    declared.calleePopBytes = 12;
    proc->function = &declared;
    proc->convention = stdcall;

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(proc->InferCallingConvention());
        proc->FreeAnalysis();
        EXPECT_EQ(Names(proc->Params()), "a b c");
        // The placed location goes in front once, however often the
        // inference runs.
        EXPECT_EQ(parameters[0]->locations.Count(), 1);
        EXPECT_EQ(parameters[1]->locations.Count(), 1);
        ASSERT_EQ(parameters[2]->locations.Count(), 1);
        EXPECT_EQ(parameters[2]->locations.At(0)->location, &ownPlace);
        EXPECT_EQ(parameters[0]->locations.At(0)->location->value, 4);
        EXPECT_EQ(parameters[0]->locations.At(0)->start, proc->Entry());
    }
    EXPECT_EQ(proc->paramStackSize, 12);
    // The procedure lets go of the declared variables before they go.
    proc->ClearParams();
    proc->function = nullptr;
    proc->convention = nullptr;
}

} // namespace

// Register usage against calls: a register read first is an input also
// when a later call returns in it (ARM's r0, PowerPC's r3 passed on and
// then set up for printf); a result register last written by a call
// through a pointer holds that call's result, while one last written by
// a call of a known procedure (printf's stub) leaves none. A register the
// convention has callees keep, pushed first, is saved and no input.
TEST(FrameInference, RegistersAcrossCalls)
{
    struct Expected {
        const char *fixture;
        const char *name;
        const char *inputs;
        const char *outputs;
    };
    const Expected cases[] = {
        {"dfcalls/calls-arm-O0", "report", "0 1 13", ""},
        {"dfcalls/calls-ppc-O0", "report", "1 3 4", ""},
        {"dfcalls/calls-arm-O0", "call2", "0 1 13", "0"},
        {"dfcalls/calls-x86_64-O0", "call2", "32 33 35", "28"},
        {"dfcalls/calls-i686-O0", "call2", "7", "0"},
        {"dfcalls/calls-mips-O0", "call2", "4 5 29", "2"},
        // Pushes r15, r14, r13, r12, rbp, rdi, rsi and rbx first; a tail
        // jump's code ends some paths with other accesses of them.
        {"pe/hello64.exe", "__mingw_pformat", "30 31 35 36 37", "28"},
        // "rep stos" stands for a memset call that keeps eax and edx
        // (copied to temporaries and back around it): no input edx.
        {"structret/structret-i686-O2", "big_middle", "7", "0"},
    };
    Analyses analyses;
    for (const Expected &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.name);
        Analysis &analysis = analyses.Of(c.fixture);
        ASSERT_TRUE(analysis.file);
        Proc *proc = Named(*analysis.file, c.name);
        ASSERT_NE(proc, nullptr);
        EXPECT_EQ(Registers(proc->inputRegs), c.inputs);
        EXPECT_EQ(Registers(proc->outputRegs), c.outputs);
    }
}

// Floating-point results (tests/fixtures/float, floats.c): a procedure
// that leaves its value in the floating-point result register returns in
// it (x86_64 xmm0 55, the x87 stack top fp0 28, m68k fp0 18, PowerPC f1
// 38); an int function doing floating-point work returns in the integer
// register only, and a void one gains no floating-point result. The
// Win64 mean leaves both eax (its loop counter) and xmm0 written: its
// caller reads xmm0 after the call, so xmm0 is the result.
TEST(FrameInference, FloatingPointResults)
{
    struct Expected {
        const char *fixture;
        const char *name;
        const char *outputs;
    };
    const Expected cases[] = {
        {"float/floats-x86_64-O2", "mean", "55"},
        {"float/floats-x86_64-O2", "scale", "55"},
        {"float/floats-x86_64-O2", "lerp", "55"},
        {"float/floats-x86_64-O2", "count_above", "28"},
        {"float/floats-x86_64-O0", "mean", "55"},
        {"float/floats-x86_64-O0", "count_above", "28"},
        {"float/floats-pe64-O2.exe", "mean", "55"},
        {"float/floats-i686-O2", "mean", "28"},
        {"float/floats-i686-O2", "scale", "28"},
        {"float/floats-i686-O2", "count_above", "0"},
        {"float/floats-m68k-O2", "mean", "18"},
        {"float/floats-m68k-O2", "count_above", "0"},
        {"float/floats-ppc-O2", "mean", "38"},
    };
    Analyses analyses;
    for (const Expected &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.name);
        Analysis &analysis = analyses.Of(c.fixture);
        ASSERT_TRUE(analysis.file);
        Proc *proc = Named(*analysis.file, c.name);
        ASSERT_NE(proc, nullptr);
        EXPECT_EQ(Registers(proc->outputRegs), c.outputs);
    }
    // The stripped -Os build of the x86 program (prog.c): mean (0x8f9)
    // leaves its loop counter in eax and its double in xmm0; main hands
    // xmm0 straight on to printf, an import, which takes it as a
    // floating-point argument: xmm0 is the result.
    {
        Analysis &analysis = analyses.Of("x86/prog-x86_64");
        ASSERT_TRUE(analysis.file);
        Proc *mean = nullptr;
        if (ProcList *procs = analysis.file->symbols.Procs())
            for (Proc *proc : procs->items)
                if (proc && proc->Entry().Value() == 0x8f9)
                    mean = proc;
        ASSERT_NE(mean, nullptr);
        EXPECT_EQ(Registers(mean->outputRegs), "55");
    }
    // No floating-point result for the void store_half.
    const struct {
        const char *fixture;
        uint32_t floatResult;
    } voids[] = {
        {"float/floats-x86_64-O2", 55}, {"float/floats-x86_64-O0", 55}, {"float/floats-pe64-O2.exe", 55},
        {"float/floats-i686-O2", 28},   {"float/floats-m68k-O2", 18},   {"float/floats-ppc-O2", 38},
    };
    for (const auto &v : voids) {
        SCOPED_TRACE(std::string(v.fixture) + " store_half");
        Proc *proc = Named(*analyses.Of(v.fixture).file, "store_half");
        ASSERT_NE(proc, nullptr);
        ASSERT_NE(proc->outputRegs, nullptr);
        EXPECT_FALSE(v.floatResult < proc->outputRegs->nbits && proc->outputRegs->Test(v.floatResult));
    }
}

// Win64 (no prototypes: the analysis reads none): a procedure that stores
// the argument registers from the second position on into their home
// slots and takes the first one's address is variadic (MinGW's printf
// wrapper of hello.c; report and total of varargs.c at -O0 and -O2); one
// that stores only its named arguments there is not (mix of positions.c at
// -O0 takes no address; __mingw_vfprintf stores none). The register
// parameters come by position: mix(double, int, double, int) takes xmm0,
// rdx, xmm2, r9 in that order.
TEST(FrameInference, Win64VariadicAndArgumentPositions)
{
    struct Expected {
        const char *fixture;
        const char *name;
        bool variadic;
        const char *params;
    };
    const Expected cases[] = {
        {"pe/hello64.exe", "printf", true, nullptr},
        {"pe/hello64.exe", "__mingw_vfprintf", false, nullptr},
        {"pe/hello64.exe", "sum", false, nullptr},
        {"float/varargs-pe64-O2.exe", "report", true, nullptr},
        {"float/varargs-pe64-O2.exe", "total", true, nullptr},
        {"float/varargs-pe64-O2.exe", "half", false, nullptr},
        {"float/varargs-pe64-O0.exe", "report", true, nullptr},
        {"float/varargs-pe64-O0.exe", "total", true, nullptr},
        {"float/positions-pe64-O2.exe", "mix", false, "r55 r31 r57 r37"},
        {"float/positions-pe64-O0.exe", "mix", false, "r55 r31 r57 r37"},
    };
    Analyses analyses;
    for (const Expected &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.name);
        Analysis &analysis = analyses.Of(c.fixture);
        ASSERT_TRUE(analysis.file);
        Proc *proc = Named(*analysis.file, c.name);
        ASSERT_NE(proc, nullptr);
        EXPECT_EQ(proc->variadicRegisters != 0, c.variadic);
        if (c.params)
            EXPECT_EQ(Names(proc->Params()), c.params);
    }
}

Proc *At(BinaryFile &file, uint64_t entry)
{
    if (ProcList *procs = file.symbols.Procs())
        for (Proc *proc : procs->items)
            if (proc && proc->Entry().Value() == entry)
                return proc;
    return nullptr;
}

// The level-9 text of the procedure, its links reduced to their names;
// its frame's size in `frame`.
std::string Decompiled(BinaryFile &file, Proc &proc, int32_t &frame)
{
    ScopedMainFile services(&file);
    proc.Decompile(&file, 9);
    frame = proc.localStackSize;
    String text;
    PrepareOutput(proc, proc.Analysis());
    proc.Print(text);
    proc.FreeAnalysis();
    static const std::regex link("@zav [^@]*@([^@]*)@");
    return std::regex_replace(std::string(text.Text() ? text.Text() : ""), link, "$1");
}

// Results through SPARC's register windows: a call leaves its result in
// the caller's %o0; a procedure that opened a window (save) leaves its own
// in its %i0, which its callers read as their %o0, a leaf in %o0 itself.
// The window's opening and restore are no statements: the frame of "save
// %sp, -N, %sp" is N bytes.
TEST(FrameInference, ResultsThroughRegisterWindows)
{
    struct Expected {
        const char *fixture;
        uint64_t entry;
        bool opens;
        const char *own;      // outputs in the procedure's own names
        const char *caller;   // outputs as its callers name them
        int32_t frame;        // localStackSize after decompiling
        const char *params;   // first parameters, in order
        const char *shown;    // in the decompiled text
    };
    const Expected cases[] = {
        // apply: "ret; restore" after "add %i5, %o0, %i0".
        {"sparc/basic", 0x10320, true, "24", "8", 96, "r24 r25", "return _t4 + _t6;"},
        // main: "ret; restore" with %i0 set on both paths; the call of
        // apply leaves its result in %o0.
        {"sparc/basic", 0x10094, true, "24", "8", 112, "", "= L00010320(0x10180, "},
        // sum: a leaf returning in %o0 ("retl; mov %g2, %o0").
        {"sparc/basic", 0x10190, false, "8", "8", 0, "r9", "return __r2;"},
        // wide_ops: its arguments in %i0-%i3, in the convention's order;
        // the long long sum that addcc and addx make is its result in the
        // pair %i0:%i1 (main stores both words after the call).
        {"sparc/basic", 0x102a0, true, "24 25", "8 9", 96, "r24 r25 r26 r27", nullptr},
    };
    Analyses analyses;
    for (const Expected &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.entry));
        Analysis &analysis = analyses.Of(c.fixture);
        ASSERT_TRUE(analysis.file);
        Proc *proc = At(*analysis.file, c.entry);
        ASSERT_NE(proc, nullptr);
        EXPECT_EQ(proc->opensWindow != 0, c.opens);
        BitSet seen(80);
        proc->GetOwnOutputRegs(seen);
        EXPECT_EQ(Registers(&seen), c.own);
        proc->GetOutputRegs(seen);
        EXPECT_EQ(Registers(&seen), c.caller);
        std::string params = Names(proc->Params());
        params = params.substr(0, std::string(c.params).size());
        EXPECT_EQ(params, c.params);
        int32_t frame = -1;
        const std::string text = Decompiled(*analysis.file, *proc, frame);
        EXPECT_EQ(frame, c.frame);
        // Neither the window's opening (fp = sp; sp = sp - N) nor its
        // restore (sp = fp) is left.
        EXPECT_EQ(text.find("__i6 = __o6"), std::string::npos) << text;
        EXPECT_EQ(text.find("__o6 = __i6"), std::string::npos) << text;
        if (c.shown)
            EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    }
}

// A SPARC callee that opens a register window (save) takes its %iN in its
// caller's %oN and leaves its %iN there; its locals, outs and frame
// pointer are its own. A leaf without save names the caller's registers
// itself.
TEST(FrameInference, RegisterWindowsAsCallersSeeThem)
{
    struct Expected {
        const char *fixture;
        const char *name;
        bool opens;
        const char *own;    // inputs in the procedure's own names
        const char *caller; // inputs as its callers name them
    };
    const Expected cases[] = {
        {"conditions/conditions-sparc-O0", "fatal", true, "14 24", "8 14"},
        {"conditions/conditions-sparc-O0", "checked_get", true, "14 24 25 26", "8 9 10 14"},
        {"conditions/conditions-sparc-O2", "in_range", false, "8 9 10", "8 9 10"},
    };
    Analyses analyses;
    for (const Expected &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.name);
        Analysis &analysis = analyses.Of(c.fixture);
        ASSERT_TRUE(analysis.file);
        Proc *proc = Named(*analysis.file, c.name);
        ASSERT_NE(proc, nullptr);
        EXPECT_EQ(proc->opensWindow != 0, c.opens);
        EXPECT_EQ(Registers(proc->inputRegs), c.own);
        BitSet seen(64);
        proc->GetInputRegs(seen);
        EXPECT_EQ(Registers(&seen), c.caller);
        proc->GetChangedRegs(seen);
        if (c.opens) {
            for (int own : {16, 17, 30})
                EXPECT_FALSE(seen.Test(static_cast<uint32_t>(own))) << own << ": a register of the callee's window";
        }
    }
    // The call of fatal(2) passes the constant in the caller's %o0.
    BinaryFile *sparc = analyses.Of("conditions/conditions-sparc-O0").file.get();
    Proc *checked = Named(*sparc, "checked_get");
    ASSERT_NE(checked, nullptr);
    checked->Decompile(sparc, 9);
    String text;
    PrepareOutput(*checked, checked->Analysis());
    checked->Print(text);
    checked->FreeAnalysis();
    EXPECT_NE(std::string(text.Text()).find("@zav fatal@fatal@(2);"), std::string::npos) << text.Text();
}

// A program's own variadic function on every processor (sum_ints(int n,
// ...) of passing.c): it keeps its further argument registers where
// va_arg walks them (ARM pushes r0-r3 next to the stack arguments, MIPS
// stores a1-a3 into their home slots, PowerPC and x86-64 fill a register
// save area, Win64 its home slots), so it is variadic with one named
// register argument and takes no slot of the further ones as a parameter
// (the overflow area va_start points at). Its calls take the registers
// and the outgoing stack stores the caller sets up: 7 arguments in the
// first call, 3 in the second, though the caller sets a register for the
// call after it before it (MIPS a3, Win64 r9). seven, which takes seven
// named ints, is no variadic procedure.
TEST(FrameInference, OwnVariadicProceduresAndTheirCalls)
{
    struct Expected {
        const char *fixture;
        bool registers; // variadic through its argument registers
        const char *params;
    };
    const Expected cases[] = {
        {"callargs/passing-arm-O0", true, "r0"},        {"callargs/passing-arm-O2", true, "r0"},
        {"callargs/passing-mips-O0", true, "r4"},       {"callargs/passing-mips-O2", true, "r4"},
        {"callargs/passing-mipsel-O2", true, "r4"},     {"callargs/passing-ppc-O2", true, "r3"},
        {"callargs/passing-x86_64-O0", true, "r32"},    {"callargs/passing-x86_64-O2", true, "r32"},
        {"callargs/passing-pe64-O2.exe", true, "r30"},  {"callargs/passing-i686-O2", false, "_a4"},
        // SPARC -O0 opens a window and spills %i1-%i5 into their home
        // slots; -O2 stays in its caller's window and spills %o1-%o5.
        {"callargs/passing-sparc-O0", true, "r24"},     {"callargs/passing-sparc-O2", true, "r8"},
    };
    const std::regex first(R"(sum_ints\(6, 1, 2, 3, 4, 5, [^,()]+\);)");
    const std::regex second(R"(sum_ints\(2, [^,()]+, [^,()]+\);)");
    Analyses analyses;
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.fixture);
        Analysis &analysis = analyses.Of(c.fixture);
        ASSERT_TRUE(analysis.file);
        Proc *sum = Named(*analysis.file, "sum_ints");
        Proc *seven = Named(*analysis.file, "seven");
        Proc *main = Named(*analysis.file, "main");
        ASSERT_TRUE(sum && seven && main);
        EXPECT_EQ(sum->variadicRegisters != 0, c.registers);
        EXPECT_EQ(sum->variadicRegisters != 0 || sum->variadic, true);
        EXPECT_EQ(Names(sum->Params()), c.params);
        EXPECT_FALSE(seven->variadicRegisters || seven->variadic);
        int32_t frame = 0;
        const std::string own = Decompiled(*analysis.file, *sum, frame);
        EXPECT_NE(own.find("    ...\n)"), std::string::npos) << own;
        const std::string text = Decompiled(*analysis.file, *main, frame);
        EXPECT_TRUE(std::regex_search(text, first)) << text;
        EXPECT_TRUE(std::regex_search(text, second)) << text;
    }
}

namespace {

// The number of arguments of the first call of `name` in the text (the
// commas at the call's own depth); -1 without such a call.
int ArgumentCount(const std::string &text, const std::string &name)
{
    const std::regex call("(^|[^A-Za-z0-9_])" + name + "\\(");
    std::smatch m;
    if (!std::regex_search(text, m, call))
        return -1;
    size_t at = static_cast<size_t>(m.position(0) + m.length(0));
    int depth = 0;
    int commas = 0;
    bool any = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth-- == 0)
                return any ? commas + 1 : 0;
        } else if (c == ',' && depth == 0) {
            ++commas;
        } else if (c != ' ') {
            any = true;
        }
    }
    return -1;
}

} // namespace

// SPARC calls of passing.c: the words past %o5 that the caller stores at
// [%sp + 92] on are arguments (seven, eight, ten); a double its callee
// takes in a register pair (%i0:%i1 in a window, %o1:%o2 without, stored
// and read back as 8 bytes) is one argument; %o7, which holds the return
// address and which a sibling call copies ("mov %o7,%g1"), is nobody's
// parameter.
TEST(FrameInference, SparcStackWordsPairsAndTheLinkRegister)
{
    struct Expected {
        const char *callee;
        int arguments;
    };
    const Expected calls[] = {{"seven", 7}, {"eight", 8}, {"ten", 10}, {"scale", 2}, {"mix", 4}};
    Analyses analyses;
    for (const char *fixture : {"callargs/passing-sparc-O0", "callargs/passing-sparc-O2"}) {
        SCOPED_TRACE(fixture);
        Analysis &analysis = analyses.Of(fixture);
        ASSERT_TRUE(analysis.file);
        Proc *main = Named(*analysis.file, "main");
        ASSERT_NE(main, nullptr);
        int32_t frame = 0;
        const std::string text = Decompiled(*analysis.file, *main, frame);
        for (const Expected &c : calls)
            EXPECT_EQ(ArgumentCount(text, c.callee), c.arguments) << c.callee << "\n" << text;
        EXPECT_EQ(ArgumentCount(text, "is_odd"), 1) << text;
        // %o7 is register 15, %i7 register 31.
        for (const char *name : {"is_odd", "is_even", "scale", "mix"}) {
            Proc *proc = Named(*analysis.file, name);
            ASSERT_NE(proc, nullptr) << name;
            const std::string params = " " + Names(proc->Params()) + " ";
            EXPECT_EQ(params.find(" r15 "), std::string::npos) << name << ":" << params;
            EXPECT_EQ(params.find(" r31 "), std::string::npos) << name << ":" << params;
        }
    }
}
