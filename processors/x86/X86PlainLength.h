// X86PlainLength: the length, displacement and immediates of the most
// common x86 instructions read from their bytes, as the decoder would give
// them, for the code walk that needs nothing else of them.
#pragma once

#include <cstdint>

#include <Zydis/Zydis.h>

// The raw fields of an instruction the walk's numbers come from: the
// displacement and the immediates as the decoder keeps them (sign-extended
// where the operand is signed), and whether the instruction is a shift by
// one (D0, D1).
struct X86RawParts {
    unsigned dispSize = 0;
    int64_t disp = 0;
    struct Immediate {
        unsigned size = 0;
        bool relative = false;
        uint64_t value = 0;
    } imm[2];
    bool shiftByOne = false;
};

// The raw fields of an instruction the decoder decoded.
X86RawParts X86RawPartsOf(const ZydisDecodedInstruction &in);

// The little-endian signed 32-bit number at `b`.
int32_t X86Signed32(const uint8_t *b);

// The length and raw fields of the instructions of a fixed set of opcodes
// (ALU, mov, lea, push, pop, test, shifts, movzx, cmov, setcc and the like,
// none a call, jump or return) with no prefix but one REX byte in mode 64,
// read from at most 15 bytes; false, with `parts` untouched, for any other
// bytes. Where it answers, the decoder decodes the bytes alike in `mode`
// (32 or 64).
bool X86PlainLength(const uint8_t *bytes, int mode, int &length, X86RawParts &parts);
