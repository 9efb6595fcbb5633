// Names and flags of the intrinsics.
#include "ircore/Intrinsic.h"

namespace {

struct IntrinsicRow {
    const char *name;
    unsigned flags;
};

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
};

} // namespace

const char *IntrinsicName(int64_t intrinsic)
{
    return intrinsic > 0 && intrinsic < kIntrinsicCount ? kRows[intrinsic].name : kRows[0].name;
}

unsigned IntrinsicFlags(int64_t intrinsic)
{
    return intrinsic > 0 && intrinsic < kIntrinsicCount ? kRows[intrinsic].flags : kRows[0].flags;
}
