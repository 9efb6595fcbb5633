# Structs by value with DWARF 3 prototypes (tests/fixtures/callargs/structs.c),
# i386 System V: a struct's words lie on the stack one after another.
# The callees read them by member (p.b, b.v[5]); main passes p and b as
# one argument each (pair_sum(p), big_sum(b, argc), pair_scale(r, p, 7)),
# at -O2 the words of p as (struct pair){..., ...} where they are no
# variable's (main's p has no stack slot there).
%mask-elapsed
open tests/fixtures/callargs/structs-i686-O0
zav -O 9 make_pair
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
open tests/fixtures/callargs/structs-i686-O2
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
