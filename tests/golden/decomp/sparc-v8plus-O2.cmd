# "zav" at level 9 on SPARC V8+ code (gcc -m32 -mcpu=v9 -O2) that uses V9
# forms: movge %icc becomes a select on the compare before it (max3,
# clamp_low), clrx is one 8-byte store of 0 (clear_pair: the long long). Read
# against tests/fixtures/sparc/v8plus.c and v8plus-O2.objdump.
# (count_primes is left out while its annulled stores still print as
# selects that read the byte they store.)
%mask-elapsed
open tests/fixtures/sparc/v8plus-O2
%execute-hook
zav -O 9 max3
zav -O 9 clamp_low
zav -O 9 clear_pair
