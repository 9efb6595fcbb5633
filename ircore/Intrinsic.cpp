// Names of the intrinsics.
#include "ircore/Intrinsic.h"

const char *IntrinsicName(int64_t intrinsic)
{
    static const char *const kNames[kIntrinsicCount] = {
        "__intrinsic", "__bsf", "__bsr", "fabs", "sqrt", "__fxam", "__umulh", "__mulh", "__clz", "__quad",
        "__halt", "__builtin_trap", "__debugbreak", "__inbyte", "__inword", "__indword", "__outbyte", "__outword",
        "__outdword", "__syscall", "__interrupt", "__syscall_result",
    };
    return intrinsic > 0 && intrinsic < kIntrinsicCount ? kNames[intrinsic] : kNames[0];
}
