# "zav" at level 9 on mix and run of positions.c built for MIPS at -O0 and
# -O2 (tests/fixtures/float, the objdump listings beside them): o32 lays
# mix(double a, int b, double c, int d) over the argument words by
# position, a in $f12, b in $a2, c and d on the stack, and the parameters
# and run's call list them in that order; run's (int) is trunc.w.d.
%mask-elapsed
%hide-status
open tests/fixtures/float/positions-mips-O0
%execute-hook
zav -O 9 mix
zav -O 9 run
open tests/fixtures/float/positions-mips-O2
zav -O 9 mix
zav -O 9 run
