// Intrinsics: machine operations that C has no operator for (a bit scan, a
// floating-point absolute value or square root, the high half of a
// product, the x87 class test, a port access, a system call). A node of
// kind kExprIntrinsic names one by its payload value and prints as a call
// of that name with its operands; it reads its operands and changes no
// register, so unlike a call it neither clobbers registers nor takes
// arguments from the stack. One without a destination is a statement of
// its own (a halt, a port write): nothing removes it, since it assigns
// nothing.
//
// Each intrinsic carries flags (IntrinsicFlags):
//   kIntrinsicHasEffect          it changes the machine beyond its result
//                                (a port, an interrupt flag, a system
//                                call): it stays where it stands, in order
//                                with every other such one, memory read
//                                before it is not read after it, and it is
//                                never removed, even when its result goes
//                                unread
//   kIntrinsicReadsMachineState  its result is what the machine holds at
//                                that moment (a time stamp, a port): two of
//                                them are two values, never one expression
//                                taken twice, and the value does not move
//                                past a store, call or effect
// The rest are pure functions of their operands.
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
    // The time-stamp counter (64 bits); cpuid on the leaf and subleaf, and
    // one of its four results by number (0 eax, 1 ebx, 2 ecx, 3 edx); the
    // model-specific register reads and writes (number, 64-bit value); the
    // interrupt flag cleared and set.
    kIntrinsicReadTimeStamp,
    kIntrinsicCpuid,
    kIntrinsicCpuidResult,
    kIntrinsicReadMsr,
    kIntrinsicWriteMsr,
    kIntrinsicDisableInterrupts,
    kIntrinsicEnableInterrupts,
    // A link of an operand list longer than two (a system call's
    // arguments): its left operand, then the rest; printed as the operands
    // alone.
    kIntrinsicArguments,
    // The bytes of a 32-bit or 64-bit value in the reverse order; the
    // thread pointer (the base of the thread's own variables).
    kIntrinsicByteSwap32,
    kIntrinsicByteSwap64,
    kIntrinsicThreadPointer,
    // A repeated string store or move of 64-bit code: the destination, and
    // a link of the value (or the source) and the byte count; statements
    // of their own that write memory.
    kIntrinsicMemset,
    kIntrinsicMemcpy,
    // 1 when either of two floating-point values is a NaN (the two are
    // unordered), else 0: C's isunordered.
    kIntrinsicUnordered,
    kIntrinsicCount,
};

enum IntrinsicFlag : unsigned {
    kIntrinsicHasEffect = 1,
    kIntrinsicReadsMachineState = 2,
};

// The flags of an intrinsic (above); an unknown value has both, as the
// safe guess.
unsigned IntrinsicFlags(int64_t intrinsic);
inline bool IntrinsicHasEffect(int64_t intrinsic)
{
    return (IntrinsicFlags(intrinsic) & kIntrinsicHasEffect) != 0;
}
inline bool IntrinsicReadsMachineState(int64_t intrinsic)
{
    return (IntrinsicFlags(intrinsic) & kIntrinsicReadsMachineState) != 0;
}

// The name an intrinsic prints as; "__intrinsic" for an unknown value.
const char *IntrinsicName(int64_t intrinsic);

// The arguments a Linux system call of a known number takes, by the
// interface's pointer width (8: x86-64, 4: i386); -1 for a number not
// listed, whose call keeps every argument register.
int SystemCallArgumentCount(int width, int64_t number);
