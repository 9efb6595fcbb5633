// The x86_64 calling conventions: argument placement. The integer and the
// floating registers are counted separately; a stack argument takes its
// size rounded up to 8-byte slots.
#include "processors/X86_64CallingConventions.h"

namespace {

const int kSlot = 8;

// The integer register after `reg` in `order` (ended by the end marker);
// the end marker for a register not in the list.
int32_t NextInList(const int32_t *order, int32_t reg)
{
    for (int i = 0; order[i] != kX64RegsExhausted; ++i)
        if (order[i] == reg)
            return order[i + 1];
    return kX64RegsExhausted;
}

bool InList(const int32_t *order, int32_t reg)
{
    for (int i = 0; order[i] != kX64RegsExhausted; ++i)
        if (order[i] == reg)
            return true;
    return false;
}

const int32_t kLinuxOrder[] = {kX64Rdi, kX64Rsi, kX64Rdx, kX64Rcx, kX64R8, kX64R9, kX64RegsExhausted};
const int32_t kMSOrder[] = {kX64Rcx, kX64Rdx, kX64R8, kX64R9, kX64RegsExhausted};

bool Place(ParamState &state, Type *type, Location *out, const int32_t *order, int32_t lastFloat)
{
    if (CallingConvention::IsFloat(type)) {
        if (state.nextFloatReg >= kX64Xmm0 && state.nextFloatReg <= lastFloat)
            return CallingConvention::PlaceInRegister(out, state.nextFloatReg++);
    } else if (InList(order, state.nextIntReg)) {
        int32_t reg = state.nextIntReg;
        state.nextIntReg = NextInList(order, reg);
        return CallingConvention::PlaceInRegister(out, reg);
    }
    return CallingConvention::PlaceOnStack(state, type, out, kSlot);
}

} // namespace

bool X86_64LinuxCallingConvention::CalleeCleansStack() const
{
    // The objects are made non-const by their processor.
    const_cast<X86_64LinuxCallingConvention *>(this)->calleeCleans = 0;
    return false;
}

bool X86_64LinuxCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    if (!out) {
        state.nextIntReg = kX64Rdi;
        state.nextFloatReg = kX64Xmm0;
        state.stackOffset = 8;
        return true;
    }
    if (!type)
        return false;
    return Place(state, type, out, kLinuxOrder, kX64Xmm7);
}

bool X86_64MSCallingConvention::CalleeCleansStack() const
{
    const_cast<X86_64MSCallingConvention *>(this)->calleeCleans = 0;
    return false;
}

bool X86_64MSCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    if (!out) {
        state.nextIntReg = kX64Rcx;
        state.nextFloatReg = kX64Xmm0;
        state.stackOffset = 40;
        return true;
    }
    if (!type)
        return false;
    return Place(state, type, out, kMSOrder, kX64Xmm3);
}

void CreateX86_64CallingConventions(CallingConvention *out[2])
{
    out[0] = new X86_64LinuxCallingConvention();
    out[1] = new X86_64MSCallingConvention();
}
