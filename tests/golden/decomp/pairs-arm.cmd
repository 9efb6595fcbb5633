# "zav" at level 9 on the 8-byte values of passing.c that ARM soft-float
# code passes and returns in register pairs (-O0 and -O2): scale(double,
# int), halve(float), mix(int, double, float, int) and main. The ARM file
# type loads no prototypes of the run-time helpers (__aeabi_dmul and the
# like) yet, so the pairs are not read off the helpers' calls: the double
# still goes as two words, r0:r1 and r2:r3. Read against passing.c and
# passing-arm-O*.objdump.
%mask-elapsed
open tests/fixtures/callargs/passing-arm-O0
%execute-hook
zav -O 9 scale
zav -O 9 halve
zav -O 9 mix
zav -O 9 main
open tests/fixtures/callargs/passing-arm-O2
%execute-hook
zav -O 9 scale
zav -O 9 main
