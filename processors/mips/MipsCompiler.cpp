// MIPSCompiler: the "gcc" compiler model of the MIPS processors.
#include "processors/mips/MipsCompiler.h"

#include "binfile/Demangler.h"

bool MIPSCompiler::FindNextProcStart(Address &, BinaryFile *) { return false; }

void MIPSCompiler::Demangle(const String &in, String &out) { DemangleName(in, out); }
