// The table-driven MIPS disassembler: instruction words to text
// ("lw t9,-32752(gp)", "addiu sp,sp,#0xffffffffffffffe0").
#pragma once

#include <cstddef>
#include <cstdint>

#include "processors/WordReader.h"

struct MipsOpcode;

// The byte order of a MIPS processor's instruction words.
inline ByteOrder MipsByteOrder(bool bigEndian) { return bigEndian ? ByteOrder::Big : ByteOrder::Little; }

// The first decoder row that accepts the word, or null.
const MipsOpcode* MipsFindOpcode(uint32_t word);
// Its index in kMipsOpcodes, or -1.
int MipsFindOpcodeIndex(uint32_t word);

// Writes the text of the word at the address into out (always ended by a
// NUL when outSize > 0, cut to outSize - 1 characters). A word that no row
// accepts gives "Unknown opcode 0x%08lx". Answers the length of the full text.
size_t MipsFormatInsn(uint64_t address, uint32_t word, char* out, size_t outSize);

// The text of the word at the address, in a static buffer of 128
// characters that the next call overwrites.
const char* mips_disassemble(uint64_t address, uint32_t word);

// What the processor's Disassemble does: the word from the bytes in the
// byte order, its text copied into the caller's buffer up to its size;
// answers 4. With fewer than four bytes the text is "Unknown" (still 4, so
// a listing always moves on).
int MipsDisassemble(const uint8_t* bytes, size_t size, uint64_t address, bool bigEndian,
                    char* text, int textSize);
