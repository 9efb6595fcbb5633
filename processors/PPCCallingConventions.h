// The calling conventions of the PowerPC processor (the 32-bit System V
// ABI): "_cdecl" places integer-like arguments in r3-r10, then on the
// stack; "__gccthiscall" (C++ members, `this` first) places them the same
// way; "__thiscall" places nothing. All three share the register sets.
#pragma once

#include "processors/RegisterListCallingConvention.h"

// Size of the PowerPC conventions' register sets (its register count).
const int kPPCConventionSetSize = 76;

// Gives a convention the PowerPC register sets: changed r0, r3-r12, the
// volatile condition-register fields, lr and ctr; input none (a call reads the registers
// its arguments are placed in); output r3.
void SetPPCRegisterSets(CallingConvention &cc);

// "_cdecl": integer-like arguments in r3-r10, floating-point ones in
// f1-f8, then the stack from offset 8 in 4-byte slots (a double there
// aligned to 8 bytes). A long long takes a pair of registers (r3:r4,
// r5:r6, r7:r8, r9:r10; an even register left over is skipped), which no
// one place holds: NextArgLocation does not place it, NextRegisterPair
// does (the high word, at the lower address, in the first register).
class PPCCdeclCallingConvention : public RegisterListCallingConvention {
public:
    explicit PPCCdeclCallingConvention(const char *name = "_cdecl");
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;
    bool NextRegisterPair(ParamState &state, Type *type, Location *first, Location *second) override;
};

// "__thiscall": places nothing.
class PPCThisCallCallingConvention : public CallingConvention {
public:
    PPCThisCallCallingConvention();
};

// Makes "_cdecl", "__thiscall" and "__gccthiscall", in that order. The
// caller owns them.
void CreatePPCCallingConventions(CallingConvention *out[3]);
