# "zav" at level 9 on report() of the argument-passing fixture (x86_64-O0):
# its printf and sprintf calls with the arguments their formats name, to
# read against passing.c and passing-x86_64-O0.objdump.
%mask-elapsed
open tests/fixtures/callargs/passing-x86_64-O0
%execute-hook
zav -O 9 report
