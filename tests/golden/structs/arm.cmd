# Structs by value with DWARF 3 prototypes (tests/fixtures/callargs/structs.c),
# ARM EABI: a struct's words take r0-r3 from the next free one, the rest
# the stack (big_sum: b.v[0..3] in r0-r3, b.v[4..5] at sp, sp+4, k at
# sp+8). -O0's callees store the registers into the struct's home and
# read its members; the calls pass one argument per struct.
%mask-elapsed
open tests/fixtures/callargs/structs-arm-O0
zav -O 9 make_pair
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
open tests/fixtures/callargs/structs-arm-O2
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
