// X86OperandForm: one operand of a decoded x86 instruction in the terms of
// the text the decoder would print for it, the translator's input when it
// does not read the text.
#pragma once

#include <cstdint>

#include <Zydis/Zydis.h>

// One operand in the terms of the text the decoder would print for it
// ("dword [ebx+esi*4+0x10]", "eax", "0x10"), read from the decoder's
// operand (or the instruction's bytes) instead of from that text. Only
// operands whose text the operand parser reads as registers, numbers and
// sums are described; any other makes the instruction go through its text.
struct X86OperandForm {
    enum Kind : uint8_t { kRegister, kImmediate, kMemory };
    Kind kind = kRegister;
    uint8_t sizeWord = 0;      // bytes of the printed size word; 0 for none
    bool distance = false;     // "near" or "far" printed after the size word
    bool far = false;          // ... and it is "far"
    bool segment = false;      // a flat segment ("ds:") printed in the address
    ZydisRegister reg = ZYDIS_REGISTER_NONE;    // register operand
    ZydisRegister base = ZYDIS_REGISTER_NONE;   // memory: base, index
    ZydisRegister index = ZYDIS_REGISTER_NONE;
    uint8_t scale = 0;         // printed scale ("*4"), 0 for none
    bool rip = false;          // the base is rip (or eip in 64-bit code)
    bool hasDisp = false;      // memory: a displacement is printed
    bool minus = false;        // ... after "-"
    bool plus = false;         // ... after "+"
    uint64_t value = 0;        // immediate, or the displacement's printed digits
};

// Whether two forms print alike.
inline bool SameX86OperandForm(const X86OperandForm &a, const X86OperandForm &b)
{
    return a.kind == b.kind && a.sizeWord == b.sizeWord && a.distance == b.distance && a.far == b.far &&
           a.segment == b.segment && a.reg == b.reg && a.base == b.base && a.index == b.index &&
           a.scale == b.scale && a.hasDisp == b.hasDisp && a.minus == b.minus && a.plus == b.plus &&
           a.value == b.value;
}
