# "zav" at level 9 on values.c (tests/fixtures/values) built for SPARC32 at
# -O0: doubles loaded, stored and compared as 8-byte values; double constants.
%mask-elapsed
%execute-hook
set-opt-level 9
open tests/fixtures/values/values-sparc-O0
zav scale
zav larger
zav store
# _start: samples[1] loaded into the double slot that held scale's result
# is read through a double pointer in elements, not 8 objects past samples.
zav _start
