# "zav" at level 9 on run() of the call-argument fixture (sparc-O2): each call
# of the program's own functions with its arguments' values, to read
# against callargs.c and callargs-sparc-O2.objdump.
%mask-elapsed
open tests/fixtures/callargs/callargs-sparc-O2
%execute-hook
zav -O 9 run
