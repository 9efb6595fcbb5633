# "zav" at level 9 on report() of the argument-passing fixture (ppc-O2):
# its printf and sprintf calls with the arguments their formats name, to
# read against passing.c and passing-ppc-O2.objdump.
%mask-elapsed
open tests/fixtures/callargs/passing-ppc-O2
%execute-hook
zav -O 9 report
