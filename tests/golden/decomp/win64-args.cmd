# "zav" at level 9 on run of two Win64 programs (tests/fixtures/float:
# varargs.c and positions.c, with the objdump listings beside them): the
# variadic report and total store their further argument registers into
# their home slots, so their calls pass what was set up for them (total's
# 2.0 in r9 as well as xmm3, the copy no read); mix(double, int, double,
# int) takes xmm0, rdx, xmm2 and r9 by position.
%mask-elapsed
%hide-status
open tests/fixtures/float/varargs-pe64-O2.exe
%execute-hook
zav -O 9 run
open tests/fixtures/float/positions-pe64-O2.exe
zav -O 9 run
