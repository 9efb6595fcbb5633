# Structs by value with DWARF 3 prototypes (tests/fixtures/callargs/structs.c),
# MIPS o32: a struct's words take a0-a3 from the next free one, the rest
# the stack from 16(sp) (big_sum: b.v[0..3] in a0-a3, b.v[4..5] at 16/20,
# k at 24). -O0's callees store a0-a3 into their home slots, which are
# the struct's first words. -O2's main builds b and p through the stack
# pointer where the debug information places them: the stores are
# b.v[0..5] and the calls pass p and b, no second variable over their
# slots.
%mask-elapsed
open tests/fixtures/callargs/structs-mips-O0
zav -O 9 make_pair
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
open tests/fixtures/callargs/structs-mips-O2
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
