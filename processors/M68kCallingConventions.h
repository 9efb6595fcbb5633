// The calling conventions of the m68k processor (the System V ABI):
// "_cdecl" places every argument on the stack; "__gccthiscall" (C++
// members, `this` first) does the same.
#pragma once

#include "processors/RegisterListCallingConvention.h"

// Size of the m68k conventions' register sets (its register count).
const int kM68kConventionSetSize = 18;

// "_cdecl" (or another name with the same rule): the stack from offset 4
// (past the return address) in 4-byte slots. Changed d0, d1, a0, a1 and
// the status register; input none; output d0.
class M68kCdeclCallingConvention : public RegisterListCallingConvention {
public:
    explicit M68kCdeclCallingConvention(const char *name = "_cdecl");
};

// Makes "_cdecl" and "__gccthiscall", in that order. The caller owns them.
void CreateM68kCallingConventions(CallingConvention *out[2]);
