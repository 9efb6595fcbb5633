// The calling conventions of the SPARC processor (the 32-bit ABI, seen
// from the caller): "_cdecl" places integer-like arguments in %o0-%o5,
// then on the stack; "__gccthiscall" (C++ members, `this` first) places
// them the same way.
#pragma once

#include "processors/RegisterListCallingConvention.h"

// Size of the SPARC conventions' register sets (its register count).
const int kSparcConventionSetSize = 34;

// "_cdecl" (or another name with the same rule): %o0-%o5, then the stack
// from offset 92 (past the register-window save area and the hidden
// structure pointer) in 4-byte slots. Changed %g1, %o0-%o5, %o7 and the
// condition codes; input none (a call reads the registers its arguments
// are placed in); output %o0.
class SparcCdeclCallingConvention : public RegisterListCallingConvention {
public:
    explicit SparcCdeclCallingConvention(const char *name = "_cdecl");
    // A double or long long passed in the next two of %o0-%o5 (a variadic
    // call's): the word at the lower address in the first.
    bool NextRegisterPair(ParamState &state, Type *type, Location *first, Location *second) override;
};

// Makes "_cdecl" and "__gccthiscall", in that order. The caller owns them.
void CreateSparcCallingConventions(CallingConvention *out[2]);
