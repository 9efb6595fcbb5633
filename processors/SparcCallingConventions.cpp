// The SPARC calling conventions.
#include "processors/SparcCallingConventions.h"

namespace {

const int kArguments[] = {8, 9, 10, 11, 12, 13, -1};
const ArgumentPlaces kPlaces{kArguments, 92, 4};
// %g1 (1), %o0-%o5 (8-13), %o7 (15, the call's own link), flags (33).
const int kChanged[] = {1, 8, 9, 10, 11, 12, 13, 15, 33, -1};
const int kOutput[] = {8, -1};
const int kNone[] = {-1};

} // namespace

SparcCdeclCallingConvention::SparcCdeclCallingConvention(const char *text) : RegisterListCallingConvention(text, kPlaces)
{
    SetRegisterSets(kChanged, kNone, kOutput, kNone, kSparcConventionSetSize);
}

void CreateSparcCallingConventions(CallingConvention *out[2])
{
    out[0] = new SparcCdeclCallingConvention();
    out[1] = new SparcCdeclCallingConvention("__gccthiscall");
}
