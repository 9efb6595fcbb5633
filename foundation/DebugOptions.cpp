// The debug options reader: forwarded to the installed one, if any.
#include "foundation/DebugOptions.h"

namespace {
// Constant-initialised, so it is valid before any static constructor runs.
DebugOptionReader gReader = nullptr;
} // namespace

DebugOptionReader SetDebugOptionReader(DebugOptionReader reader)
{
    DebugOptionReader old = gReader;
    gReader = reader;
    return old;
}

int32_t GetDebugOptionInt(const char *key) { return gReader ? gReader(key) : 0; }
