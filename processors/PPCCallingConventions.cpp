// The PowerPC calling conventions.
#include "processors/PPCCallingConventions.h"

#include "binfile/Type.h"

namespace {

// The argument registers r3-r10 in order, ended by -1; kIntegerArguments counts them, and
// state.nextIntReg indexes this list.
const int kArguments[] = {3, 4, 5, 6, 7, 8, 9, 10, -1};
const int kIntegerArguments = 8;
// f1-f8 (f0 is register 37).
const int kFirstFloatArgument = 38;
const int kFloatArguments = 8;
const int kSlot = 4;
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
    // Changed registers as listed above, no input registers, r3 as the only output, and no
    // floating-point output.
    cc.SetRegisterSets(kChanged, kNone, kOutput, kNone, kPPCConventionSetSize);
}

PPCCdeclCallingConvention::PPCCdeclCallingConvention(const char *text) : RegisterListCallingConvention(text, kPlaces)
{
    aggregatesByReference_ = true;
    SetPPCRegisterSets(*this);
}

bool PPCCdeclCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    // Without a type or a place to write to, the base list rules decide alone.
    if (!out || !type)
        return RegisterListCallingConvention::NextArgLocation(state, type, out);
    const int32_t bytes = StackBytes(type, kSlot);
    if (IsFloat(type)) {
        // Floats take f1-f8 in turn: with nextFloatReg 2 the argument goes to register 38 + 2, f3.
        // A negative counter, or one past f8, sends the argument to the stack, and setting the
        // counter to 8 keeps every later float there too.
        if (state.nextFloatReg >= 0 && state.nextFloatReg < kFloatArguments)
            return PlaceInRegister(out, kFirstFloatArgument + state.nextFloatReg++);
        state.nextFloatReg = kFloatArguments;
        // A double is moved to an 8-byte boundary: offset 12 becomes 16. The bound keeps the
        // addition from overflowing.
        if (bytes > kSlot && state.stackOffset % 8 != 0 && state.stackOffset < 0x7FFFFFF0)
            state.stackOffset += kSlot;
        return PlaceOnStack(state, type, out, kSlot);
    }
    if (IsIntegerLike(type) && bytes > kSlot) {
        // A register pair starts at r3, r5, r7 or r9; past r10 the value
        // goes to an 8-byte aligned stack slot and no register is used.
        if (state.nextIntReg % 2 != 0)
            ++state.nextIntReg;
        if (state.nextIntReg + 1 < kIntegerArguments) {
            state.nextIntReg += 2;
            return false;
        }
        // Once the pair does not fit, every later integer-like argument goes to the stack as well.
        state.nextIntReg = kIntegerArguments;
        if (state.stackOffset % 8 != 0 && state.stackOffset < 0x7FFFFFF0)
            state.stackOffset += kSlot;
        return PlaceOnStack(state, type, out, kSlot);
    }
    return RegisterListCallingConvention::NextArgLocation(state, type, out);
}

bool PPCCdeclCallingConvention::NextRegisterPair(ParamState &state, Type *type, Location *first, Location *second)
{
    // Only an 8-byte integer-like argument takes a pair.
    if (!first || !second || !type || !IsIntegerLike(type) || StackBytes(type, kSlot) != 2 * kSlot)
        return false;
    int next = state.nextIntReg;
    if (next < 0)
        return false;
    // Example: next 3 (r6 free) becomes 4, giving kArguments[4] and [5], r7:r8. Next 6 gives
    // r9:r10, and next 7 becomes 8, which fails the test below.
    if (next % 2 != 0)
        ++next;
    if (next + 1 >= kIntegerArguments)
        return false;
    state.nextIntReg = next + 2;
    return PlaceInRegister(first, kArguments[next]) && PlaceInRegister(second, kArguments[next + 1]);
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
