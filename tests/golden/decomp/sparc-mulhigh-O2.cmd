# "zav" at level 9 on SPARC V8 code tuned for LEON3 (gcc -m32 -mcpu=v8
# -mtune=leon3 -O2): umul and smul leave the high word of their 64-bit
# product in %y, which "rd %y" reads: a division by 10 and by 7 made a
# multiply by the reciprocal (div10, div7), the high word of a widening
# multiply (mul_high unsigned, smul_high signed), and a long long product
# returned as its two words in %o0:%o1 (wide_product), which returns the
# product whole. Read against tests/fixtures/sparc/mulhigh.c and
# mulhigh-O2.objdump.
%mask-elapsed
open tests/fixtures/sparc/mulhigh-O2
%execute-hook
zav -O 9 div10
zav -O 9 div7
zav -O 9 mul_high
zav -O 9 smul_high
zav -O 9 wide_product
zav -O 9 _start
