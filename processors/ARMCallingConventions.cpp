// The ARM calling conventions: argument places and register sets.
#include "processors/ARMCallingConventions.h"

#include "binfile/Type.h"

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

namespace {

const int kARMArgumentRegisters = 4;
const int kARMSlot = 4;

// Whether an argument of the type takes two words (8 bytes).
bool TakesTwoWords(const Type *type)
{
    return type && (CallingConvention::IsIntegerLike(type) || CallingConvention::IsFloat(type)) &&
           CallingConvention::StackBytes(type, kARMSlot) == 2 * kARMSlot;
}

} // namespace

bool ARMCdeclCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    // Without a floating-point unit (the soft-float EABI) a float goes
    // where an int of its size goes.
    if (out && IsFloat(type) && StackBytes(type, kARMSlot) == kARMSlot) {
        struct Word {
            Type type;
            Word()
            {
                type.kind = kTypeInteger;
                type.size = kARMSlot;
            }
        };
        static Word word;
        return RegisterListCallingConvention::NextArgLocation(state, &word.type, out);
    }
    if (!out || !TakesTwoWords(type))
        return RegisterListCallingConvention::NextArgLocation(state, type, out);
    // Two words: a pair left is no one register's place; past the pairs
    // the stack from an 8-byte boundary, and no register after it.
    const int next = state.nextIntReg + (state.nextIntReg % 2);
    if (next >= 0 && next + 1 < kARMArgumentRegisters)
        return false;
    state.nextIntReg = kARMArgumentRegisters;
    if (state.stackOffset % 8 != 0 && state.stackOffset >= 0 && state.stackOffset < 0x7FFFFFF0)
        state.stackOffset += kARMSlot;
    return PlaceOnStack(state, type, out, kARMSlot);
}

bool ARMCdeclCallingConvention::NextRegisterPair(ParamState &state, Type *type, Location *first, Location *second)
{
    if (!first || !second || !TakesTwoWords(type))
        return false;
    const int next = state.nextIntReg + (state.nextIntReg % 2);
    if (next < 0 || next + 1 >= kARMArgumentRegisters)
        return false;
    state.nextIntReg = next + 2;
    return PlaceInRegister(first, kArguments[next]) && PlaceInRegister(second, kArguments[next + 1]);
}

void CreateARMCallingConventions(CallingConvention *out[3])
{
    out[0] = new ARMCdeclCallingConvention();
    out[1] = new ARMThisCallCallingConvention();
    out[2] = new ARMCdeclCallingConvention("__gccthiscall");
}
