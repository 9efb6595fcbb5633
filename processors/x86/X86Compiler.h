// X86Compiler: the "msvc6" compiler model of the x86 processors, which
// finds procedures nothing reached by the compiler's prologue patterns.
#pragma once

#include "processors/CompilerInfo.h"

// Prologue patterns, tested at every byte after the address:
//   90 90 90 90 90 8B FF 55 8B EC  five nops, mov edi,edi; push ebp; mov ebp,esp -> the 8B FF
//   55 8B EC 83 C4                 push ebp; mov ebp,esp; add esp,imm8            -> the 55
//   55 8B EC 81 EC                 push ebp; mov ebp,esp; sub esp,imm32           -> the 55
//   CC CC 55 8B EC                 int3 fill, push ebp; mov ebp,esp               -> the 55
class X86Compiler : public CompilerInfo {
public:
    X86Compiler() : CompilerInfo("msvc6") {}

    // Scans the section holding address + 1 for the next prologue; on
    // success the address names its first byte.
    bool FindNextProcStart(Address &address, BinaryFile *file) override;
};
