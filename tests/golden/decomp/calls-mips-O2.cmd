# "zav" at level 9 on callees of the argument-passing fixture (mips-O2),
# to read against passing.c and passing-mips-O2.objdump: copy_name hands
# its a0 and a1 on to stpcpy, called through t9 loaded from the GOT (two
# parameters, both passed); mix takes its double in a2:a3 (one parameter).
# main: report's long long goes in the stack words at 16 and 20(sp), which
# report hands on whole to printf: the call passes them as one value.
%mask-elapsed
open tests/fixtures/callargs/passing-mips-O2
%execute-hook
zav -O 9 copy_name
zav -O 9 mix
zav -O 9 main
