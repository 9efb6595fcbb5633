# "zav" at level 9 on values.c (tests/fixtures/values) built for ARM at -O2:
# the midpoint (a logical shift of a signed difference) and the sign bit;
# scale and larger, which hand their own r0:r1 (and r2:r3) straight to the
# soft-float helpers: each keeps those registers as double parameters and
# passes each on as one value, scale returns the helper's double, and
# _start passes 2.0 and samples[1], samples[3] as one argument each. The
# compare helper (__aeabi_cdcmpeq and its aliases) saves r0 with
# "push {r0, lr}" and reads it for __cmpdf2: r0:r1 stays its first double
# parameter, and its callers pass two doubles. __aeabi_dcmpge keeps lr
# with a pre-indexed "str lr, [sp, #-8]!" and returns by "ldr pc, [sp],
# #8": the save is no statement.
%mask-elapsed
%execute-hook
set-opt-level 9
open tests/fixtures/values/values-arm-O2
zav midpoint
zav sign_bit
zav scale
zav larger
zav _start
zav __aeabi_cdcmple
zav __aeabi_dcmpge
zav __aeabi_cdrcmple
