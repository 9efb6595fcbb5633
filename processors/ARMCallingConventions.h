// The two calling conventions of the ARM processor. They place no
// arguments; their register sets name r0-r3 and ip.
#pragma once

#include "processors/CallingConvention.h"

// Size of the ARM conventions' register sets.
const int kARMConventionSetSize = 17;

// Gives a convention the ARM register sets: changed r0-r3 and ip, input
// r0-r3, output r0, no floating-point output.
void SetARMRegisterSets(CallingConvention &cc);

// "_cdecl": places nothing.
class ARMCdeclCallingConvention : public CallingConvention {
public:
    ARMCdeclCallingConvention() : CallingConvention("_cdecl", 0) { SetARMRegisterSets(*this); }
};

// "__thiscall": places nothing.
class ARMThisCallCallingConvention : public CallingConvention {
public:
    ARMThisCallCallingConvention() : CallingConvention("__thiscall", 0) { SetARMRegisterSets(*this); }
};

// Makes "_cdecl" and "__thiscall", in that order. The caller owns them.
void CreateARMCallingConventions(CallingConvention *out[2]);
