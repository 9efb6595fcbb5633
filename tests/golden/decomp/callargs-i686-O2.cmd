# "zav" at level 9 on run() of the call-argument fixture (i686-O2): each call
# of the program's own functions with its arguments' values, to read
# against callargs.c (_start passes sink to run) and callargs-i686-O2.objdump.
%mask-elapsed
open tests/fixtures/callargs/callargs-i686-O2
%execute-hook
zav -O 9 run
zav -O 9 _start
