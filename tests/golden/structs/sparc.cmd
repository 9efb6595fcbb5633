# Structs by value with DWARF 3 prototypes (tests/fixtures/callargs/structs.c),
# SPARC V8: a struct goes by reference, the address of a copy the caller
# makes, in the next %o register: the call passes the copy (pair_sum(copy)),
# the callee reads its members (p.a + p.b).
%mask-elapsed
open tests/fixtures/callargs/structs-sparc-O0
zav -O 9 make_pair
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
open tests/fixtures/callargs/structs-sparc-O2
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
