# A program's own variadic function (sum_ints(int n, ...) of
# tests/fixtures/callargs/passing.c) at level 9: ARM pushes r0-r3 next to
# the stack arguments, MIPS stores a1-a3 into their home slots, PowerPC
# fills its register save area; each names n and prints "..." for the
# rest. main's calls of it take r0-r3 (a0-a3) and the stores at sp, sp+4,
# sp+8 (16(sp).. on MIPS): sum_ints(6, 1, 2, 3, 4, 5, argc), then
# sum_ints(2, argc, r) without the a3 MIPS sets for seven() before it. A
# shared library's tail jump through its GOT slot (MIPS "lw t9; jr t9")
# passes its arguments on to the export.
%mask-elapsed
open tests/fixtures/callargs/passing-arm-O2
zav -O 9 sum_ints
open tests/fixtures/callargs/passing-mips-O2
zav -O 9 sum_ints
zav -O 9 main
open tests/fixtures/callargs/passing-ppc-O2
zav -O 9 sum_ints
open tests/fixtures/ownexports/libownexports-mipsel.so
zav -O 9 sum
