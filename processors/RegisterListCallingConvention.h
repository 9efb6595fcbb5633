// RegisterListCallingConvention: the argument rule shared by the ABIs of
// the RISC processors and m68k: integer-like arguments in a fixed list of
// registers, then on the stack in slots of one word; the caller cleans.
#pragma once

#include "processors/CallingConvention.h"

// Where a processor's ABI places arguments: its argument registers (ended
// by -1; none for a stack-only ABI), the frame offset of the first stack
// argument and the bytes of a stack slot.
struct ArgumentPlaces {
    const int *registers;
    int32_t firstStackOffset;
    int32_t slot;
};

class RegisterListCallingConvention : public CallingConvention {
public:
    // A caller-cleans convention of that name placing as `places` says;
    // the register sets are set by the maker.
    RegisterListCallingConvention(const char *name, const ArgumentPlaces &places);
    // Restart: the first argument register and the first stack offset.
    // An integer-like argument goes to the next register of the list while
    // there is one, then to the stack; any other type is not placed.
    // A struct passed by value takes its words' registers from the next
    // one on (NextAggregateRegisters) and the stack for those past the
    // list; with no register left, or no list, it goes on the stack whole.
    // A convention that passes structs by reference places a pointer.
    bool NextArgLocation(ParamState &state, Type *type, Location *out) override;
    bool NextAggregateRegisters(ParamState &state, Type *type, std::vector<Location> &words) override;
    bool PassesAggregatesByReference() const override { return aggregatesByReference_; }

protected:
    // PowerPC's and SPARC's ABIs pass a struct as the address of a copy.
    bool aggregatesByReference_ = false;

private:
    ArgumentPlaces places_;
};
