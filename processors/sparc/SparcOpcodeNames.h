// Mnemonic tables of the SPARC decoder, indexed by instruction field.
#pragma once

#include <cstdint>

// Format 3 arithmetic names by op3 (0-63); null where op3 has no name
// (0x09, 0x0D, 0x19, 0x1D, 0x2C-0x2F, 0x3E, 0x3F).
const char* SparcArithmeticName(unsigned op3);

// Kind of a memory op3.
enum class SparcMemoryKind : uint8_t { None, Load, Store };

// Load and store names by op3 (0-63); null and None for an unnamed op3.
const char* SparcMemoryName(unsigned op3);
SparcMemoryKind SparcMemoryKindOf(unsigned op3);

// Condition names (0-15) of traps and of the integer, floating-point and
// coprocessor branches; null outside 0-15.
const char* SparcTrapName(unsigned cond);
const char* SparcIntBranchName(unsigned cond);
const char* SparcFloatBranchName(unsigned cond);
const char* SparcCoprocBranchName(unsigned cond);
