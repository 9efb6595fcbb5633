// Options record of the ARM disassembler: text flags and the names it gives
// the sixteen integer registers.
#pragma once

#include <cstdint>

// Flag bits of ARMDisassemblyOptions::flags.
enum : uint32_t {
    kARMOptSwiAsWritten = 1,       // leave the SWI operand out instead of "&" and its number
    kARMOptNoBlankAfterComma = 2,  // "r0,r1" instead of "r0, r1"
    kARMOptFltPrecisionSecond = 4, // FLT writes its precision letter after the rounding letter
    kARMOptSwapBytes = 8,          // reverse the word's four bytes before decoding
};

// How arm_disassemble writes its text.
struct ARMDisassemblyOptions {
    uint32_t flags;             // kARMOpt* bits
    const char* regnames[16];   // names of r0..r15 (Rm, Rs, Rd, Rn fields)
};

// The record the ARM processor uses: no blank after a comma, r0..r11, ip, sp, lr, pc.
extern const ARMDisassemblyOptions kARMProcessorOptions;
