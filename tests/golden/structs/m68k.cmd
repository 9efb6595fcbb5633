# Structs by value with DWARF 3 prototypes (tests/fixtures/callargs/structs.c),
# m68k: every argument on the stack, a struct's words one after another
# (big_sum: b at 4(sp) to 28(sp), k at 28(sp)).
%mask-elapsed
open tests/fixtures/callargs/structs-m68k-O0
zav -O 9 make_pair
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
open tests/fixtures/callargs/structs-m68k-O2
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
