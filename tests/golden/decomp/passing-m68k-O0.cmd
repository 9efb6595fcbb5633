# "zav" at level 9 on halve() and mix() of the argument-passing fixture
# (m68k-O0), to read against passing.c and passing-m68k-O0.objdump: the
# float operands fmove.s reads are float parameters.
%mask-elapsed
open tests/fixtures/callargs/passing-m68k-O0
%execute-hook
zav -O 9 halve
zav -O 9 mix
