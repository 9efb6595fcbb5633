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

    Address address;
    uint8_t translated = 0;                // 1 when the processor produced micro-code
    int length = 1;                        // bytes of the instruction; 0 is taken as 1
    GrowableArray<MicroInstruction *> items;
};
