// Name tables the ARM disassembler indexes by instruction fields.
#pragma once

// Data processing by bits 21-24.
extern const char* const kARMDataOpNames[16];
// Shift kinds by bits 5-6.
extern const char* const kARMShiftNames[4];
// Block-transfer addressing by bits 23-24 (P,U): plain, and the stack forms on sp for STM and LDM.
extern const char* const kARMBlockModes[4];
extern const char* const kARMBlockStackModesStore[4];
extern const char* const kARMBlockStackModesLoad[4];
// Long multiplies by bits 21-22.
extern const char* const kARMLongMultiplyNames[4];
// FPA dyadic operations by bits 20-23 (nullptr: undefined) and monadic ones.
extern const char* const kARMFpaDyadicNames[16];
extern const char* const kARMFpaMonadicNames[16];
// FPA register transfers by bits 20-23 (nullptr: undefined or a compare).
extern const char* const kARMFpaTransferNames[16];
// FPA compares by bits 20-23 (only with Rd = 15).
extern const char* const kARMFpaCompareNames[16];
// FPA constants by bits 0-2 when bit 3 is set.
extern const char* const kARMFpaConstants[8];
// FPA precision letters: data operations by bits 19,7 (nullptr: undefined); LDF/STF by bits 22,15.
extern const char* const kARMFpaOpPrecision[4];
extern const char kARMFpaTransferPrecision[5];  // "SDEP"
// FPA rounding letters by bits 5-6 ("" for nearest).
extern const char* const kARMFpaRounding[4];
