// The x86_64 calling conventions: argument placement. System V counts the
// integer and the floating registers apart; Windows gives each argument
// position one register, an integer or a floating one (the second argument
// is rdx or xmm1, never both). A stack argument takes its size rounded up
// to 8-byte slots.
#include "processors/X86_64CallingConventions.h"

#include <vector>

#include "ircore/Location.h"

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

// rax (28), rcx (30), rdx (31), rsi (33), rdi (32), r8-r11 (36-39), eflags
// (9), rflags (45), fp0-fp7 and their flags (46-54), xmm0-xmm15 (55-70).
const int kLinuxChanged[] = {28, 30, 31, 32, 33, 36, 37, 38, 39, 9, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54,
                             55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, -1};
// The same without rsi and rdi, and xmm0-xmm5 only.
const int kMSChanged[] = {28, 30, 31, 36, 37, 38, 39, 9, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54,
                          55, 56, 57, 58, 59, 60, -1};
const int kOutput[] = {28, -1};
const int kFloatOutput[] = {kX64Xmm0, -1};
const int kNone[] = {-1};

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

// Windows: the argument at position i goes to the i-th integer register or
// to xmm<i>; both registers of the position are used up either way.
bool PlaceByPosition(ParamState &state, Type *type, Location *out)
{
    if (!InList(kMSOrder, state.nextIntReg) || state.nextFloatReg < kX64Xmm0 || state.nextFloatReg > kX64Xmm3)
        return CallingConvention::PlaceOnStack(state, type, out, kSlot);
    const int32_t integer = state.nextIntReg;
    const int32_t floating = state.nextFloatReg;
    state.nextIntReg = NextInList(kMSOrder, integer);
    state.nextFloatReg = floating + 1;
    return CallingConvention::PlaceInRegister(out, CallingConvention::IsFloat(type) ? floating : integer);
}

} // namespace

X86_64LinuxCallingConvention::X86_64LinuxCallingConvention() : CallingConvention("__linux", 0)
{
    SetRegisterSets(kLinuxChanged, kNone, kOutput, kFloatOutput, kX86_64ConventionSetSize);
}

X86_64MSCallingConvention::X86_64MSCallingConvention() : CallingConvention("__ms", 0)
{
    SetRegisterSets(kMSChanged, kNone, kOutput, kFloatOutput, kX86_64ConventionSetSize);
}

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
    if (IsAggregate(type)) {
        std::vector<Location> words;
        if (NextAggregateRegisters(state, type, words))
            return false;
        return PlaceOnStack(state, type, out, kSlot);
    }
    return Place(state, type, out, kLinuxOrder, kX64Xmm7);
}

bool X86_64LinuxCallingConvention::NextAggregateRegisters(ParamState &state, Type *type, std::vector<Location> &words)
{
    const int32_t bytes = IsAggregate(type) ? StackBytes(type, kSlot) : 0;
    if (bytes <= 0 || bytes > 2 * kSlot || !InList(kLinuxOrder, state.nextIntReg))
        return false;
    const int32_t second = NextInList(kLinuxOrder, state.nextIntReg);
    if (bytes > kSlot && !InList(kLinuxOrder, second))
        return false;
    words.clear();
    Location word;
    PlaceInRegister(&word, state.nextIntReg);
    words.push_back(word);
    state.nextIntReg = second;
    if (bytes > kSlot) {
        PlaceInRegister(&word, second);
        words.push_back(word);
        state.nextIntReg = NextInList(kLinuxOrder, second);
    }
    return true;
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
    return PlaceByPosition(state, type, out);
}

void CreateX86_64CallingConventions(CallingConvention *out[2])
{
    out[0] = new X86_64LinuxCallingConvention();
    out[1] = new X86_64MSCallingConvention();
}
