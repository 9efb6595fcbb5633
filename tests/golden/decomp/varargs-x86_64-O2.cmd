# "zav" at level 9 on the variadic fixture (tests/fixtures/float,
# varargs.c; varargs-x86_64-O2.objdump beside it): calls of variadic
# functions take the integer registers written for them and as many xmm
# registers as al says, in the order a format string names them (else the
# integers first); the variadic callee itself takes
# only the integer registers it names.
%mask-elapsed
open tests/fixtures/float/varargs-x86_64-O2
%execute-hook
zav -O 9 total
zav -O 9 run
