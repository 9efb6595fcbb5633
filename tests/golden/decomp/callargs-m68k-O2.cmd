# "zav" at level 9 on run() of the call-argument fixture (m68k-O2): each call
# of the program's own functions with its arguments' values, to read
# against callargs.c (_start passes sink to run) and callargs-m68k-O2.objdump.
%mask-elapsed
open tests/fixtures/callargs/callargs-m68k-O2
%execute-hook
zav -O 9 run
zav -O 9 _start
