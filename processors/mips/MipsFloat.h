// The floating-point instructions of MIPS (coprocessor 1), which the main
// decoder table does not hold: their text, as objdump names them but in the
// decoder's own style (registers without "$", operands separated by ","
// alone: "ldc1 f2,8(s8)", "c.lt.d fcc1,f0,f2", "bc1f 0x40023c").
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the text of a coprocessor-1 word (and of movf/movt) at the address
// into out (cut to outSize - 1 characters, NUL-ended); false, writing
// nothing, for any other word.
bool MipsFormatFloat(uint64_t address, uint32_t word, char* out, size_t outSize);
