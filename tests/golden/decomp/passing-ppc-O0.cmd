# "zav" at level 9 on report() of the argument-passing fixture (ppc-O0):
# its printf and sprintf calls with the arguments their formats name, to
# read against passing.c and passing-ppc-O0.objdump; and on the variadic
# sum_ints: its prologue stores r4-r10 and f1-f8 into the register save
# area, the floating-point ones behind "bne cr1", a bit its callers set;
# the stores stand together, with no condition on cr1.
%mask-elapsed
open tests/fixtures/callargs/passing-ppc-O0
%execute-hook
zav -O 9 report
zav -O 9 sum_ints
