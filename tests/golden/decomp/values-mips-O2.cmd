# "zav" at level 9 on values.c (tests/fixtures/values) built for MIPS at -O2:
# the midpoint and the sign bit; double constants from the constant pool.
%mask-elapsed
%execute-hook
set-opt-level 9
open tests/fixtures/values/values-mips-O2
zav midpoint
zav sign_bit
zav scale
zav fill
# _start: the doubles it passes to larger are read through a double pointer
# (ldc1), in elements of 8 bytes: *((double*)&samples + 1).
zav _start
