// The ARM instruction decoder: one 32-bit instruction word to assembly text in
// the traditional upper-case ARM notation (ARM2/ARM3 integer set, halfword and
// long-multiply transfers, FPA floating point, generic coprocessor forms).
#pragma once

#include "processors/arm/ARMDisassemblyOptions.h"

#include <cstddef>
#include <cstdint>

// Decodes `word` at `address` into a static buffer, valid until the next call.
// An encoding that fits no form gives "Undefined instruction". Addresses are
// computed modulo 2^32 and written as "&" and eight hexadecimal digits.
const char* arm_disassemble(uint32_t word, uint64_t address, const ARMDisassemblyOptions& options);

// The same text written into `text` (at most `size` - 1 characters and a NUL;
// nothing when `size` is 0). Answers false for "Undefined instruction".
bool arm_disassemble_into(uint32_t word, uint64_t address, const ARMDisassemblyOptions& options,
                          char* text, size_t size);
