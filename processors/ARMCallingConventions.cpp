// The ARM calling conventions: argument places and register sets.
#include "processors/ARMCallingConventions.h"

namespace {

const int kArguments[] = {0, 1, 2, 3, -1};
const ArgumentPlaces kPlaces{kArguments, 0, 4};
// r0-r3, ip (12), lr (14, the call's own link) and the flags (16).
const int kChanged[] = {0, 1, 2, 3, 12, 14, 16, -1};
const int kOutput[] = {0, -1};
const int kNone[] = {-1};

} // namespace

void SetARMRegisterSets(CallingConvention &cc)
{
    cc.SetRegisterSets(kChanged, kNone, kOutput, kNone, kARMConventionSetSize);
}

ARMCdeclCallingConvention::ARMCdeclCallingConvention(const char *text) : RegisterListCallingConvention(text, kPlaces)
{
    SetARMRegisterSets(*this);
}

void CreateARMCallingConventions(CallingConvention *out[3])
{
    out[0] = new ARMCdeclCallingConvention();
    out[1] = new ARMThisCallCallingConvention();
    out[2] = new ARMCdeclCallingConvention("__gccthiscall");
}
