// The x86 translator's mnemonic table: each mnemonic the decoder (or an
// AT&T-style text) may print, with the translation class that turns it into
// micro-instructions and its fixed operand size.
#pragma once

#include <cstdint>

// Translation classes; kNone leaves the instruction untranslated.
enum class X86Class : uint8_t {
    kNone,
    kAdd, kAnd, kOr, kXor, kSub, kInc, kDec, kCmp, kTest,
    kShl, kShr, kSar, kMul, kDiv, kNeg, kNot,
    // Add and subtract with the carry flag as an input; the double shifts
    // (the vacated bits filled from a second register).
    kAdc, kSbb, kShld, kShrd,
    kMov, kMovsx, kMovzx, kLea, kCwde, kCdqe,
    // cwd/cdq/cqo: the accumulator's sign through the data register.
    kCdq,
    kPush, kPop, kLeave, kNop,
    kCall, kJmp, kJcc, kRet, kSetcc, kCmov,
    // Scalar SSE floating point: moves (also between the register files),
    // compares, arithmetic, the zeroing xor and conversions.
    kSseMove, kSseCompare, kSseAdd, kSseSub, kSseMul, kSseDiv, kSseXor, kSseToFloat, kSseToInt,
    // punpckldq: the low double word of the source above the destination's
    // (the low 8 bytes, which the scalar model holds, exactly).
    kSseUnpackLow,
    // The x87 register stack: loads (push), stores (fst, and fstp which
    // pops; fist and fistp convert), compares into eflags (fcomi, and fcomip
    // which pops), exchange, arithmetic (the popping forms, those with an
    // integer operand) and the sign change.
    kFld, kFild, kFst, kFstp, kFist, kFistp, kFcomi, kFcomip, kFxch, kFarith, kFarithPop, kFiarith, kFchs,
    // The x87 control word (a place of its own), the status word (fpflags),
    // and the reset of both; the conditional moves of st(i) to st0.
    kFldcw, kFnstcw, kFnstsw, kFninit,
    // st0 = fabs(st0), st0 = sqrt(st0), and the class test of st0 into the
    // status word's condition bits.
    kFabs, kFsqrt, kFxam,
    kFcmov,
    // Bit scans: the index of the lowest (bsf) or highest (bsr) set bit,
    // the zero flag telling a source of 0.
    kBsf, kBsr,
    // Exchanges: xchg swaps its operands; cmpxchg stores its source where
    // the destination equals the accumulator (else loads the destination
    // into it); xadd stores the sum and hands back the old destination.
    kXchg, kCmpxchg, kXadd,
    // Instructions that stop the program or reach the machine: hlt, ud2 and
    // int3 as statements of their own; in and out as reads and writes of a
    // port.
    kHalt, kTrap, kBreak, kIn, kOut,
    // The string forms of in and out without a repeat prefix (one element
    // through edi or from esi, which steps past it); the system call and
    // the software interrupt.
    kInString, kOutString, kSyscall, kInterrupt,
    // sysenter, the 32-bit system call through the fast entry; rdtsc,
    // cpuid, rdmsr and wrmsr, which read and write the processor's own
    // state; cli and sti.
    kSysenter, kTimeStamp, kCpuid, kReadMsr, kWriteMsr, kInterruptFlag,
    // unpcklpd: the destination's low double stays, which is all of it
    // that the scalar model holds.
    kSseUnpackLowDouble,
    // Bit tests (the carry is the bit; bts, btr and btc then set, clear or
    // flip it), rotates and the byte swap.
    kBt, kBts, kBtr, kBtc, kRol, kRor, kBswap,
};

// One row: a mnemonic, its class and its operand size in bytes (AT&T
// size-suffixed names; 0 when the operands give the size).
struct X86MnemonicRow {
    const char *mnemonic;
    X86Class cls;
    uint8_t size;
};

extern const X86MnemonicRow kX86MnemonicRows[];
extern const int kX86MnemonicRowCount;

// The first row whose mnemonic equals `mnemonic` exactly; none when no row
// does. Looked up through a sorted index built on first use.
const X86MnemonicRow *FindX86Mnemonic(const char *mnemonic);
