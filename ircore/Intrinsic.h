// Intrinsics: machine operations that C has no operator for (a bit scan, a
// floating-point absolute value or square root, the high half of a
// product, the x87 class test). A node of kind kExprIntrinsic names one by
// its payload value and prints as a call of that name with its operands;
// it reads its operands and changes nothing else, so unlike a call it
// neither clobbers registers nor takes arguments from the stack. One
// without a destination is a statement of its own (a halt, a port write):
// nothing removes it, since it assigns nothing.
#pragma once

#include <cstdint>

enum Intrinsic : uint8_t {
    kIntrinsicNone = 0,
    kIntrinsicBitScanForward, // index of the lowest set bit
    kIntrinsicBitScanReverse, // index of the highest set bit
    kIntrinsicFabs,           // |x| of a floating-point value
    kIntrinsicSqrt,           // square root of a floating-point value
    kIntrinsicFxam,           // the x87 status word bits C3 C2 C1 C0 that fxam sets for x
    kIntrinsicMulHighUnsigned, // high half of the unsigned double-width product
    kIntrinsicMulHighSigned,   // high half of the signed double-width product
    kIntrinsicLeadingZeros,   // leading zero bits of a 32-bit value; 32 for 0
    kIntrinsicQuad,           // the 64-bit value of a high and a low long
    // Machine operations with an effect beyond their result, kept as
    // statements of their own (no result, or one nothing need read): the
    // processor halt, the undefined-instruction trap, the breakpoint, and
    // the reads and writes of an I/O port by size (1, 2, 4 bytes).
    kIntrinsicHalt,
    kIntrinsicTrap,
    kIntrinsicBreak,
    kIntrinsicInByte,
    kIntrinsicInWord,
    kIntrinsicInDword,
    kIntrinsicOutByte,
    kIntrinsicOutWord,
    kIntrinsicOutDword,
    // The system call and the software interrupt (its vector and the
    // accumulator, which carries the service number), statements of their
    // own; the value the call leaves in the accumulator, which nothing
    // else computes.
    kIntrinsicSyscall,
    kIntrinsicInterrupt,
    kIntrinsicSyscallResult,
    kIntrinsicCount,
};

// The name an intrinsic prints as; "__intrinsic" for an unknown value.
const char *IntrinsicName(int64_t intrinsic);
