// Name tables of the m68k decoder: condition codes, control registers and the
// floating-point operations, conditions and constant-ROM entries.
#pragma once

#include <cstdint>

// Integer condition names by the 4-bit condition field (t, f, hi, ... le).
extern const char *const kM68kConditionNames[16];

// Floating-point condition names by the low five bits of the predicate.
extern const char *const kM68kFpConditionNames[32];

// Floating-point operation names by the 7-bit opmode; null where the opmode is
// not an instruction.
extern const char *const kM68kFpOperationNames[128];

// Constant-ROM names by the 7-bit fmovecr offset; null where there is none.
extern const char *const kM68kFpConstantNames[128];

// Name of a movec control register (sfc, dfc, cacr, usp, vbr, caar, msp, isp),
// or null for any other 12-bit code.
const char *M68kControlRegisterName(unsigned code);
