// The calling conventions of the MIPS processors (o32): "_cdecl" places
// integer-like arguments in $a0-$a3 and then on the stack, and leading
// floating-point arguments in $f12 and $f14; "__gccthiscall" (C++ members,
// `this` first) places them the same way; "__thiscall" places nothing. All
// three share the register sets.
#pragma once

#include "processors/CallingConvention.h"

// MIPS register numbers the conventions place arguments in.
enum MIPSConventionRegister : int32_t {
    kMIPSA0 = 4,
    kMIPSA3 = 7,
    kMIPSF0 = 35,  // the floating-point registers f0-f31 follow
    kMIPSF12 = 47,
};

// Size of the MIPS conventions' register sets: the processor's register
// count (the general registers, pc, flags, _cmp and f0-f31).
const int kMIPSConventionSetSize = 67;

// Gives a convention the MIPS register sets: changed AT, v0-v1, a0-a3,
// t0-t9, ra, the two condition registers and f0-f19; input none (a call
// reads the registers its arguments are placed in); output v0;
// floating-point output f0.
void SetMIPSRegisterSets(CallingConvention &cc);

// "_cdecl": integer-like arguments in $a0-$a3, then on the stack from
// offset 16 (past the four registers' home slots) in 4-byte slots. A
// floating-point argument before any other goes to $f12, a second one to
// $f14, each taking the integer registers' slots as well (one for a float,
// two for a double, from an even one); a floating-point argument after all
// four slots goes to the stack, a double at an offset that is a multiple
// of 8. Any other argument (a floating-point one that would lie in
// integer registers) is not placed.
class MIPSCdeclCallingConvention : public CallingConvention {
public:
    explicit MIPSCdeclCallingConvention(const char *name = "_cdecl");
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;
    // An argument of 8 bytes in integer registers (a double after another
    // argument, a long long) takes $a0:$a1 or $a2:$a3.
    bool NextRegisterPair(ParamState &state, Type *type, Location *first, Location *second) override;
    // A struct's words take a0-a3 from the next on, the rest the stack.
    bool NextAggregateRegisters(ParamState &state, Type *type, std::vector<Location> &words) override;
    // $a0-$a3 the positions 0-3 (one word each); $f12 the first, $f14 the
    // second (two floats, or a double after a double).
    int ArgumentPositionOf(int reg) const override;
};

// "__thiscall": places nothing.
class MIPSThisCallCallingConvention : public CallingConvention {
public:
    MIPSThisCallCallingConvention();
};

// Makes "_cdecl", "__thiscall" and "__gccthiscall", in that order. The
// caller owns them.
void CreateMIPSCallingConventions(CallingConvention *out[3]);
