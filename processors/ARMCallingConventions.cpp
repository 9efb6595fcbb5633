// The ARM calling conventions' register sets.
#include "processors/ARMCallingConventions.h"

namespace {

const int kChanged[] = {0, 1, 2, 3, 12, -1};
const int kInput[] = {0, 1, 2, 3, -1};
const int kOutput[] = {0, -1};
const int kNone[] = {-1};

} // namespace

void SetARMRegisterSets(CallingConvention &cc)
{
    cc.SetRegisterSets(kChanged, kInput, kOutput, kNone, kARMConventionSetSize);
}

void CreateARMCallingConventions(CallingConvention *out[2])
{
    out[0] = new ARMCdeclCallingConvention();
    out[1] = new ARMThisCallCallingConvention();
}
