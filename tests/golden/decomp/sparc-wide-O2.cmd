# "zav" at level 9 on SPARC V8+ long long code (gcc -m32 -mcpu=v9 -O2): the
# halves joined in one 64-bit register (sllx by 32 widens the high word,
# the low one zero-extended with srl 0), shifted, multiplied with mulx and
# split with srlx; a compare of the product's halves choosing the smaller,
# which returns the product whole or the third argument's two words.
# Then calls of struct-returning functions (gcc -m32 -O2): the unimp size
# word after each call's delay slot is not code, and the callees return
# past it. Read against tests/fixtures/sparc/wide.c, structcall.c and their
# objdump listings.
%mask-elapsed
open tests/fixtures/sparc/wide-O2
%execute-hook
zav -O 9 shift_right
zav -O 9 product
zav -O 9 smaller_product
open tests/fixtures/sparc/structcall-O2
zav -O 9 make_point
zav -O 9 make_rect
zav -O 9 rect_area
