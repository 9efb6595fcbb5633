// The 32-bit x86 calling conventions: register sets and argument placement.
//
// Placement (offsets count from the return address at 0; a stack argument
// takes its size rounded up to 4-byte slots):
//   stack (_cdecl, __syscall, __pascal, __stdcall, __WatcomFastcall,
//          __gccthiscall)                 4, 8, 12 ...
//   __thiscall                            first integer-like in ecx, then stack
//   __fastcall                            integer-like in ecx, edx, then stack
//   __optlink, __BorlandFastcall          integer-like in eax, edx, ecx;
//                                         floating in fp0-fp3; then stack
#include "processors/X86CallingConventions.h"

#include "ircore/Location.h"

namespace {

const int kSlot = 4;

// The lists end with -1 and hold register numbers. The input set is empty, and the floating-point
// output is kX86Fp0.
const int kChanged[] = {0, 2, 3, 9, 10, 12, 13, 27, 18, 19, 22, 23, 24, 25, -1};
const int kInput[] = {-1};
const int kOutput[] = {0, -1};
const int kFloatOutput[] = {46, -1};

// Restart of the stack conventions.
bool StackPlacement(ParamState &state, Type *type, Location *out)
{
    // Stack offsets count from the return address at 0, so the first argument is at 4.
    if (!out) {
        state.stackOffset = kSlot;
        return true;
    }
    // A null type is not placed, and the stack offset does not move.
    if (!type)
        return false;
    return CallingConvention::PlaceOnStack(state, type, out, kSlot);
}

} // namespace

void SetX86RegisterSets(CallingConvention &cc)
{
    cc.SetRegisterSets(kChanged, kInput, kOutput, kFloatOutput, kX86ConventionSetSize);
}

// calleeCleans passes through unchanged, so subclasses choose caller- or callee-cleans by the
// value they forward.
X86BaseCallingConvention::X86BaseCallingConvention(const char *text, int32_t cleans)
    : CallingConvention(text, cleans)
{
    SetX86RegisterSets(*this);
}

bool X86BaseCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    return StackPlacement(state, type, out);
}

// This class derives straight from CallingConvention, so it repeats the register sets and stack
// placement of X86BaseCallingConvention with cleans set to 1.
X86StdCallCallingConvention::X86StdCallCallingConvention() : CallingConvention("__stdcall", 1)
{
    SetX86RegisterSets(*this);
}

bool X86StdCallCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    return StackPlacement(state, type, out);
}

bool X86ThisCallCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    if (!out) {
        state.nextIntReg = kX86Ecx;
        state.stackOffset = kSlot;
        return true;
    }
    if (!type)
        return false;
    // Only an integer-like argument takes ecx. For (double, int), the double goes to offset 4 and
    // takes 8 bytes, and the int goes to ecx. Once ecx is used, the marker sends every later
    // argument to the stack.
    if (IsIntegerLike(type) && state.nextIntReg == kX86Ecx) {
        state.nextIntReg = kX86RegsExhausted;
        return PlaceInRegister(out, kX86Ecx);
    }
    return PlaceOnStack(state, type, out, kSlot);
}

bool X86FastCallCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    if (!out) {
        state.nextIntReg = kX86Ecx;
        state.stackOffset = kSlot;
        return true;
    }
    if (!type)
        return false;
    // nextIntReg steps ecx, edx, then the end marker; after that, integer-like arguments fall
    // through to the stack like any other type.
    if (IsIntegerLike(type)) {
        if (state.nextIntReg == kX86Ecx) {
            state.nextIntReg = kX86Edx;
            return PlaceInRegister(out, kX86Ecx);
        }
        if (state.nextIntReg == kX86Edx) {
            state.nextIntReg = kX86RegsExhausted;
            return PlaceInRegister(out, kX86Edx);
        }
    }
    return PlaceOnStack(state, type, out, kSlot);
}

bool X86OptLinkCallingConvention::NextArgLocation(ParamState &state, Type *type, Location *out)
{
    if (!out) {
        state.nextIntReg = kX86Eax;
        state.nextFloatReg = kX86Fp0;
        state.stackOffset = kSlot;
        return true;
    }
    if (!type)
        return false;
    if (IsIntegerLike(type)) {
        int32_t reg = state.nextIntReg;
        // The end marker (1) matches none of eax, ecx or edx, so the default case leads to the
        // stack. For (int, double, int, int, int) the places are eax, fp0, edx, ecx, then offset
        // 4.
        switch (reg) {
        case kX86Eax: state.nextIntReg = kX86Edx; return PlaceInRegister(out, reg);
        case kX86Edx: state.nextIntReg = kX86Ecx; return PlaceInRegister(out, reg);
        case kX86Ecx: state.nextIntReg = kX86RegsExhausted; return PlaceInRegister(out, reg);
        default: break;
        }
    } else if (IsFloat(type) && state.nextFloatReg >= kX86Fp0 && state.nextFloatReg < kX86FpEnd) {
        return PlaceInRegister(out, state.nextFloatReg++);
    }
    return PlaceOnStack(state, type, out, kSlot);
}

void CreateX86CallingConventions(CallingConvention *out[kX86ConventionCount])
{
    // The order matches the list in the header, and each object is new, so the caller must delete
    // all ten.
    out[0] = new X86CdeclCallingConvention();
    out[1] = new X86SysCallCallingConvention();
    out[2] = new X86OptLinkCallingConvention();
    out[3] = new X86PascalCallingConvention();
    out[4] = new X86StdCallCallingConvention();
    out[5] = new X86FastCallCallingConvention();
    out[6] = new X86BorlandFastCallCallingConvention();
    out[7] = new X86WatcomFastCallCallingConvention();
    out[8] = new X86GccThisCallCallingConvention();
    out[9] = new X86ThisCallCallingConvention();
}
