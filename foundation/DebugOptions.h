// The debug options file's numeric keys for every layer. The file belongs
// to the workspace, which installs the reader; without one every key is 0.
#pragma once

#include <cstdint>

// Reads a key's number from the debug options file (0 when absent).
using DebugOptionReader = int32_t (*)(const char *key);

// Installs the reader (nullptr removes it); returns the one it replaces.
DebugOptionReader SetDebugOptionReader(DebugOptionReader reader);

// The number under `key` in the debug options file's "info" section, read
// afresh at every call; 0 when it or the file is absent.
int32_t GetDebugOptionInt(const char *key);
