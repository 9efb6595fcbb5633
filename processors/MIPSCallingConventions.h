// The two calling conventions of the MIPS processors: "_cdecl" places
// integer-like arguments in $a0-$a3 and then on the stack; "__thiscall"
// places nothing. Both have empty register sets.
#pragma once

#include "processors/CallingConvention.h"

// MIPS register numbers the conventions place arguments in.
enum MIPSConventionRegister : int32_t {
    kMIPSA0 = 4,
    kMIPSA3 = 7,
};

// Size of the MIPS conventions' register sets.
const int kMIPSConventionSetSize = 36;

// "_cdecl": integer-like arguments in $a0-$a3, then on the stack from
// offset 0 in 4-byte slots; other arguments are not placed.
class MIPSCdeclCallingConvention : public CallingConvention {
public:
    MIPSCdeclCallingConvention();
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;
};

// "__thiscall": places nothing.
class MIPSThisCallCallingConvention : public CallingConvention {
public:
    MIPSThisCallCallingConvention();
};

// Makes "_cdecl" and "__thiscall", in that order. The caller owns them.
void CreateMIPSCallingConventions(CallingConvention *out[2]);
