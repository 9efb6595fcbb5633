// The engine's error hook. It records the report for inspection and
// otherwise does nothing.
#include "foundation/ReportError.h"

#include <cstring>

namespace {
int gReportCount = 0;
char gLastReport[256];
} // namespace

void ReportError(const char *message)
{
    ++gReportCount;
    if (!message)
        message = "";
    std::strncpy(gLastReport, message, sizeof gLastReport - 1);
    gLastReport[sizeof gLastReport - 1] = '\0';
}

int ReportedErrorCount() { return gReportCount; }

const char *LastReportedError() { return gLastReport; }

void ResetReportedErrors()
{
    gReportCount = 0;
    gLastReport[0] = '\0';
}
