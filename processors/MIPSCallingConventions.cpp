// The MIPS calling conventions.
#include "processors/MIPSCallingConventions.h"

namespace {

const int kSlot = 4;
// AT (1), v0-v1 (2-3), a0-a3 (4-7), t0-t7 (8-15), t8-t9 (24-25), ra (31,
// the call's own link), flags (33) and the comparison register (34).
const int kChanged[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 31, 33, 34, -1};
const int kOutput[] = {2, -1};
const int kNone[] = {-1};

} // namespace

void SetMIPSRegisterSets(CallingConvention &cc)
{
    cc.SetRegisterSets(kChanged, kNone, kOutput, kNone, kMIPSConventionSetSize);
}

MIPSCdeclCallingConvention::MIPSCdeclCallingConvention(const char *text) : CallingConvention(text, 0)
{
    SetMIPSRegisterSets(*this);
}

bool MIPSCdeclCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    if (!out) {
        state.nextIntReg = kMIPSA0;
        state.nextFloatReg = 4; // no floating argument is placed
        // The four argument registers keep home slots at the bottom of
        // the argument area: the fifth argument is at 16.
        state.stackOffset = 4 * kSlot;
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
    SetMIPSRegisterSets(*this);
}

void CreateMIPSCallingConventions(CallingConvention *out[3])
{
    out[0] = new MIPSCdeclCallingConvention();
    out[1] = new MIPSThisCallCallingConvention();
    out[2] = new MIPSCdeclCallingConvention("__gccthiscall");
}
