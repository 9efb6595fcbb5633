// The SPARC calling conventions.
#include "processors/SparcCallingConventions.h"

namespace {

const int kArguments[] = {8, 9, 10, 11, 12, 13, -1};
const ArgumentPlaces kPlaces{kArguments, 92, 4};
// %g1 (1), %o0-%o5 (8-13), %o7 (15, the call's own link), flags (33).
const int kChanged[] = {1, 8, 9, 10, 11, 12, 13, 15, 33, -1};
const int kOutput[] = {8, -1};
const int kNone[] = {-1};
// Argument registers %o0-%o5.
constexpr int kArgumentRegisters = 6;
constexpr int kSlot = 4;

// A double or a long long: two words.
bool TakesTwoWords(const Type *type)
{
    return type && (CallingConvention::IsIntegerLike(type) || CallingConvention::IsFloat(type)) &&
           CallingConvention::StackBytes(type, kSlot) == 2 * kSlot;
}

} // namespace

bool SparcCdeclCallingConvention::NextRegisterPair(ParamState &state, Type *type, Location *first, Location *second)
{
    // The two words go in the next two %o registers, whichever they are
    // (no even register first); a double with one register left is split
    // between %o5 and the stack, no pair.
    if (!first || !second || !TakesTwoWords(type))
        return false;
    const int next = state.nextIntReg;
    if (next < 0 || next + 1 >= kArgumentRegisters)
        return false;
    state.nextIntReg = next + 2;
    return PlaceInRegister(first, kArguments[next]) && PlaceInRegister(second, kArguments[next + 1]);
}

SparcCdeclCallingConvention::SparcCdeclCallingConvention(const char *text) : RegisterListCallingConvention(text, kPlaces)
{
    aggregatesByReference_ = true;
    SetRegisterSets(kChanged, kNone, kOutput, kNone, kSparcConventionSetSize);
}

void CreateSparcCallingConventions(CallingConvention *out[2])
{
    out[0] = new SparcCdeclCallingConvention();
    out[1] = new SparcCdeclCallingConvention("__gccthiscall");
}
