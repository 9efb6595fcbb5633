// The procedure pipeline: the steps the optimisation level enables, in
// their fixed order, with the trace headings, the restart of the whole
// sequence and the statistics.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "decompiler/Proc.h"
#include "foundation/String.h"
#include "foundation/Trace.h"
#include "ir/ProjectServices.h"
#include "ir/TempCounter.h"

namespace {

// The levels whose steps are built: 0, 1 and the structuring of level 5
// (levels 2 to 4 run the steps of level 1). A level above the highest
// built runs these and says so in the procedure's text.
constexpr int32_t kHighestBuiltLevel = 5;
constexpr int32_t kStructuringLevel = 5;

// The built level whose steps run for the level asked.
int32_t BuiltLevel(int32_t level)
{
    if (level <= 0)
        return 0;
    if (level < kStructuringLevel)
        return 1;
    return kHighestBuiltLevel;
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

// Saves the temporary counter, sets it to 0 and restores it at the end,
// also when an exception passes.
class TempCounterScope {
public:
    TempCounterScope() : saved_(gTempCounter) { gTempCounter = 0; }
    ~TempCounterScope() { gTempCounter = saved_; }
    TempCounterScope(const TempCounterScope &) = delete;
    TempCounterScope &operator=(const TempCounterScope &) = delete;

private:
    int saved_;
};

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

    flags &= ~static_cast<uint32_t>(kProcRestart);
    bool structured = false;
    BuildIR();
    if (!blocks.IsEmpty() && entryBlock) {
        if (ranLevel >= 1) {
            TranslateIdioms();
            TraceDump("------- Translate Idioms --------\n");
            LocationsToSymbols();
            TraceDump("------- Locations to Symbols --------\n");
            AssignCallResults();
            TraceDump("------- Assign Call Results --------\n");
        }
        CreateIfStatements();
        if (ranLevel >= kStructuringLevel) {
            TraceDump("------- Created if Statements --------\n");
            StructureStatements();
            TraceDump("------- Statements Structuring --------\n");
            structured = true;
        }
    }
    TempsToLocalVars();
    if (structured)
        TraceDump("------- Temps to Local Vars --------\n");

    CollectStatistics();
    restart.Done();
    return true;
}
