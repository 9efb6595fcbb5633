// The udis86 1.6 decoding interface, served by Zydis: the x86 processor decodes
// through these calls and parses the Intel-syntax text they print.
#pragma once

#include <cstddef>
#include <cstdint>

#include <Zydis/Zydis.h>

struct ud;
typedef struct ud ud_t;

// A syntax is the function that turns the decoded instruction into text.
typedef void (*ud_translator_t)(ud_t*);

void ud_translate_intel(ud_t* u);
#define UD_SYN_INTEL ud_translate_intel

// One decoder state: input, mode, program counter and the last instruction.
struct ud
{
    const uint8_t* inp_buf = nullptr;   // the caller's bytes (not owned)
    size_t inp_buf_size = 0;            // how many bytes inp_buf holds
    int inp_end = 0;                    // set once the input has been consumed
    uint8_t dis_mode = 32;              // 16, 32 or 64
    uint64_t pc = 0;                    // address of the next instruction
    uint64_t insn_offset = 0;           // address of the last instruction
    unsigned int inp_ctr = 0;           // length of the last instruction, 0 if none
    ud_translator_t translator = nullptr;
    ZydisDecodedInstruction insn;       // the last instruction as Zydis decoded it
    ZydisDecodedOperand operand[ZYDIS_MAX_OPERAND_COUNT_VISIBLE];
    bool operands_decoded = false;      // false after ud_decode_minimal: insn has no operands
    char insn_buffer[128];              // the text of the last instruction
};

void ud_init(ud_t* u);
void ud_set_mode(ud_t* u, uint8_t mode);
void ud_set_pc(ud_t* u, uint64_t pc);
void ud_set_syntax(ud_t* u, ud_translator_t translator);
void ud_set_input_buffer(ud_t* u, const uint8_t* buffer, size_t size);
// Decodes one instruction; answers its length, 0 when the bytes do not decode
// or no input is left (the text is then empty).
unsigned int ud_disassemble(ud_t* u);
// ud_disassemble without the text: the instruction and its operands are in
// the state; ud_translate_intel (or the syntax set) may print them later.
unsigned int ud_decode(ud_t* u);
// ud_decode without the operands and their meaning: the state holds the
// length, mnemonic, encoding, operand width and raw fields (prefixes,
// displacement, immediates) only, and nothing can print it.
unsigned int ud_decode_minimal(ud_t* u);
char* ud_insn_asm(ud_t* u);
