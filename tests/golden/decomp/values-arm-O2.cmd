# "zav" at level 9 on values.c (tests/fixtures/values) built for ARM at -O2:
# the midpoint (a logical shift of a signed difference) and the sign bit.
%mask-elapsed
%execute-hook
set-opt-level 9
open tests/fixtures/values/values-arm-O2
zav midpoint
zav sign_bit
