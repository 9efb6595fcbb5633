// The procedure pipeline: the steps the optimisation level enables, in
// their fixed order, with the trace headings, the restart of the whole
// sequence and the statistics.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "decompiler/Proc.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "ir/AnalysisLimit.h"
#include "decompiler/dataflow/DataFlow.h"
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

} // namespace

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
    Trace("***************** Decompiling *******************\n\n");

    RunSteps(ranLevel);

    CollectStatistics();
    delete dataFlow;
    dataFlow = nullptr;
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
        // A variable the former run made and then dropped from the locals
        // (its last use removed) is made again by this one.
        DeleteUnlistedVariables();
        if (blocks.IsEmpty() || !entryBlock) {
            TempsToLocalVars();
            return;
        }
        if (level >= 1) {
            TranslateIdioms();
            TraceDump("------- Translate Idioms --------\n");
            LocationsToSymbols();
            TraceDump("------- Locations to Symbols --------\n");
            AssignCallResults();
            TraceDump("------- Assign Call Results --------\n");
        }
        if (level >= 2) {
            PropagateTemps();
            if (flags & kProcRestart)
                continue;
            RemoveFrameReferences();
            TraceDump("------- Removed Frame References --------\n");
            DuplicateReturns();
            TraceDump("------- Fill Stack Holes --------\n");
        }
        if (level >= 3) {
            // Dead assignments go when the level is above 8.
            PropagateExpressions(level);
            if (flags & kProcRestart)
                continue;
            FoldConstants();
        }
        if (level < 4) {
            CreateIfStatements();
            TempsToLocalVars();
            return;
        }
        CallsParameters();
        TraceDump("------- Calls Parameters --------\n");
        CreateIfStatements();
        TraceDump("------- Created if Statements --------\n");
        if (level == 4) {
            TempsToLocalVars();
            return;
        }
        SimplifyStatements();
        StructureStatements();
        TraceDump("------- Statements Structuring --------\n");
        TempsToLocalVars();
        TraceDump("------- Temps to Local Vars --------\n");
        if (level > 5)
            AnalyzeTypes();
        return;
    }
}
