// InsnCode: the micro-code of one instruction of a procedure, filled by the
// processor's GenerateCode.
#pragma once

#include <cstdint>

#include "foundation/Address.h"
#include "foundation/GrowableArray.h"

class MicroInstruction;

// Address, length and micro-instructions of one machine instruction. The
// micro-instructions and their locations live in the procedure's pools.
class InsnCode {
public:
    InsnCode() = default;
    InsnCode(const InsnCode &) = delete;
    InsnCode &operator=(const InsnCode &) = delete;

    // Appends a micro-instruction; false (after the error report) when the
    // list cannot grow or there is none.
    bool Append(MicroInstruction *insn) { return insn && items.Append(insn); }
    int Count() const { return items.Count(); }
    // Makes the record as new again for another instruction; the list
    // keeps the room it grew.
    void Recycle()
    {
        address = Address();
        translated = 0;
        length = 1;
        floatStack = kFloatStackNone;
        floatPush = 0;
        floatNeed = 0;
        items.RemoveAll();
    }

    // The small fields share one eight-byte word after the address (a
    // large procedure keeps a record per instruction).
    Address address;
    int length = 1;                        // bytes of the instruction; 0 is taken as 1
    uint8_t translated = 0;                // 1 when the processor produced micro-code
    // A floating-point register stack (x87): kFloatStackNone for other
    // instructions; kFloatStackKnown with the registers it pushes (negative:
    // pops) and the depth it reads (st(i) read needs i + 1 values);
    // kFloatStackUnknown when its effect on the stack is not known.
    enum : uint8_t { kFloatStackNone, kFloatStackKnown, kFloatStackUnknown };
    uint8_t floatStack = kFloatStackNone;
    int8_t floatPush = 0;
    uint8_t floatNeed = 0;
    GrowableArray<MicroInstruction *> items;
};
