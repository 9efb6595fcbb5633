// The ten calling conventions of the 32-bit x86 processor: the stack
// conventions, "__thiscall", "__fastcall" and the register conventions
// "__optlink" and "__BorlandFastcall".
#pragma once

#include "processors/CallingConvention.h"

// x86 register numbers the conventions place arguments in.
enum X86ConventionRegister : int32_t {
    kX86Eax = 0,
    kX86RegsExhausted = 1, // end marker of the integer registers
    kX86Ecx = 2,
    kX86Edx = 3,
    kX86Fp0 = 46,          // fp0-fp3 are 46-49, as in the register-definition table
    kX86FpEnd = 50,
};

// Size of the x86 conventions' register sets.
const int kX86ConventionSetSize = 72;

// Gives a convention the register sets shared by all ten x86 conventions:
// changed eax, ecx, edx, eflags and their parts; input none; output eax;
// floating-point output fp0.
void SetX86RegisterSets(CallingConvention &cc);

// Stack placement: every argument goes to the stack, from offset 4, taking
// its size rounded up to 4-byte slots. No object of this class alone.
class X86BaseCallingConvention : public CallingConvention {
public:
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;

protected:
    X86BaseCallingConvention(const char *name, int32_t calleeCleans);
};

// "_cdecl": stack; the caller cleans.
class X86CdeclCallingConvention : public X86BaseCallingConvention {
public:
    X86CdeclCallingConvention() : X86CdeclCallingConvention("_cdecl", 0) {}

protected:
    X86CdeclCallingConvention(const char *name, int32_t calleeCleans)
        : X86BaseCallingConvention(name, calleeCleans) {}
};

// "__syscall": stack.
class X86SysCallCallingConvention : public X86CdeclCallingConvention {
public:
    X86SysCallCallingConvention() : X86CdeclCallingConvention("__syscall", 0) {}
};

// "__optlink": integers in eax, edx, ecx, floating arguments in fp0-fp3,
// the rest on the stack.
class X86OptLinkCallingConvention : public X86CdeclCallingConvention {
public:
    X86OptLinkCallingConvention() : X86CdeclCallingConvention("__optlink", 0) {}
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;

protected:
    X86OptLinkCallingConvention(const char *name, int32_t calleeCleans)
        : X86CdeclCallingConvention(name, calleeCleans) {}
};

// "__pascal": stack.
class X86PascalCallingConvention : public X86CdeclCallingConvention {
public:
    X86PascalCallingConvention() : X86CdeclCallingConvention("__pascal", 0) {}
};

// "__stdcall": stack; the callee cleans.
class X86StdCallCallingConvention : public CallingConvention {
public:
    X86StdCallCallingConvention();
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;
};

// "__fastcall": integers in ecx, edx, the rest on the stack; the callee cleans.
class X86FastCallCallingConvention : public X86CdeclCallingConvention {
public:
    X86FastCallCallingConvention() : X86CdeclCallingConvention("__fastcall", 1) {}
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;
};

// "__BorlandFastcall": placed as "__optlink"; the callee cleans.
class X86BorlandFastCallCallingConvention : public X86OptLinkCallingConvention {
public:
    X86BorlandFastCallCallingConvention() : X86OptLinkCallingConvention("__BorlandFastcall", 1) {}
};

// "__WatcomFastcall": stack.
class X86WatcomFastCallCallingConvention : public X86CdeclCallingConvention {
public:
    X86WatcomFastCallCallingConvention() : X86CdeclCallingConvention("__WatcomFastcall", 0) {}
};

// "__gccthiscall": stack.
class X86GccThisCallCallingConvention : public X86CdeclCallingConvention {
public:
    X86GccThisCallCallingConvention() : X86CdeclCallingConvention("__gccthiscall", 0) {}
};

// "__thiscall": the first integer-like argument in ecx, the rest on the
// stack; the callee cleans.
class X86ThisCallCallingConvention : public X86CdeclCallingConvention {
public:
    X86ThisCallCallingConvention() : X86CdeclCallingConvention("__thiscall", 1) {}
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;
};

// Number of x86 conventions.
const int kX86ConventionCount = 10;

// Makes the ten x86 conventions in list order: "_cdecl", "__syscall",
// "__optlink", "__pascal", "__stdcall", "__fastcall", "__BorlandFastcall",
// "__WatcomFastcall", "__gccthiscall", "__thiscall". The caller owns them.
void CreateX86CallingConventions(CallingConvention *out[kX86ConventionCount]);
