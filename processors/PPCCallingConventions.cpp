// The PowerPC calling conventions.
#include "processors/PPCCallingConventions.h"

namespace {

const int kNone[] = {-1};

} // namespace

PPCCdeclCallingConvention::PPCCdeclCallingConvention() : CallingConvention("_cdecl", 0)
{
    SetRegisterSets(kNone, kNone, kNone, kNone, kPPCConventionSetSize);
}

PPCThisCallCallingConvention::PPCThisCallCallingConvention() : CallingConvention("__thiscall", 0)
{
    SetRegisterSets(kNone, kNone, kNone, kNone, kPPCConventionSetSize);
}

void CreatePPCCallingConventions(CallingConvention *out[2])
{
    out[0] = new PPCCdeclCallingConvention();
    out[1] = new PPCThisCallCallingConvention();
}
