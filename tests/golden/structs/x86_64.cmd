# Structs by value with DWARF 3 prototypes (tests/fixtures/callargs/structs.c),
# x86-64 System V: struct pair (8 bytes) in one register (rdi; rsi after
# s), struct big (24 bytes) in memory, copied by the caller to (%rsp)
# through rcx, k in edi ahead of it. The callees read b's words at
# 16(%rsp) up by member; -O0's main passes p and b whole. -O2's main
# stores two of b's ints at once (movabs, then an 8-byte mov): the store
# keeps its width, *(long long *)&b.v[2], and big_sum gets b whole from
# the 16- and 8-byte copies of its words.
%mask-elapsed
open tests/fixtures/callargs/structs-x86_64-O0
zav -O 9 make_pair
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
open tests/fixtures/callargs/structs-x86_64-O2
zav -O 9 pair_sum
zav -O 9 big_sum
zav -O 9 pair_scale
zav -O 9 main
