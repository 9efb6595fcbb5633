// The two calling conventions of the x86_64 processor: "__linux" (System V)
// and "__ms" (Windows), with the registers a call may change and the
// result register rax; no input set (a call reads the registers its
// arguments are placed in).
#pragma once

#include "processors/CallingConvention.h"

// x86_64 register numbers the conventions place arguments in.
enum X86_64ConventionRegister : int32_t {
    kX64Rax = 28,
    kX64Rcx = 30,
    kX64Rdx = 31,
    kX64Rdi = 32,
    kX64Rsi = 33,
    kX64R8 = 36,
    kX64R9 = 37,
    kX64Xmm0 = 55,
    kX64Xmm3 = 58,
    kX64Xmm7 = 62,
    kX64RegsExhausted = -1, // end marker of the integer registers
};

// Size of the x86_64 conventions' register sets.
const int kX86_64ConventionSetSize = 72;

// "__linux": integers and everything not floating in rdi, rsi, rdx, rcx,
// r8, r9; floating in xmm0-xmm7; then the stack from offset 8 in 8-byte
// slots. Changed rax, rcx, rdx, rsi, rdi, r8-r11, the flags, the x87
// registers and xmm0-xmm15; output rax, floating-point output xmm0. A call
// of a variadic procedure sets al to the number of xmm registers used.
class X86_64LinuxCallingConvention : public CallingConvention {
public:
    X86_64LinuxCallingConvention();
    // Clears the callee-cleans field and answers false.
    bool CalleeCleansStack() const override;
    // A struct of up to 16 bytes goes in one or two integer registers
    // when both are free (NextAggregateRegisters), else on the stack, as
    // a larger one always does. (A struct of floating-point members, which
    // goes in vector registers, is not told apart.)
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;
    bool NextAggregateRegisters(ParamState &state, Type *type, std::vector<Location> &words) override;
    // A variadic callee learns in al how many of xmm0-xmm7 carry arguments.
    int VectorCountRegister() const override { return kX64Rax; }
    int VectorArgumentRegister(int index) const override
    {
        return index >= 0 && index <= kX64Xmm7 - kX64Xmm0 ? kX64Xmm0 + index : -1;
    }
};

// "__ms": the first four arguments by position, each in rcx, rdx, r8, r9
// when not floating, in xmm0-xmm3 when floating (f(double, int): xmm0,
// edx); then the stack from offset 40 in 8-byte slots, past the home slots
// the caller reserves for the four. Changed rax,
// rcx, rdx, r8-r11, the flags, the x87 registers and xmm0-xmm5; output
// rax, floating-point output xmm0.
class X86_64MSCallingConvention : public CallingConvention {
public:
    X86_64MSCallingConvention();
    // Clears the callee-cleans field and answers false.
    bool CalleeCleansStack() const override;
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;
    bool PlacesByPosition() const override { return true; }
    // rcx, rdx, r8 and r9 are kept in the slots from offset 8 up, by position.
    int32_t HomeSlotOffset(int position) const override
    {
        return position >= 0 && position < 4 ? 8 + 8 * position : -1;
    }
};

// Makes "__linux" and "__ms", in that order. The caller owns them.
void CreateX86_64CallingConventions(CallingConvention *out[2]);
