// PowerPC instruction decoder: one 32-bit instruction word at an address
// into one line of assembly text. The PowerPC processor classifies and
// translates this text, so its mnemonics, operand order and number forms
// are a contract with it.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for the longest line the decoder writes, with its NUL.
constexpr size_t kPPCTextSize = 128;
// Length of every PowerPC instruction in bytes.
constexpr size_t kPPCInsnLength = 4;

// Decodes `word` at `address` (relative branch targets are computed from
// it, modulo 2^32). The text lives in a static buffer and stays valid until
// the next call of ppc_disassemble or ppc_decode.
const char *ppc_disassemble(uint32_t address, uint32_t word);
// Decodes `word` at the address of the latest ppc_disassemble call.
const char *ppc_decode(uint32_t word);
// Decodes `word` at `address` into the caller's buffer (at most size - 1
// characters and a NUL); touches no static state.
void ppc_decode_into(uint32_t address, uint32_t word, char *text, size_t size);
// Name of a special-purpose register number (the SPR field already
// unswapped), or "?".
const char *ppc_spr_name(unsigned spr);

// Decodes the instruction at the start of `bytes` (`size` of them remain)
// at `address` into `text`. Answers 4; when fewer than 4 bytes remain it
// writes "?" and answers 0.
int ppc_disassemble_bytes(const uint8_t *bytes, size_t size, uint32_t address,
                          char *text, size_t textSize);
