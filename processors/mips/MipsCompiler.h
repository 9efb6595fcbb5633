// MIPSCompiler: the "gcc" compiler model of the MIPS processors. It finds
// no procedures by prologue and demangles names with the name demangler.
#pragma once

#include "processors/CompilerInfo.h"

// The one compiler model each MIPS processor keeps.
class MIPSCompiler : public CompilerInfo {
public:
    MIPSCompiler() : CompilerInfo("gcc") {}

    // No prologue scan: false, the address untouched.
    bool FindNextProcStart(Address &address, BinaryFile *file) override;
    // The name demangler's text of the input.
    void Demangle(const String &in, String &out) override;
};
