# "zav" at level 9 on SPARC V8+ code that holds long longs in 64-bit
# registers: ldx and stx move 8 bytes (copy_wide), clrx stores 8 bytes of 0
# (clear_wide), a product split into %o0:%o1 with srlx is returned whole
# (product_at), movg and bl on %xcc read the compare of the whole registers
# (larger, is_less), and movr, which tests a register, stays assembly
# (or_one). Read against tests/fixtures/sparc/wide64.s and wide64.objdump.
%mask-elapsed
open tests/fixtures/sparc/wide64
%execute-hook
zav -O 9 copy_wide
zav -O 9 clear_wide
zav -O 9 product_at
zav -O 9 larger
zav -O 9 is_less
zav -O 9 or_one
