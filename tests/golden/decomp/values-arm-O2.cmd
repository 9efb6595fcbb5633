# "zav" at level 9 on values.c (tests/fixtures/values) built for ARM at -O2:
# the midpoint (a logical shift of a signed difference) and the sign bit;
# scale and larger, which hand their own r0:r1 (and r2:r3) straight to the
# soft-float helpers: each keeps those registers as parameters (printed as
# words yet), scale returns the helper's double, and _start passes 2.0 and
# samples[1], samples[3] as one argument each.
%mask-elapsed
%execute-hook
set-opt-level 9
open tests/fixtures/values/values-arm-O2
zav midpoint
zav sign_bit
zav scale
zav larger
zav _start
