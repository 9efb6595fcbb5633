// The trace functions: forwarded to the installed hook, if any.
#include "foundation/Trace.h"

namespace {
// Constant-initialised, so it is valid before any static constructor runs.
const TraceHook *gTraceHook = nullptr;
} // namespace

const TraceHook *SetTraceHook(const TraceHook *hook)
{
    const TraceHook *old = gTraceHook;
    gTraceHook = hook;
    return old;
}

bool IsTracing() { return gTraceHook && gTraceHook->isTracing && gTraceHook->isTracing(); }

void Trace(const char *text)
{
    if (IsTracing() && gTraceHook->append)
        gTraceHook->append(text ? text : "");
}
