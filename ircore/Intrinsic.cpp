// Names and flags of the intrinsics, and the argument counts of the Linux
// system calls known by number.
#include "ircore/Intrinsic.h"

#include <cstddef>

namespace {

// One entry per intrinsic: the name printed for a kExprIntrinsic node and its IntrinsicFlag bits.
struct IntrinsicRow {
    const char *name;
    unsigned flags;
};

// These short aliases only keep the rows of kRows narrow.
constexpr unsigned kEffect = kIntrinsicHasEffect;
constexpr unsigned kReads = kIntrinsicReadsMachineState;

// By intrinsic, in the order of the enumeration.
const IntrinsicRow kRows[kIntrinsicCount] = {
    {"__intrinsic", kEffect | kReads},
    {"__bsf", 0},
    {"__bsr", 0},
    {"fabs", 0},
    {"sqrt", 0},
    {"__fxam", 0},
    {"__umulh", 0},
    {"__mulh", 0},
    {"__clz", 0},
    {"__quad", 0},
    {"__halt", kEffect},
    {"__builtin_trap", kEffect},
    {"__debugbreak", kEffect},
    // A port read may change the device (a status read acknowledges).
    {"__inbyte", kEffect | kReads},
    {"__inword", kEffect | kReads},
    {"__indword", kEffect | kReads},
    {"__outbyte", kEffect},
    {"__outword", kEffect},
    {"__outdword", kEffect},
    {"__syscall", kEffect},
    {"__interrupt", kEffect},
    {"__syscall_result", kReads},
    {"__rdtsc", kEffect | kReads},
    {"__cpuid", kEffect},
    {"__cpuid_result", kReads},
    {"__readmsr", kEffect | kReads},
    {"__writemsr", kEffect},
    {"_disable", kEffect},
    {"_enable", kEffect},
    {"", 0},
    {"__builtin_bswap32", 0},
    {"__builtin_bswap64", 0},
    {"__builtin_thread_pointer", 0},
    {"memset", kEffect},
    {"memcpy", kEffect},
    {"isunordered", 0},
};

} // namespace

// kRows has kIntrinsicCount entries in enumeration order, so an added enumerator needs its row at
// the same position. Both kIntrinsicNone (0) and any value outside 1..kIntrinsicCount-1 fall back
// to row 0, "__intrinsic".
const char *IntrinsicName(int64_t intrinsic)
{
    return intrinsic > 0 && intrinsic < kIntrinsicCount ? kRows[intrinsic].name : kRows[0].name;
}

// The same fallback as IntrinsicName: 0 or an out-of-range value gets row 0's flags, which set
// both kEffect and kReads.
unsigned IntrinsicFlags(int64_t intrinsic)
{
    return intrinsic > 0 && intrinsic < kIntrinsicCount ? kRows[intrinsic].flags : kRows[0].flags;
}

// Performs a linear search of a short fixed table. Width 8 selects k64, and any other width
// selects k32. For example, width 8 with number 60 gives 1, while width 4 with number 60 is not in
// k32 and gives -1.
int SystemCallArgumentCount(int width, int64_t number)
{
    struct Row {
        int64_t number;
        int count;
    };
    static const Row k64[] = {{0, 3}, {1, 3}, {2, 3}, {3, 1}, {9, 6}, {11, 2}, {12, 1}, {39, 0},
                              {60, 1}, {62, 2}, {231, 1}, {257, 4}};
    static const Row k32[] = {{1, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 1}, {20, 0}, {37, 2}, {45, 1},
                              {91, 2}, {192, 6}, {252, 1}, {295, 4}};
    const Row *rows = width == 8 ? k64 : k32;
    // n is chosen by the same width test as rows, so the loop never reads past the selected table.
    const size_t n = width == 8 ? sizeof k64 / sizeof k64[0] : sizeof k32 / sizeof k32[0];
    for (size_t i = 0; i < n; ++i)
        if (rows[i].number == number)
            return rows[i].count;
    // This is also the result for any number the table lacks, including negative ones.
    return -1;
}
