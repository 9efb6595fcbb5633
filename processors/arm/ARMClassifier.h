// Control-flow classification of ARM instruction words: which words write
// the program counter and how (branch, call, return, indirect jump), read
// from the instruction fields rather than the text.
#pragma once

#include <cstdint>

// What an instruction does to the flow of control when its condition holds.
enum class ARMTransfer : uint8_t {
    None,          // execution goes on with the next word
    Branch,        // B: jump to a direct target
    BranchLink,    // BL: call of a direct target
    Return,        // MOV(S) pc,lr; BX lr; LDR pc,[sp],#4; LDM with pc in the list
    IndirectJump,  // any other write of pc: data processing, BX Rm, LDR pc
    IndirectCall,  // BLX Rm; MOV lr,pc followed by an indirect jump (8 bytes)
};

// Condition "always" and "never" (bits 28-31).
constexpr uint32_t kARMCondAlways = 14;
constexpr uint32_t kARMCondNever = 15;

// The word that saves the return address before an indirect jump: MOV lr,pc.
constexpr uint32_t kARMMovLrPc = 0xE1A0E00F;

// The word of LDR pc,[pc,#-4]: a jump to the address held in the word after
// it (the linker's veneer for a branch that does not reach, or that goes
// to Thumb code), condition left aside.
constexpr uint32_t kARMLoadPcNextWord = 0x051FF004;

// BLX with an immediate offset: a call that always enters Thumb code. Its
// condition field is "never", and bit 24 gives bit 1 of the target.
constexpr uint32_t kARMBlxImmediateMask = 0xFE000000;
constexpr uint32_t kARMBlxImmediate = 0xFA000000;

// Whether a conditional word that does not write pc is a guarded store:
// skipped by a jump to the next word when its condition fails (STR, STRB,
// STRH, STRD, STM). The other conditional words write registers only and
// are selects between the new values and the old ones.
bool arm_is_guarded(uint32_t word);

// The transfer of one word, its condition left aside.
ARMTransfer arm_transfer_kind(uint32_t word);

// The direct target of B and BL at `address`: address + 8 + the signed
// 24-bit word offset times 4, modulo 2^32.
uint32_t arm_branch_target(uint32_t word, uint64_t address);

// The classification of the instruction at `address`, with the word that
// follows it when `hasNext`.
struct ARMFlow {
    ARMTransfer transfer = ARMTransfer::None;
    uint32_t flags = 0;    // InstructionFlags
    uint32_t target = 0;   // with kInsnDirect
    uint16_t length = 4;   // 8 for MOV lr,pc with the jump that makes it a call
};

// Thumb code is marked by bit 0 of a target address (the ELF convention
// for Thumb symbols): BLX with an immediate offset is a call of the target
// with bit 0 set, and LDR pc,[pc,#-4] a jump to the word that follows it,
// which carries the mark when it has it.
// Flags: B is a jump with a direct target, conditional unless its condition
// is "always"; BL a call with a direct target, conditional as B is; a
// return with condition "always" is a return, a conditional one a
// conditional indirect jump (execution may go on after it); other writes
// of pc are indirect jumps (conditional when so); BLX Rm and the pair
// MOV lr,pc + unconditional indirect jump are indirect calls. Condition
// "never" makes every word but BLX a plain instruction. A guarded word
// (arm_is_guarded) is a conditional jump to the word after it, the jump
// that skips it.
ARMFlow arm_classify(uint32_t word, uint32_t next, bool hasNext, uint64_t address);
