// CompilerInfo: the model of one compiler's code layout, which the
// processor consults to find procedures nothing reached and to label the
// compiler's start-up structures.
#pragma once

#include "foundation/Address.h"
#include "foundation/String.h"

class BinaryFile;

// The base compiler model: it finds nothing and recognises nothing.
class CompilerInfo {
public:
    explicit CompilerInfo(const char *name) : name(name) {}
    CompilerInfo(const CompilerInfo &) = delete;
    CompilerInfo &operator=(const CompilerInfo &) = delete;
    virtual ~CompilerInfo();

    // Moves `address` to the start of the next procedure the model's
    // prologue patterns find after it; false when there is none.
    virtual bool FindNextProcStart(Address &address, BinaryFile *file);
    // Recognises the compiler's start-up at the entry and labels its
    // structures; false when the entry is not the model's.
    virtual bool AnalyzeEntry(Address entry, BinaryFile *file);
    // Copies the input text to the output (an input without text empties
    // the output).
    virtual void Demangle(const String &in, String &out);

    String name; // "msvc6", "msvb6", "gcc"
};
