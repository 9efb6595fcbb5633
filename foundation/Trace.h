// The trace log's entry points for every layer. The log itself belongs to
// the project; the shell installs the hook that reaches it, and without a
// hook nothing is traced.
#pragma once

// How the trace functions reach the log: whether a log is open, and adding
// text to it. Both are called only while installed.
struct TraceHook {
    bool (*isTracing)();
    void (*append)(const char *text);
};

// Installs the hook (nullptr removes it); returns the one it replaces.
const TraceHook *SetTraceHook(const TraceHook *hook);

// Whether a trace log is open.
bool IsTracing();
// Appends the text (nullptr as "") to the trace log while tracing.
void Trace(const char *text);
