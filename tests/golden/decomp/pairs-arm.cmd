# "zav" at level 9 on the 8-byte values of passing.c that ARM soft-float
# code passes and returns in register pairs (-O0 and -O2): scale(double,
# int) and mix(int, double, float, int) take their double in r0:r1 and
# r2:r3 (read off the run-time helpers' calls, __aeabi_dmul and the like)
# and return it in r0:r1; main passes 1.5 * argc, 2.5 and 0.25 as one
# argument each; halve(float) takes its float in r0. Read against
# passing.c and passing-arm-O*.objdump.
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
