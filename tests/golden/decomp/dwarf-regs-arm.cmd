# "zav" at level 9 on arm code built at -O2 with DWARF 2: parameters that
# keep their register (or stack slot) for the whole function are named in
# the body, with their types: p->next, a[j].
%mask-elapsed
open tests/fixtures/dwarf/arm-regs-O2.elf
%execute-hook
zav -O 9 link_sum
zav -O 9 store_two
zav -O 9 count_below
