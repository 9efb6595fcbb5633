// A dynamic library loaded for one symbol.
#pragma once

#include "foundation/String.h"

// Loads the library at `path` with every symbol resolved at once and looks
// up one symbol in it; a library whose lookup fails is unloaded again.
class HostDLL {
public:
    HostDLL(const char *path, const char *symbolName);
    HostDLL(const HostDLL &) = delete;
    HostDLL &operator=(const HostDLL &) = delete;
    ~HostDLL();

    const String &Path() const { return path_; }
    // The address found for the symbol, or null.
    void *Symbol() const { return symbol_; }
    bool IsLoaded() const { return handle_ != nullptr; }

private:
    String path_;
    void *symbol_ = nullptr;
    void *handle_ = nullptr; // library handle, null when not loaded
};
