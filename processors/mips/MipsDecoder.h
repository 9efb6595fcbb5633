// Decoding and classification of MIPS instructions for code discovery:
// text, length and control-flow class, with delay slots and the three-word
// call through the GOT taken into account.
#pragma once

#include <cstddef>
#include <cstdint>

#include "processors/mips/MipsDecodedInsn.h"

// The decoder of one byte order.
class MipsDecoder {
public:
    explicit MipsDecoder(bool bigEndian) : bigEndian_(bigEndian) {}

    bool IsBigEndian() const { return bigEndian_; }

    // Decodes the instruction at bytes[0..size) (the caller reads up to 16
    // bytes) for the address into insn. Answers true when the instruction
    // was classified as a call, branch, indirect jump, return or an end of
    // the path (break, an unconditional teq trap); false for
    // every other instruction and when fewer than four bytes are given (then
    // insn is cleared and its length is 0).
    bool DecodeInsn(const uint8_t* bytes, size_t size, uint64_t address, MipsDecodedInsn& insn) const;

    // Classification steps, in the order DecodeInsn runs them; each answers
    // true when it classified the instruction. insn must hold word, row,
    // nextWord/hasNextWord and address.
    static bool IsCall(MipsDecodedInsn& insn);
    static bool IsBranch(MipsDecodedInsn& insn);
    static bool IsReturn(MipsDecodedInsn& insn);

private:
    bool bigEndian_;
};
