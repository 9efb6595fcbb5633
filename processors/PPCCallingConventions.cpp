// The PowerPC calling conventions.
#include "processors/PPCCallingConventions.h"

namespace {

const int kArguments[] = {3, 4, 5, 6, 7, 8, 9, 10, -1};
const ArgumentPlaces kPlaces{kArguments, 8, 4};
// r0, r3-r12, the volatile condition-register fields cr0 (33), cr1
// (69) and cr5-cr7 (73-75), lr (34, the call's own link), ctr (35) and
// the carry (36).
const int kChanged[] = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 33, 34, 35, 36, 69, 73, 74, 75, -1};
const int kOutput[] = {3, -1};
const int kNone[] = {-1};

} // namespace

void SetPPCRegisterSets(CallingConvention &cc)
{
    cc.SetRegisterSets(kChanged, kNone, kOutput, kNone, kPPCConventionSetSize);
}

PPCCdeclCallingConvention::PPCCdeclCallingConvention(const char *text) : RegisterListCallingConvention(text, kPlaces)
{
    SetPPCRegisterSets(*this);
}

PPCThisCallCallingConvention::PPCThisCallCallingConvention() : CallingConvention("__thiscall", 0)
{
    SetPPCRegisterSets(*this);
}

void CreatePPCCallingConventions(CallingConvention *out[3])
{
    out[0] = new PPCCdeclCallingConvention();
    out[1] = new PPCThisCallCallingConvention();
    out[2] = new PPCCdeclCallingConvention("__gccthiscall");
}
