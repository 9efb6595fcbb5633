// The calling conventions of the ARM processor (the procedure-call
// standard): "_cdecl" places integer-like arguments in r0-r3, then on the
// stack; "__gccthiscall" (C++ members, `this` first) places them the same
// way; "__thiscall" places nothing. All three share the register sets.
#pragma once

#include "processors/RegisterListCallingConvention.h"

// Size of the ARM conventions' register sets.
const int kARMConventionSetSize = 17;

// Gives a convention the ARM register sets: changed r0-r3, ip, lr and the
// flags; input none (a call reads the registers its arguments are placed
// in, not all four); output r0; no floating-point output.
void SetARMRegisterSets(CallingConvention &cc);

// "_cdecl": r0-r3, then the stack from offset 0 in 4-byte slots.
// An argument of 8 bytes goes in an even-odd pair (r0:r1 or r2:r3), the
// register of the word at the lower address first; past them on the
// stack at an offset that is a multiple of 8, and no register is used
// after it. A float goes where an int goes (the soft-float EABI).
class ARMCdeclCallingConvention : public RegisterListCallingConvention {
public:
    explicit ARMCdeclCallingConvention(const char *name = "_cdecl");
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;
    bool NextRegisterPair(ParamState &state, Type *type, Location *first, Location *second) override;
};

// "__thiscall": places nothing.
class ARMThisCallCallingConvention : public CallingConvention {
public:
    ARMThisCallCallingConvention() : CallingConvention("__thiscall", 0) { SetARMRegisterSets(*this); }
};

// Makes "_cdecl", "__thiscall" and "__gccthiscall", in that order. The
// caller owns them.
void CreateARMCallingConventions(CallingConvention *out[3]);
