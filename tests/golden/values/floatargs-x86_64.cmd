# x86-64: the double results of mix and scale come back in xmm0 and are
# temporaries, not the register (__xmm0 = scale(...); keep(__xmm0)).
# mix's arguments still print in the order of the registers that carry
# them (integer registers first), not of its parameters.
%mask-elapsed
set-opt-level 9
open tests/fixtures/values/floatargs-x86_64-O2
zav _start
