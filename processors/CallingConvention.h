// CallingConvention: the base of every argument-passing rule of a processor,
// and ParamState, the running state while successive arguments are placed.
// The conventions of each processor derive from it (X86CallingConventions.h,
// X86_64CallingConventions.h, MIPSCallingConventions.h, ...).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/String.h"
#include "ircore/BitSet.h"

class Location;
class Type;

// Running state of NextArgLocation: all counters 0 at the start of an
// argument list; NextArgLocation without a location sets the convention's
// start values.
class ParamState {
public:
    virtual ~ParamState() {}

    int32_t nextIntReg = 0;   // next integer argument register
    int32_t nextFloatReg = 0; // next floating-point argument register
    int32_t stackOffset = 0;  // next stack argument offset
};

// A named argument-passing rule. Owned by its processor for the whole run.
class CallingConvention {
public:
    CallingConvention() = default;
    explicit CallingConvention(const char *name, int32_t calleeCleans = 0);
    CallingConvention(const CallingConvention &) = delete;
    CallingConvention &operator=(const CallingConvention &) = delete;
    // Frees the four sets and the name.
    virtual ~CallingConvention();

    // True when the called procedure removes its stack arguments.
    virtual bool CalleeCleansStack() const { return calleeCleans != 0; }
    // Copy the convention's set into the caller's set (see CopySet);
    // without such a set the caller's set stays as it is.
    virtual void GetChangedRegisters(BitSet &set) const { CopySet(set, changedRegs); }
    virtual void GetInputRegisters(BitSet &set) const { CopySet(set, inputRegs); }
    // Without `out`: restarts the placement and answers true. With `out`
    // but no type: answers false. Otherwise sets the kind and the register
    // number (kind 1) or the frame offset (kind 6) of `out` to the next
    // argument's place, advances the state and answers true. The base
    // places nothing and answers false, also for a restart.
    virtual bool NextArgLocation(ParamState &, Type *, Location *) { return false; }
    // An argument of 8 bytes (a double or a long long) that the convention
    // passes in two integer registers (ARM's soft-float doubles, o32's
    // doubles after an integer argument): `first` becomes the register
    // holding the word at the lower address, `second` the other, and the
    // state advances past both. False, the state unchanged, where the next
    // argument of `type` goes elsewhere (NextArgLocation places it).
    virtual bool NextRegisterPair(ParamState &, Type *, Location * /*first*/, Location * /*second*/) { return false; }
    // A struct or union passed by value in argument registers, a word in
    // each (ARM r0-r3, o32 a0-a3, x86-64 rdi...): `words` gets the
    // registers of its words in order, those that find one (the rest go
    // to the stack), and the state advances past the whole struct. False,
    // the state unchanged, where the next argument of `type` goes
    // elsewhere: on the stack or, by reference, as a pointer to a copy
    // (NextArgLocation places it). NextArgLocation answers false for such
    // a struct and advances past it the same way.
    virtual bool NextAggregateRegisters(ParamState &, Type *, std::vector<Location> & /*words*/) { return false; }
    // True where a struct or union argument goes as the address of a copy
    // the caller makes (PowerPC's and SPARC's ABIs): NextArgLocation
    // places that pointer.
    virtual bool PassesAggregatesByReference() const { return false; }
    virtual void GetOutputRegisters(BitSet &set) const { CopySet(set, outputRegs); }
    virtual void GetFloatOutputRegisters(BitSet &set) const { CopySet(set, floatOutputRegs); }
    // The register a caller of a variadic procedure sets to the number of
    // vector registers it passes arguments in (x86-64 System V's al); -1
    // where the convention has none.
    virtual int VectorCountRegister() const { return -1; }
    // The index-th vector register such a count refers to (from 0); -1
    // past the last one or without a count register.
    virtual int VectorArgumentRegister(int /*index*/) const { return -1; }
    // True where each argument position takes one register of either kind
    // (Win64: the second argument is rdx or xmm1); false where the integer
    // and the floating-point registers are counted apart.
    virtual bool PlacesByPosition() const { return false; }
    // The frame offset of the slot the caller reserves for the register
    // argument of `position` (from 0), where a callee may store it (Win64's
    // home slots, which variadic procedures fill to walk their arguments
    // in memory); -1 where there is none.
    virtual int32_t HomeSlotOffset(int /*position*/) const { return -1; }
    // The first argument position (from 0) whose value the register may
    // carry, where the convention lays its register arguments over the
    // argument words by position whatever their kind (o32: $f14 holds the
    // second argument when the first two are floating point, $a2 the
    // third word); -1 where the registers of each kind are counted apart,
    // or for a register that carries no argument.
    virtual int ArgumentPositionOf(int /*reg*/) const { return -1; }
    // The register the argument at `position` (from 0) takes when it is of
    // `type` and every argument before it an integer of `pointerSize`
    // bytes; -1 when it takes none (a stack slot, or past the list).
    int RegisterAtPosition(int position, Type *type, int pointerSize);

    // Builds the four sets of `setSize` members from register-number lists
    // ended by -1 (a null list is empty); numbers outside the set are
    // dropped. Earlier sets are freed.
    void SetRegisterSets(const int *changed, const int *input, const int *output,
                         const int *floatOutput, int setSize);
    // A plain convention (callee cleans 0) with the four sets.
    static CallingConvention *Create(const char *name, const int *changed, const int *input,
                                     const int *output, const int *floatOutput, int setSize);

    // Copies `from` into `set`: nothing without `from`; when `from` is at
    // least as large, set takes its words (bits beyond set's size dropped);
    // otherwise only set's members below from's size are made equal.
    static void CopySet(BitSet &set, const BitSet *from);

    String name;                       // matched exactly by FindCallingConvention
    int32_t calleeCleans = 0;          // 1: the callee removes its stack arguments
    BitSet *changedRegs = nullptr;     // owned; none without register sets
    BitSet *inputRegs = nullptr;       // owned
    BitSet *outputRegs = nullptr;      // owned
    BitSet *floatOutputRegs = nullptr; // owned

    // Placement helpers of the conventions.
    // Type kinds 2 (integer), 4 (pointer) and 9 (enum), also behind aliases.
    static bool IsIntegerLike(const Type *type);
    // Type kind 3, also behind aliases.
    static bool IsFloat(const Type *type);
    // Type kinds 6, 7 and 8 (struct, class, union) of a known size, also
    // behind aliases.
    static bool IsAggregate(const Type *type);
    // Bytes an argument takes on the stack: its size rounded up to whole
    // slots, one slot at least (also for a type of unknown size).
    static int32_t StackBytes(const Type *type, int32_t slot);
    // `out` becomes the register `number` (kind 1).
    static bool PlaceInRegister(Location *out, int32_t number);
    // `out` becomes the frame offset at the state's stack offset (kind 6),
    // which then advances past the argument. False, placing nothing, when
    // the offset would overflow.
    static bool PlaceOnStack(ParamState &state, const Type *type, Location *out, int32_t slot);
};
