// RegisterListCallingConvention: placement from a register list, then the
// stack.
#include "processors/RegisterListCallingConvention.h"

namespace {

// Longest argument-register list read.
const int kMaxRegisters = 16;

} // namespace

RegisterListCallingConvention::RegisterListCallingConvention(const char *text, const ArgumentPlaces &places)
    : CallingConvention(text, 0), places_(places)
{
}

bool RegisterListCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    if (!out) {
        // nextIntReg counts positions in the list.
        state.nextIntReg = 0;
        state.nextFloatReg = 0;
        state.stackOffset = places_.firstStackOffset;
        return true;
    }
    if (!IsIntegerLike(type))
        return false;
    const int *list = places_.registers;
    // The position only advances past registers, so it stops at the end
    // marker.
    if (list && state.nextIntReg >= 0 && state.nextIntReg < kMaxRegisters && list[state.nextIntReg] != -1)
        return PlaceInRegister(out, list[state.nextIntReg++]);
    return PlaceOnStack(state, type, out, places_.slot);
}
