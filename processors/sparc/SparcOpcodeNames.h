// Mnemonic tables of the SPARC decoder, indexed by instruction field.
#pragma once

#include <cstdint>

// Format 3 arithmetic names by op3 (0-63), with V9's mulx (0x09), udivx
// (0x0D) and sdivx (0x2D), which SPARC V8+ programs use; null where op3
// has no name (0x19, 0x1D, 0x2C, 0x2E, 0x2F, 0x3E, 0x3F).
const char* SparcArithmeticName(unsigned op3);

// Kind of a memory op3.
enum class SparcMemoryKind : uint8_t { None, Load, Store };

// The register a load or store moves: an integer register, a
// floating-point register (%fN), the floating-point state register (%fsr)
// or the floating-point queue (%fq).
enum class SparcMemoryRegister : uint8_t { Integer, Float, FloatState, FloatQueue };

// Load and store names by op3 (0-63); null and None for an unnamed op3.
const char* SparcMemoryName(unsigned op3);
SparcMemoryKind SparcMemoryKindOf(unsigned op3);
SparcMemoryRegister SparcMemoryRegisterOf(unsigned op3);

// Operands of a floating-point operation: "rs2, rd" (Unary), "rs1, rs2, rd"
// (Binary) or "rs1, rs2" (Compare), all floating-point registers.
enum class SparcFpopForm : uint8_t { Unary, Binary, Compare };

// Name of the floating-point operation opf (bits 5-13) of FPop1 (op3 0x34)
// or FPop2 (op3 0x35), and its operand form; null for an opf without one.
const char* SparcFpopName(unsigned op3, unsigned opf, SparcFpopForm& form);

// Condition names (0-15) of traps and of the integer, floating-point and
// coprocessor branches; null outside 0-15.
const char* SparcTrapName(unsigned cond);
const char* SparcIntBranchName(unsigned cond);
const char* SparcFloatBranchName(unsigned cond);
const char* SparcCoprocBranchName(unsigned cond);
