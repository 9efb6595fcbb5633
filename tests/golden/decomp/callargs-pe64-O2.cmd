# "zav" at level 9 on run() of the call-argument fixture (PE x86-64, -O2):
# each call of the program's own functions with its arguments' values, the
# fifth and sixth past the four home slots, to read against callargs.c and
# callargs-pe64-O2.exe.objdump.
%mask-elapsed
open tests/fixtures/callargs/callargs-pe64-O2.exe
%execute-hook
zav -O 9 run
