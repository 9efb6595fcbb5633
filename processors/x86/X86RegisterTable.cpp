// The static tables of the x86 and x86_64 processors.
#include "processors/x86/X86RegisterTable.h"

#include "processors/Register.h"

// 32-bit x86: the general registers, their 16- and 8-bit parts, the x87
// stack and its flags.
const X86RegisterRow kX86RegisterRows[kX86RegisterCount] = {
    {"eax", 2, 32, nullptr, 0}, // 0
    {"ebx", 2, 32, nullptr, 0}, // 1
    {"ecx", 2, 32, nullptr, 0}, // 2
    {"edx", 2, 32, nullptr, 0}, // 3
    {"edi", 2, 32, nullptr, 0}, // 4
    {"esi", 2, 32, nullptr, 0}, // 5
    {"ebp", 2, 32, nullptr, 0}, // 6
    {"esp", 2, 32, nullptr, 0}, // 7
    {"eip", 2, 32, nullptr, 0}, // 8
    {"eflags", 2, 32, nullptr, 0}, // 9
    {"ax", 2, 16, "eax", 16}, // 10
    {"bx", 2, 16, "ebx", 16}, // 11
    {"cx", 2, 16, "ecx", 16}, // 12
    {"dx", 2, 16, "edx", 16}, // 13
    {"di", 2, 16, "edi", 16}, // 14
    {"si", 2, 16, "esi", 16}, // 15
    {"bp", 2, 16, "ebp", 16}, // 16
    {"sp", 2, 16, "esp", 16}, // 17
    {"ah", 2, 8, "eax", 16}, // 18
    {"al", 2, 8, "eax", 24}, // 19
    {"bh", 2, 8, "ebx", 16}, // 20
    {"bl", 2, 8, "ebx", 24}, // 21
    {"ch", 2, 8, "ecx", 16}, // 22
    {"cl", 2, 8, "ecx", 24}, // 23
    {"dh", 2, 8, "edx", 16}, // 24
    {"dl", 2, 8, "edx", 24}, // 25
    {"ip", 2, 16, "eip", 16}, // 26
    {"flags", 2, 16, "eflags", 16}, // 27
    {"fp0", 3, 64, nullptr, 0}, // 28
    {"fp1", 3, 64, nullptr, 0}, // 29
    {"fp2", 3, 64, nullptr, 0}, // 30
    {"fp3", 3, 64, nullptr, 0}, // 31
    {"fp4", 3, 64, nullptr, 0}, // 32
    {"fp5", 3, 64, nullptr, 0}, // 33
    {"fp6", 3, 64, nullptr, 0}, // 34
    {"fp7", 3, 64, nullptr, 0}, // 35
    {"fpflags", 2, 32, nullptr, 0}, // 36
};

// x86_64: the 32-bit registers inside their 64-bit ones (listed before the
// registers that contain them), the 64-bit registers, x87 and SSE.
const X86RegisterRow kX86_64RegisterRows[kX86_64RegisterCount] = {
    {"eax", 2, 32, "rax", 32}, // 0
    {"ebx", 2, 32, "rbx", 32}, // 1
    {"ecx", 2, 32, "rcx", 32}, // 2
    {"edx", 2, 32, "rdx", 32}, // 3
    {"edi", 2, 32, "rdi", 32}, // 4
    {"esi", 2, 32, "rsi", 32}, // 5
    {"ebp", 2, 32, "rbp", 32}, // 6
    {"esp", 2, 32, "rsp", 32}, // 7
    {"eip", 2, 32, "rip", 32}, // 8
    {"eflags", 2, 32, nullptr, 0}, // 9
    {"ax", 2, 16, "eax", 16}, // 10
    {"bx", 2, 16, "ebx", 16}, // 11
    {"cx", 2, 16, "ecx", 16}, // 12
    {"dx", 2, 16, "edx", 16}, // 13
    {"di", 2, 16, "edi", 16}, // 14
    {"si", 2, 16, "esi", 16}, // 15
    {"bp", 2, 16, "ebp", 16}, // 16
    {"sp", 2, 16, "esp", 16}, // 17
    {"ah", 2, 8, "eax", 16}, // 18
    {"al", 2, 8, "eax", 24}, // 19
    {"bh", 2, 8, "ebx", 16}, // 20
    {"bl", 2, 8, "ebx", 24}, // 21
    {"ch", 2, 8, "ecx", 16}, // 22
    {"cl", 2, 8, "ecx", 24}, // 23
    {"dh", 2, 8, "edx", 16}, // 24
    {"dl", 2, 8, "edx", 24}, // 25
    {"ip", 2, 16, "eip", 16}, // 26
    {"flags", 2, 16, "eflags", 16}, // 27
    {"rax", 2, 64, nullptr, 0}, // 28
    {"rbx", 2, 64, nullptr, 0}, // 29
    {"rcx", 2, 64, nullptr, 0}, // 30
    {"rdx", 2, 64, nullptr, 0}, // 31
    {"rdi", 2, 64, nullptr, 0}, // 32
    {"rsi", 2, 64, nullptr, 0}, // 33
    {"rbp", 2, 64, nullptr, 0}, // 34
    {"rsp", 2, 64, nullptr, 0}, // 35
    {"r8", 2, 64, nullptr, 0}, // 36
    {"r9", 2, 64, nullptr, 0}, // 37
    {"r10", 2, 64, nullptr, 0}, // 38
    {"r11", 2, 64, nullptr, 0}, // 39
    {"r12", 2, 64, nullptr, 0}, // 40
    {"r13", 2, 64, nullptr, 0}, // 41
    {"r14", 2, 64, nullptr, 0}, // 42
    {"r15", 2, 64, nullptr, 0}, // 43
    {"rip", 2, 64, nullptr, 0}, // 44
    {"rflags", 2, 64, nullptr, 0}, // 45
    {"fp0", 3, 64, nullptr, 0}, // 46
    {"fp1", 3, 64, nullptr, 0}, // 47
    {"fp2", 3, 64, nullptr, 0}, // 48
    {"fp3", 3, 64, nullptr, 0}, // 49
    {"fp4", 3, 64, nullptr, 0}, // 50
    {"fp5", 3, 64, nullptr, 0}, // 51
    {"fp6", 3, 64, nullptr, 0}, // 52
    {"fp7", 3, 64, nullptr, 0}, // 53
    {"fpflags", 2, 32, nullptr, 0}, // 54
    {"xmm0", 3, 128, nullptr, 0}, // 55
    {"xmm1", 3, 128, nullptr, 0}, // 56
    {"xmm2", 3, 128, nullptr, 0}, // 57
    {"xmm3", 3, 128, nullptr, 0}, // 58
    {"xmm4", 3, 128, nullptr, 0}, // 59
    {"xmm5", 3, 128, nullptr, 0}, // 60
    {"xmm6", 3, 128, nullptr, 0}, // 61
    {"xmm7", 3, 128, nullptr, 0}, // 62
    {"xmm8", 3, 128, nullptr, 0}, // 63
    {"xmm9", 3, 128, nullptr, 0}, // 64
    {"xmm10", 3, 128, nullptr, 0}, // 65
    {"xmm11", 3, 128, nullptr, 0}, // 66
    {"xmm12", 3, 128, nullptr, 0}, // 67
    {"xmm13", 3, 128, nullptr, 0}, // 68
    {"xmm14", 3, 128, nullptr, 0}, // 69
    {"xmm15", 3, 128, nullptr, 0}, // 70
};

// In register-list order; fp0-fp7 and fpflags carry the x86_64 numbers.
const X86RegisterDef kX86RegisterDefs[kX86RegisterCount] = {
    {"eax", 32, 0, 0},
    {"ebx", 32, 1, 0},
    {"ecx", 32, 2, 0},
    {"edx", 32, 3, 0},
    {"edi", 32, 4, 0},
    {"esi", 32, 5, 0},
    {"ebp", 32, 6, kRegFramePointer},
    {"esp", 32, 7, kRegStackPointer},
    {"eip", 32, 8, kRegProgramCounter},
    {"eflags", 32, 9, kRegFlags},
    {"ax", 16, 10, 0},
    {"bx", 16, 11, 0},
    {"cx", 16, 12, 0},
    {"dx", 16, 13, 0},
    {"di", 16, 14, 0},
    {"si", 16, 15, 0},
    {"bp", 16, 16, kRegFramePointer},
    {"sp", 16, 17, kRegStackPointer},
    {"ah", 8, 18, 0},
    {"al", 8, 19, 0},
    {"bh", 8, 20, 0},
    {"bl", 8, 21, 0},
    {"ch", 8, 22, 0},
    {"cl", 8, 23, 0},
    {"dh", 8, 24, 0},
    {"dl", 8, 25, 0},
    {"ip", 16, 26, kRegProgramCounter},
    {"flags", 16, 27, kRegFlags},
    {"fp0", 64, 46, kRegFloat},
    {"fp1", 64, 47, kRegFloat},
    {"fp2", 64, 48, kRegFloat},
    {"fp3", 64, 49, kRegFloat},
    {"fp4", 64, 50, kRegFloat},
    {"fp5", 64, 51, kRegFloat},
    {"fp6", 64, 52, kRegFloat},
    {"fp7", 64, 53, kRegFloat},
    {"fpflags", 32, 54, kRegFlags},
};

// In register-list order, except that r8-r15 come before rbp and rsp.
const X86RegisterDef kX86_64RegisterDefs[kX86_64RegisterCount] = {
    {"eax", 32, 0, kRegZeroExtends},
    {"ebx", 32, 1, kRegZeroExtends},
    {"ecx", 32, 2, kRegZeroExtends},
    {"edx", 32, 3, kRegZeroExtends},
    {"edi", 32, 4, kRegZeroExtends},
    {"esi", 32, 5, kRegZeroExtends},
    {"ebp", 32, 6, kRegFramePointer | kRegZeroExtends},
    {"esp", 32, 7, kRegStackPointer},
    {"eip", 32, 8, kRegProgramCounter},
    {"eflags", 32, 9, kRegFlags},
    {"ax", 16, 10, 0},
    {"bx", 16, 11, 0},
    {"cx", 16, 12, 0},
    {"dx", 16, 13, 0},
    {"di", 16, 14, 0},
    {"si", 16, 15, 0},
    {"bp", 16, 16, kRegFramePointer},
    {"sp", 16, 17, kRegStackPointer},
    {"ah", 8, 18, 0},
    {"al", 8, 19, 0},
    {"bh", 8, 20, 0},
    {"bl", 8, 21, 0},
    {"ch", 8, 22, 0},
    {"cl", 8, 23, 0},
    {"dh", 8, 24, 0},
    {"dl", 8, 25, 0},
    {"ip", 16, 26, kRegProgramCounter},
    {"flags", 16, 27, kRegFlags},
    {"rax", 64, 28, 0},
    {"rbx", 64, 29, 0},
    {"rcx", 64, 30, 0},
    {"rdx", 64, 31, 0},
    {"rdi", 64, 32, 0},
    {"rsi", 64, 33, 0},
    {"r8", 64, 36, 0},
    {"r9", 64, 37, 0},
    {"r10", 64, 38, 0},
    {"r11", 64, 39, 0},
    {"r12", 64, 40, 0},
    {"r13", 64, 41, 0},
    {"r14", 64, 42, 0},
    {"r15", 64, 43, 0},
    {"rbp", 64, 34, kRegFramePointer},
    {"rsp", 64, 35, kRegStackPointer},
    {"rip", 64, 44, kRegProgramCounter},
    {"rflags", 64, 45, kRegFlags},
    {"fp0", 64, 46, kRegFloat},
    {"fp1", 64, 47, kRegFloat},
    {"fp2", 64, 48, kRegFloat},
    {"fp3", 64, 49, kRegFloat},
    {"fp4", 64, 50, kRegFloat},
    {"fp5", 64, 51, kRegFloat},
    {"fp6", 64, 52, kRegFloat},
    {"fp7", 64, 53, kRegFloat},
    {"fpflags", 32, 54, kRegFlags},
    {"xmm0", 128, 55, kRegFloat},
    {"xmm1", 128, 56, kRegFloat},
    {"xmm2", 128, 57, kRegFloat},
    {"xmm3", 128, 58, kRegFloat},
    {"xmm4", 128, 59, kRegFloat},
    {"xmm5", 128, 60, kRegFloat},
    {"xmm6", 128, 61, kRegFloat},
    {"xmm7", 128, 62, kRegFloat},
    {"xmm8", 128, 63, kRegFloat},
    {"xmm9", 128, 64, kRegFloat},
    {"xmm10", 128, 65, kRegFloat},
    {"xmm11", 128, 66, kRegFloat},
    {"xmm12", 128, 67, kRegFloat},
    {"xmm13", 128, 68, kRegFloat},
    {"xmm14", 128, 69, kRegFloat},
    {"xmm15", 128, 70, kRegFloat},
};

// Conditional-jump mnemonics with their condition codes; the middle field is each name's length, 3
// or 2. IsJump returns the code of the first name that prefixes a mnemonic, so every three-letter
// name comes before the two-letter ones. For example, "jbe" matches its own row and gets 11,
// whereas "jb", listed later, would give 9. Synonyms share a code: jae/jnc 10, jbe/jna 11, jne/jnz
// 3, je/jz 2, jb/jc 9, jle/jng 7, jge/jnl 6. The codes fall in 2-17, the range ConditionNodeKind
// maps, and leave 1 for IsJump's "jmp"/"call" answer and 0 for none.
const X86JumpCondition kX86JumpConditions[kX86JumpConditionCount] = {
    {"jae", 3, 10},
    {"jnc", 3, 10},
    {"jbe", 3, 11},
    {"jna", 3, 11},
    {"jge", 3, 6},
    {"jle", 3, 7},
    {"jne", 3, 3},
    {"jnz", 3, 3},
    {"jns", 3, 12},
    {"jng", 3, 7},
    {"jnl", 3, 6},
    {"jno", 3, 15},
    {"jnp", 3, 17},
    {"jo", 2, 14},
    {"ja", 2, 8},
    {"jb", 2, 9},
    {"jc", 2, 9},
    {"je", 2, 2},
    {"jz", 2, 2},
    {"jl", 2, 5},
    {"jg", 2, 4},
    {"jp", 2, 16},
    {"js", 2, 13},
};

// DWARF 0-7: eax ecx edx ebx esp ebp esi edi; 8 the return address, 9
// eflags and 10 the trap number hold no variable; 11-18 st0-st7 (the x87
// stack, fp0-fp7 here).
const int8_t kX86DwarfRegisters[kX86DwarfRegisterCount] = {
    0, 2, 3, 1, 7, 6, 5, 4, -1, -1, -1, 28, 29, 30, 31, 32, 33, 34, 35,
};

// DWARF 0-7: rax rdx rcx rbx rsi rdi rbp rsp; 8-15 r8-r15; 16 the return
// address (no variable's place); 17-32 xmm0-xmm15; 33-40 st0-st7.
const int8_t kX86_64DwarfRegisters[kX86_64DwarfRegisterCount] = {
    28, 31, 30, 29, 33, 32, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, -1,
    55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70,
    46, 47, 48, 49, 50, 51, 52, 53,
};
