// The procedure pipeline: the table of steps with the levels that run
// them, in their fixed order, with the trace headings, the restart of the
// whole sequence and the statistics.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "decompiler/FloatConstants.h"
#include "decompiler/FloatResults.h"
#include "decompiler/FrameWordReads.h"
#include "decompiler/StackConstantArguments.h"
#include "decompiler/PairResults.h"
#include "decompiler/WordPairStores.h"
#include "decompiler/IndexedAccess.h"
#include "decompiler/Proc.h"
#include "decompiler/ProcPipeline.h"
#include "decompiler/TypeAnalyzer.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "ir/AnalysisLimit.h"
#include "decompiler/dataflow/DataFlow.h"
#include "ir/PrintSwitches.h"
#include "ir/ProjectServices.h"
#include "ircore/TempCounter.h"

namespace {

// The level whose steps run for the level asked: every level is built;
// a level at or below 0 runs level 0.
int32_t BuiltLevel(int32_t level)
{
    return level <= 0 ? 0 : level;
}

// A level from the debug options: leading blanks, a sign, digits; no
// digits give 0; kept within 32 bits.
int32_t LevelFromText(const char *text)
{
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Gives the procedure its restart flag back as it was when an exception
// ends the pipeline.
class RestartFlagGuard {
public:
    explicit RestartFlagGuard(uint32_t &flags) : flags_(flags), saved_(flags & kProcRestart) {}
    ~RestartFlagGuard()
    {
        if (!done_)
            flags_ = (flags_ & ~static_cast<uint32_t>(kProcRestart)) | saved_;
    }
    void Done() { done_ = true; }
    RestartFlagGuard(const RestartFlagGuard &) = delete;
    RestartFlagGuard &operator=(const RestartFlagGuard &) = delete;

private:
    uint32_t &flags_;
    uint32_t saved_;
    bool done_ = false;
};

// What the steps of one pass share: the level, and the type analyzer from
// the cast simplification to the end of the pass (it goes also when a
// step throws).
struct PipelineRun {
    int32_t level;
    std::unique_ptr<TypeAnalyzer> types;
};

// One step of the pipeline after the intermediate code is built.
struct PipelineStep {
    const char *name;    // the step it runs
    int32_t lowest;      // the lowest level that runs it
    int32_t highest;     // the highest level that runs it
    void (*run)(Proc &proc, PipelineRun &run);
    const char *heading; // the trace dump after the step; none for no dump
    bool mayRestart;     // a restart flag it sets starts the sequence again
};

constexpr int32_t kBelowAll = INT32_MIN;
constexpr int32_t kAboveAll = INT32_MAX;

// The steps in their fixed order, after the intermediate-code build (its
// own table, kBuildSteps in ProcCode.cpp) and before the statistics; a
// level runs each row whose range holds it, each level adding to the one
// below:
//   0 and below  if statements, local variables for temporaries
//   1            + idiom translation, locations to symbols, call results
//   2            + propagation of temporaries, frame references, return
//                  duplication
//   3            + expression propagation (dead assignments go above 8),
//                  constant folding
//   4            + call parameters (if statements and local variables
//                  after them)
//   (from 1, after the values are known: the level's last propagation,
//   folding and call parameters, addresses to symbols)
//   5            + statement simplification, structuring
//   6 and above  + type analysis
// The two propagation rows run the data-flow analysis, which uncolors the
// registers (a register reused for unrelated values becomes one location
// per value) itself, between making the call arguments and its rounds.
const PipelineStep kPipelineSteps[] = {
    {"TranslateIdioms", 1, kAboveAll, [](Proc &p, PipelineRun &) { p.TranslateIdioms(); },
     "------- Translate Idioms --------\n", false},
    {"LocationsToSymbols", 1, kAboveAll, [](Proc &p, PipelineRun &r) { p.LocationsToSymbols(r.level < 3); },
     "------- Locations to Symbols --------\n", false},
    {"AssignCallResults", 1, kAboveAll, [](Proc &p, PipelineRun &) { p.AssignCallResults(); },
     "------- Assign Call Results --------\n", false},
    {"PropagateTemps", 2, kAboveAll, [](Proc &p, PipelineRun &) { p.PropagateTemps(); }, nullptr, true},
    {"RemoveFrameReferences", 2, kAboveAll, [](Proc &p, PipelineRun &) { p.RemoveFrameReferences(); },
     "------- Removed Frame References --------\n", false},
    {"DuplicateReturns", 2, kAboveAll, [](Proc &p, PipelineRun &) { p.DuplicateReturns(); },
     "------- Fill Stack Holes --------\n", false},
    {"AddressesToSymbols", 1, 2, [](Proc &p, PipelineRun &) { p.AddressesToSymbols(); }, nullptr, false},
    {"PropagateExpressions", 3, kAboveAll, [](Proc &p, PipelineRun &r) { p.PropagateExpressions(r.level); },
     nullptr, true},
    {"FoldConstants", 3, kAboveAll, [](Proc &p, PipelineRun &) { p.FoldConstants(); }, nullptr, false},
    {"AddressesToSymbols", 3, 3, [](Proc &p, PipelineRun &) { p.AddressesToSymbols(); }, nullptr, false},
    {"CreateIfStatements", kBelowAll, 3, [](Proc &p, PipelineRun &) { p.CreateIfStatements(); }, nullptr, false},
    {"TempsToLocalVars", kBelowAll, 3, [](Proc &p, PipelineRun &) { p.TempsToLocalVars(); }, nullptr, false},
    // The call parameters: the values the last propagation knows go into
    // the calls' arguments, then the stack-pointer arithmetic left over,
    // a stub's arguments handed on, and the halves of wide arguments.
    {"PropagateIntoCalls", 4, kAboveAll,
     [](Proc &p, PipelineRun &) {
         if (!p.Analysis().dataFlow)
             return;
         p.Analysis().dataFlow->PropagateIntoCalls();
         // No later step reads the data flow: it goes here rather than at
         // the end of the run (the type analysis of a large procedure
         // needs the room), unless the liveness annotation will print its
         // sets.
         if (!gShowLiveness) {
             delete p.Analysis().dataFlow;
             p.Analysis().dataFlow = nullptr;
         }
     },
     nullptr, false},
    {"RemoveStackPointerNoise", 4, kAboveAll, [](Proc &p, PipelineRun &) { p.RemoveStackPointerNoise(); }, nullptr,
     false},
    {"ForwardStubArguments", 4, kAboveAll, [](Proc &p, PipelineRun &) { p.ForwardStubArguments(); }, nullptr,
     false},
    {"JoinWideArguments", 4, kAboveAll,
     [](Proc &p, PipelineRun &) {
         p.JoinRegisterPairArguments();
         p.JoinWideArguments();
         p.JoinPairResults();
     },
     "------- Calls Parameters --------\n", false},
    {"AddressesToSymbols", 4, kAboveAll, [](Proc &p, PipelineRun &) { p.AddressesToSymbols(); }, nullptr, false},
    // Calls of procedures that fill the structure their first argument
    // points to assign it instead.
    {"AssignHiddenResults", 4, kAboveAll, [](Proc &p, PipelineRun &) { p.AssignHiddenResults(); }, nullptr, false},
    // A floating-point call result the renaming left in its register.
    {"FloatResultsToTemps", 4, kAboveAll, [](Proc &p, PipelineRun &) { FloatResultsToTemps(p); }, nullptr, false},
    // An 8-byte result left in the result register pair (ARM soft-float).
    {"PairResultsToTemps", 4, kAboveAll, [](Proc &p, PipelineRun &) { PairResultsToTemps(p); }, nullptr, false},
    // Its two words stored one after the other, or copied word by word
    // from one variable to another: one store or copy of the value.
    {"JoinWordPairStores", 4, kAboveAll,
     [](Proc &p, PipelineRun &) {
         JoinWordPairStores(p);
         JoinWordPairCopies(p);
     },
     nullptr, false},
    {"CreateIfStatements", 4, kAboveAll, [](Proc &p, PipelineRun &) { p.CreateIfStatements(); },
     "------- Created if Statements --------\n", false},
    {"TempsToLocalVars", 4, 4, [](Proc &p, PipelineRun &) { p.TempsToLocalVars(); }, nullptr, false},
    {"SimplifyStatements", 5, kAboveAll, [](Proc &p, PipelineRun &) { p.SimplifyStatements(); }, nullptr, false},
    {"StructureStatements", 5, kAboveAll, [](Proc &p, PipelineRun &) { p.StructureStatements(); },
     "------- Statements Structuring --------\n", false},
    {"TempsToLocalVars", 5, kAboveAll, [](Proc &p, PipelineRun &) { p.TempsToLocalVars(); },
     "------- Temps to Local Vars --------\n", false},
    // The type analysis: the casts simplified, the values of
    // single-assignment temporaries put into their uses (constants put
    // there may fold into addresses), the analyzer's run, and the indexed
    // accesses into variables the types show.
    {"SimplifyCasts", 6, kAboveAll,
     [](Proc &p, PipelineRun &r) {
         r.types.reset(new TypeAnalyzer(&p));
         r.types->SimplifyCasts();
     },
     nullptr, false},
    {"ComputeFrame", 6, kAboveAll,
     [](Proc &p, PipelineRun &) {
         const bool values = p.ComputeFrame();
         // A local's words read through address temporaries (a structure
         // copied word by word) read the locals.
         const bool words = FrameWordReadsThroughTemps(p);
         if (values || words)
             p.AddressesToSymbols();
     },
     nullptr, false},
    {"RunTypeAnalyzer", 6, kAboveAll,
     [](Proc &p, PipelineRun &r) {
         // Marked first: an analysis that throws may have typed some already.
         p.NoteTypedVariables();
         r.types->Run();
     },
     nullptr, false},
    // Constants the types show to be floating-point values.
    {"FoldFloatConstants", 6, kAboveAll, [](Proc &p, PipelineRun &) { FoldFloatConstants(p); }, nullptr, false},
    // What the types leave as "*(T *)(&v + i * n)" reads as v's elements.
    {"IndexVariableAccesses", 6, kAboveAll, [](Proc &p, PipelineRun &) { IndexVariableAccesses(p); }, nullptr,
     false},
    // A procedure that fills the structure its caller's buffer holds
    // returns that structure (after the types: the value returned tells
    // nothing of the buffer's type).
    {"ReturnHiddenResult", 4, kAboveAll, [](Proc &p, PipelineRun &) { p.ReturnHiddenResult(); }, nullptr, false},
    // The words of a struct passed by value as one argument (last: the
    // values of the words are final here).
    {"JoinStructArguments", 4, kAboveAll,
     [](Proc &p, PipelineRun &) {
         p.NameStructParametersAtAddress();
         p.JoinStructArguments();
         p.PassWholeStructAddresses();
     },
     nullptr, false},
    // A constant in a stack slot wider than the parameter it passes.
    {"NarrowStackConstantArguments", 4, kAboveAll, [](Proc &p, PipelineRun &) { NarrowStackConstantArguments(p); },
     nullptr, false},
};

bool RunsAt(const PipelineStep &step, int32_t level) { return level >= step.lowest && level <= step.highest; }

// Runs the level's steps in order, each followed by its trace dump; false
// when a step asked for a restart (the steps after it do not run).
bool RunLevelSteps(Proc &proc, int32_t level)
{
    PipelineRun run{level, nullptr};
    for (const PipelineStep &step : kPipelineSteps) {
        if (!RunsAt(step, level))
            continue;
        step.run(proc, run);
        if (step.mayRestart && (proc.flags & kProcRestart))
            return false;
        if (step.heading)
            proc.TraceDump(step.heading);
    }
    return true;
}

// Gives the procedure back, when its run ends, what its callers read of
// its returns: the bytes of arguments it removes and the flags saying
// whether it removes them. Its own run finds them again in its returns;
// left behind, they would change how the callers decompiled after it
// count their stack.
class CallerFactsGuard {
public:
    explicit CallerFactsGuard(Proc &proc)
        : proc_(proc), paramStackSize_(proc.paramStackSize), returnPopBytes_(proc.returnPopBytes),
          flags_(proc.flags & kMask)
    {
    }
    ~CallerFactsGuard()
    {
        proc_.paramStackSize = paramStackSize_;
        proc_.returnPopBytes = returnPopBytes_;
        proc_.flags = (proc_.flags & ~kMask) | flags_;
    }
    CallerFactsGuard(const CallerFactsGuard &) = delete;
    CallerFactsGuard &operator=(const CallerFactsGuard &) = delete;

private:
    static constexpr uint32_t kMask = kProcCalleePops | kProcBareReturn | kProcMixedReturns;
    Proc &proc_;
    int32_t paramStackSize_;
    int32_t returnPopBytes_;
    uint32_t flags_;
};

} // namespace

std::vector<const char *> PipelineStepNames(int32_t level)
{
    std::vector<const char *> names;
    for (const PipelineStep &step : kPipelineSteps)
        if (RunsAt(step, BuiltLevel(level)))
            names.push_back(step.name);
    return names;
}

bool Proc::Decompile(BinaryFile *targetFile, int32_t level)
{
    file = targetFile;
    ProjectServices *services = GetProjectServices();
    if (services) {
        services->OpenTraceLog();
        String value;
        if (services->GetDebugOption("level", value))
            level = LevelFromText(value.Text());
    }
    askedLevel = level;
    ranLevel = BuiltLevel(level);

    TempCounterScope temps;
    ProcScope current(this);
    RestartFlagGuard restart(flags);
    CallerFactsGuard callerFacts(*this);
    Trace("***************** Decompiling *******************\n\n");

    RunSteps(ranLevel);

    CollectStatistics();
    // The liveness annotation prints the statements' sets, which the last
    // data-flow object holds: it then stays until the next run.
    if (!gShowLiveness) {
        delete analysis_.dataFlow;
        analysis_.dataFlow = nullptr;
    }
    restart.Done();
    return true;
}

void Proc::RunSteps(int32_t level)
{
    // A restart rebuilds the intermediate code and runs the sequence
    // again; each restart follows a newly recorded call destination, so
    // the restarts are bounded by the procedure's code.
    PassLimit passes("pipeline restarts", PassLimit::ForSize(codeSize));
    for (;;) {
        passes.Next();
        flags &= ~static_cast<uint32_t>(kProcRestart);
        BuildIR();
        if (analysis_.blocks.IsEmpty() || !analysis_.entryBlock) {
            TempsToLocalVars();
            return;
        }
        if (RunLevelSteps(*this, level))
            return;
    }
}
