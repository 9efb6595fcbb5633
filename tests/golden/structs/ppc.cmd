# Structs by value with DWARF 3 prototypes (tests/fixtures/callargs/structs.c),
# PowerPC SVR4: a struct goes by reference, the address of a copy the
# caller makes, in the next argument register: the call passes the copy
# (pair_sum(copy)), the callee reads its members (p.a + p.b).
%mask-elapsed
open tests/fixtures/callargs/structs-ppc-O0
zav -O 9 make_pair
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
open tests/fixtures/callargs/structs-ppc-O2
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
