# "zav" at level 9 on values.c (tests/fixtures/values) built for x86-64 at
# -O2: the midpoint and the sign bit; double constants from read-only data.
%mask-elapsed
%execute-hook
set-opt-level 9
open tests/fixtures/values/values-x86_64-O2
zav midpoint
zav sign_bit
zav scale
zav fill
# _start: the doubles it passes to larger are read through a double pointer
# (movsd), in elements of 8 bytes: *((double*)&samples + 1).
zav _start
