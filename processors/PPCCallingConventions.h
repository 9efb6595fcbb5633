// The two calling conventions of the PowerPC processor. They place no
// arguments and have empty register sets.
#pragma once

#include "processors/CallingConvention.h"

// Size of the PowerPC conventions' register sets (its register count).
const int kPPCConventionSetSize = 36;

// "_cdecl": places nothing.
class PPCCdeclCallingConvention : public CallingConvention {
public:
    PPCCdeclCallingConvention();
};

// "__thiscall": places nothing.
class PPCThisCallCallingConvention : public CallingConvention {
public:
    PPCThisCallCallingConvention();
};

// Makes "_cdecl" and "__thiscall", in that order. The caller owns them.
void CreatePPCCallingConventions(CallingConvention *out[2]);
