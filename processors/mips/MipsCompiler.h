// MIPSCompiler: the "gcc" compiler model of the MIPS processors. It finds
// no procedures by prologue, finds main through the C library's start-up
// code and demangles names with the name demangler.
#pragma once

#include "processors/GlibcCompiler.h"

// The one compiler model each MIPS processor keeps.
class MIPSCompiler : public GlibcCompiler {
public:
    explicit MIPSCompiler(Processor *cpu) : GlibcCompiler("gcc", cpu, GlibcStartup::kMips) {}

    // No prologue scan: false, the address untouched.
    bool FindNextProcStart(Address &address, BinaryFile *file) override;
    // The name demangler's text of the input.
    void Demangle(const String &in, String &out) override;
};
