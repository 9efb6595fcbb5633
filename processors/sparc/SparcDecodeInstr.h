// SPARC instruction decoder: turns one 32-bit big-endian instruction word into
// SPARC assembly text in the decoder's plain form (no synthetic aliases such
// as mov, cmp or ret; the annul bit is not shown).
#pragma once

#include <cstddef>
#include <cstdint>

// Every SPARC instruction is one 4-byte word.
constexpr int kSparcInsnLength = 4;

// Writes the text of `word` at `address` into buf (size bytes, cut at the
// size, always NUL-terminated when size > 0) and returns buf. Targets are
// computed in 32 bits. The text of any word fits in 64 characters.
char* sparc_decode_instr(uint32_t word, uint32_t address, char* buf, size_t size);

// The disassembler entry of the processor: sparc_decode_instr in plain form;
// answers the instruction length, 4.
int sparc_disassemble(uint32_t word, uint32_t address, char* buf, size_t size);

// Bounded form for callers holding raw bytes: decodes the word at bytes[0..3]
// as the instruction at `address` (low 32 bits used) and answers 4; when fewer
// than four bytes remain it writes "?" and answers 0.
int SparcDisassemble(const uint8_t* bytes, size_t size, uint64_t address, char* text, size_t textSize);
