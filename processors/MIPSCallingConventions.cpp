// The MIPS calling conventions.
#include "processors/MIPSCallingConventions.h"

namespace {

const int kSlot = 4;
const int kNone[] = {-1};

} // namespace

MIPSCdeclCallingConvention::MIPSCdeclCallingConvention() : CallingConvention("_cdecl", 0)
{
    SetRegisterSets(kNone, kNone, kNone, kNone, kMIPSConventionSetSize);
}

bool MIPSCdeclCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    if (!out) {
        state.nextIntReg = kMIPSA0;
        state.nextFloatReg = 4; // no floating argument is placed
        state.stackOffset = 0;
        return true;
    }
    if (!IsIntegerLike(type))
        return false;
    if (state.nextIntReg >= kMIPSA0 && state.nextIntReg <= kMIPSA3)
        return PlaceInRegister(out, state.nextIntReg++);
    return PlaceOnStack(state, type, out, kSlot);
}

MIPSThisCallCallingConvention::MIPSThisCallCallingConvention() : CallingConvention("__thiscall", 0)
{
    SetRegisterSets(kNone, kNone, kNone, kNone, kMIPSConventionSetSize);
}

void CreateMIPSCallingConventions(CallingConvention *out[2])
{
    out[0] = new MIPSCdeclCallingConvention();
    out[1] = new MIPSThisCallCallingConvention();
}
