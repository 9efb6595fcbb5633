# "zav" at level 9 on the variadic fixture (tests/fixtures/float,
# varargs.c; varargs-i686-O0.objdump beside it): on the 32-bit stack a
# double that a format string names ("%f") is one argument, whether the
# callee is known (report) or reached through a pointer (out).
%mask-elapsed
open tests/fixtures/float/varargs-i686-O0
%execute-hook
zav -O 9 run
