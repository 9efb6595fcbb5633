// Motorola 68000-68030 instruction decoder (with the 68881 floating-point and
// 68030 memory-management instructions): one instruction into one line of
// Motorola-syntax text and its length in bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest instruction the decoder reads: an opcode word and two full-extension
// effective addresses with long base and outer displacements (2 + 10 + 10).
constexpr int kM68kMaxInsnLength = 22;

// Decoder input window: bytes beyond this are never read, whatever the caller has.
constexpr size_t kM68kWordBufferSize = 64;

// Length answered for a word that is not an instruction.
constexpr int kM68kUnknownLength = 2;

// Decodes the instruction at `address` from `bytes` (big-endian words, at most
// `count` bytes are read). Writes its text (lower case, mnemonic, tab,
// operands separated by ",") into `text`, never more than `textSize` bytes
// including the terminating NUL, and answers the length in bytes. A word that
// is not an instruction, or an instruction cut short by `count`, gives an
// empty text and the length 2.
int m68k_disassemble(const uint8_t *bytes, size_t count, uint32_t address, char *text, size_t textSize);
