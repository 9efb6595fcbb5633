// CallingConvention: the base of every argument-passing rule of a processor,
// and ParamState, the running state while successive arguments are placed.
//
// Interim interface: only the base class is defined here, so that the symbol
// table can place declared parameters. The conventions of each processor
// (and SetRegisterSets) are added by the processor code.
#pragma once

#include <cstdint>

#include "foundation/String.h"
#include "ir/BitSet.h"

class Location;
class Type;

// Running state of NextArgLocation: all counters 0 at the start of an
// argument list.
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
    CallingConvention(const CallingConvention &) = delete;
    CallingConvention &operator=(const CallingConvention &) = delete;
    virtual ~CallingConvention()
    {
        delete changedRegs;
        delete inputRegs;
        delete outputRegs;
        delete floatOutputRegs;
    }

    // True when the called procedure removes its stack arguments.
    virtual bool CalleeCleansStack() const { return calleeCleans != 0; }
    // Replace the caller's set by the convention's registers.
    virtual void GetChangedRegisters(BitSet &set) const { CopyInto(set, changedRegs); }
    virtual void GetInputRegisters(BitSet &set) const { CopyInto(set, inputRegs); }
    // Without `out`: restarts the placement and answers true. Otherwise
    // writes the next argument's place into `out` and advances the state.
    // The base places nothing and answers false.
    virtual bool NextArgLocation(ParamState &, Type *, Location *) { return false; }
    virtual void GetOutputRegisters(BitSet &set) const { CopyInto(set, outputRegs); }
    virtual void GetFloatOutputRegisters(BitSet &set) const { CopyInto(set, floatOutputRegs); }

    String name;                      // matched exactly by FindCallingConvention
    int32_t calleeCleans = 0;         // 1: the callee removes its stack arguments
    BitSet *changedRegs = nullptr;    // owned; none without register sets
    BitSet *inputRegs = nullptr;      // owned
    BitSet *outputRegs = nullptr;     // owned
    BitSet *floatOutputRegs = nullptr; // owned

private:
    static void CopyInto(BitSet &set, const BitSet *from)
    {
        set.ClearAll();
        if (from)
            set.CopyFrom(*from);
    }
};
