// Reads one ARM instruction from a file's bytes, in the file's byte order, and
// decodes it into a result record the ARM processor copies into its
// decoded-instruction record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "processors/WordReader.h"

// Result of decoding one instruction.
struct ARMDecodedInsn {
    uint32_t word = 0;       // the instruction word as read
    uint16_t length = 0;     // 4, or 0 when fewer than 4 bytes were given
    bool defined = false;    // false for "Undefined instruction" and for short input
    char text[128] = {};     // the text of arm_disassemble (at most 127 characters), "" for short input
};

// The ARM instruction length: every instruction is one 4-byte word.
constexpr int kARMInsnLength = 4;

// Decodes the instruction at `bytes` (`size` bytes readable) at `address`
// with the processor's options (no blank after commas, ip/sp/lr/pc names).
// Answers false when fewer than 4 bytes remain or the word is no instruction.
bool arm_decode_insn(const uint8_t* bytes, size_t size, uint64_t address, ByteOrder order,
                     ARMDecodedInsn& out);
