# "zav" at level 9 on SPARC V8+ code (gcc -m32 -mcpu=v9 -O2) that uses V9
# forms: movge %icc becomes a select on the compare before it (max3,
# clamp_low), clrx is one 8-byte store of 0 (clear_pair: the long long); a
# store in an annulled branch's slot is a guarded store (cut_at stores only
# where strchr found the character); where the branch goes elsewhere the
# store is on its taken path, its condition tested once (memset's and
# count_primes' loops), and the writes of %y before udiv and sdiv leave no
# assembly (average, ratio). Read
# against tests/fixtures/sparc/v8plus.c and v8plus-O2.objdump.
%mask-elapsed
open tests/fixtures/sparc/v8plus-O2
%execute-hook
zav -O 9 max3
zav -O 9 clamp_low
zav -O 9 clear_pair
zav -O 9 memset
zav -O 9 count_primes
zav -O 9 cut_at
zav -O 9 average
zav -O 9 ratio
