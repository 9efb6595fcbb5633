// The MIPS calling conventions.
#include "processors/MIPSCallingConventions.h"

#include <cstdint>
#include <vector>

#include "ircore/Location.h"

namespace {

const int kSlot = 4;
// AT (1), v0-v1 (2-3), a0-a3 (4-7), t0-t7 (8-15), t8-t9 (24-25), ra (31,
// the call's own link), flags (33), the comparison register (34) and the
// floating-point registers the callee need not keep, f0-f19 (35-54).
const int kChanged[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 24, 25, 31, 33, 34,
                        35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, -1};
const int kOutput[] = {2, -1};
const int kFloatOutput[] = {kMIPSF0, -1};
const int kNone[] = {-1};
// The floating-point argument registers: f12, f14.
const int kFloatArguments = 2;

} // namespace

void SetMIPSRegisterSets(CallingConvention &cc)
{
    cc.SetRegisterSets(kChanged, kNone, kOutput, kFloatOutput, kMIPSConventionSetSize);
}

MIPSCdeclCallingConvention::MIPSCdeclCallingConvention(const char *text) : CallingConvention(text, 0)
{
    SetMIPSRegisterSets(*this);
}

bool MIPSCdeclCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    if (!out) {
        state.nextIntReg = kMIPSA0;
        // Floating-point argument registers used so far; kFloatArguments
        // once another argument came first.
        state.nextFloatReg = 0;
        // The four argument registers keep home slots at the bottom of
        // the argument area: the fifth argument is at 16.
        state.stackOffset = 4 * kSlot;
        return true;
    }
    if (IsFloat(type)) {
        const bool isDouble = StackBytes(type, kSlot) > kSlot;
        int next = state.nextIntReg;
        if (isDouble && next <= kMIPSA3 && (next - kMIPSA0) % 2 != 0)
            ++next;
        if (next > kMIPSA3) {
            // Past the registers' slots: on the stack, a double aligned.
            if (isDouble && state.stackOffset % 8 != 0 && state.stackOffset < 0x7FFFFFF0)
                state.stackOffset += kSlot;
            state.nextIntReg = next;
            state.nextFloatReg = kFloatArguments;
            return PlaceOnStack(state, type, out, kSlot);
        }
        state.nextIntReg = next + (isDouble ? 2 : 1);
        if (state.nextFloatReg < 0 || state.nextFloatReg >= kFloatArguments)
            return false; // in integer registers: not a place of one register
        return PlaceInRegister(out, kMIPSF12 + 2 * state.nextFloatReg++);
    }
    if (IsAggregate(type)) {
        std::vector<Location> words;
        if (NextAggregateRegisters(state, type, words))
            return false;
        state.nextFloatReg = kFloatArguments;
        return PlaceOnStack(state, type, out, kSlot);
    }
    if (!IsIntegerLike(type))
        return false;
    state.nextFloatReg = kFloatArguments;
    if (state.nextIntReg >= kMIPSA0 && state.nextIntReg <= kMIPSA3)
        return PlaceInRegister(out, state.nextIntReg++);
    return PlaceOnStack(state, type, out, kSlot);
}

bool MIPSCdeclCallingConvention::NextRegisterPair(ParamState &state, Type *type, Location *first, Location *second)
{
    if (!first || !second || !type || StackBytes(type, kSlot) != 2 * kSlot || (!IsFloat(type) && !IsIntegerLike(type)))
        return false;
    // A double that no other argument precedes goes in $f12 or $f14.
    if (IsFloat(type) && state.nextFloatReg >= 0 && state.nextFloatReg < kFloatArguments)
        return false;
    int next = state.nextIntReg;
    if ((next - kMIPSA0) % 2 != 0)
        ++next;
    if (next < kMIPSA0 || next + 1 > kMIPSA3)
        return false;
    state.nextIntReg = next + 2;
    state.nextFloatReg = kFloatArguments;
    return PlaceInRegister(first, next) && PlaceInRegister(second, next + 1);
}

bool MIPSCdeclCallingConvention::NextAggregateRegisters(ParamState &state, Type *type, std::vector<Location> &words)
{
    if (!IsAggregate(type) || state.nextIntReg < kMIPSA0 || state.nextIntReg > kMIPSA3)
        return false;
    words.clear();
    int32_t left = StackBytes(type, kSlot) / kSlot;
    while (left > 0 && state.nextIntReg <= kMIPSA3) {
        Location word;
        PlaceInRegister(&word, state.nextIntReg++);
        words.push_back(word);
        --left;
    }
    state.nextFloatReg = kFloatArguments;
    // The words past a3 go on the stack, after the registers' home slots.
    if (left > 0 && state.stackOffset >= 0 && state.stackOffset <= INT32_MAX - left * kSlot)
        state.stackOffset += left * kSlot;
    return true;
}

int MIPSCdeclCallingConvention::ArgumentPositionOf(int reg) const
{
    if (reg >= kMIPSA0 && reg <= kMIPSA3)
        return reg - kMIPSA0;
    if (reg == kMIPSF12 || reg == kMIPSF12 + 2)
        return (reg - kMIPSF12) / 2;
    return -1;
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
