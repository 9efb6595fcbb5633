// The calling conventions of the MIPS processors (o32): "_cdecl" places
// integer-like arguments in $a0-$a3 and then on the stack; "__gccthiscall"
// (C++ members, `this` first) places them the same way; "__thiscall"
// places nothing. All three share the register sets.
#pragma once

#include "processors/CallingConvention.h"

// MIPS register numbers the conventions place arguments in.
enum MIPSConventionRegister : int32_t {
    kMIPSA0 = 4,
    kMIPSA3 = 7,
};

// Size of the MIPS conventions' register sets.
const int kMIPSConventionSetSize = 36;

// Gives a convention the MIPS register sets: changed AT, v0-v1, a0-a3,
// t0-t9, ra and the two condition registers; input none (a call reads the
// registers its arguments are placed in); output v0.
void SetMIPSRegisterSets(CallingConvention &cc);

// "_cdecl": integer-like arguments in $a0-$a3, then on the stack from
// offset 0 in 4-byte slots; other arguments are not placed.
class MIPSCdeclCallingConvention : public CallingConvention {
public:
    explicit MIPSCdeclCallingConvention(const char *name = "_cdecl");
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;
};

// "__thiscall": places nothing.
class MIPSThisCallCallingConvention : public CallingConvention {
public:
    MIPSThisCallCallingConvention();
};

// Makes "_cdecl", "__thiscall" and "__gccthiscall", in that order. The
// caller owns them.
void CreateMIPSCallingConventions(CallingConvention *out[3]);
