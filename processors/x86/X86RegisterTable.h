// The static tables of the x86 and x86_64 processors: their register lists
// with aliases, their register-definition tables and the jump-condition
// table shared with the micro-code translator.
#pragma once

#include <cstdint>

// One row of a register list: the register numbered by the row's position.
struct X86RegisterRow {
    const char *name;
    int8_t kind;           // 2 integer, 3 floating point
    uint16_t width;        // bits
    const char *alias;     // the register containing this one, or none
    uint16_t bitOffset;    // position in the alias, from its most significant end
};

// One row of a register-definition table (register look-up by name and
// InitRegisters).
struct X86RegisterDef {
    const char *name;
    uint16_t width;        // bits
    int16_t number;        // the register's number in the processor
    uint32_t flags;        // RegisterFlags
};

// One row of the jump-condition table.
struct X86JumpCondition {
    const char *name;      // the conditional jump's mnemonic
    int length;            // of the name
    int code;              // condition code (2-17)
};

const int kX86RegisterCount = 37;
const int kX86_64RegisterCount = 71;
const int kX86JumpConditionCount = 23;

extern const X86RegisterRow kX86RegisterRows[kX86RegisterCount];
extern const X86RegisterRow kX86_64RegisterRows[kX86_64RegisterCount];
extern const X86RegisterDef kX86RegisterDefs[kX86RegisterCount];
extern const X86RegisterDef kX86_64RegisterDefs[kX86_64RegisterCount];
// The register each DWARF register number names, by DWARF number (the
// System V psABI numbering: eax ecx edx ebx esp ebp esi edi, then the x87
// stack; rax rdx rcx rbx rsi rdi rbp rsp r8-r15, xmm0-xmm15, then the x87
// stack); -1 where the processor has no such register.
const int kX86DwarfRegisterCount = 19;
const int kX86_64DwarfRegisterCount = 41;
extern const int8_t kX86DwarfRegisters[kX86DwarfRegisterCount];
extern const int8_t kX86_64DwarfRegisters[kX86_64DwarfRegisterCount];
// Searched in order: longer names that share a prefix come first.
extern const X86JumpCondition kX86JumpConditions[kX86JumpConditionCount];
