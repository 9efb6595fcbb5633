// The engine's error hook: internal failures ("out of memory",
// "out of bounds access", ...) are reported here; the caller then skips the
// operation that failed.
#pragma once

// Report an internal failure. Shows nothing and returns.
void ReportError(const char *message);

// Number of reports since start (or since ResetReportedErrors); for tests.
int ReportedErrorCount();
// Text of the last report, "" when there was none; for tests.
const char *LastReportedError();
// Forget earlier reports; for tests.
void ResetReportedErrors();
