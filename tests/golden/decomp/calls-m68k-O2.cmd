# "zav" at level 9 on scale and main of the argument-passing fixture
# (m68k-O2), to read against passing.c and passing-m68k-O2.objdump: scale
# leaves its double in fp0, which main reads after its calls of scale
# through a2 ("lea scale,a2; jsr (a2)"); main passes report's long long
# (the 64-bit product of mulsl, high word pushed last) as one argument.
%mask-elapsed
open tests/fixtures/callargs/passing-m68k-O2
%execute-hook
zav -O 9 scale
zav -O 9 main
