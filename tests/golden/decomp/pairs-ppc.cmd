# "zav" at level 9 on report() of passing.c for PowerPC (-O0 and -O2):
# printf("%lld %d\n", w, n) passes w in r5:r6 (r4 skipped: a long long
# takes an odd-aligned pair) as one argument, and the ninth argument of
# printf("%d %d %d %d %d %d %d %s\n", ...) is stored at 8(r1). Read
# against passing.c and passing-ppc-O*.objdump.
%mask-elapsed
open tests/fixtures/callargs/passing-ppc-O0
%execute-hook
zav -O 9 report
open tests/fixtures/callargs/passing-ppc-O2
%execute-hook
zav -O 9 report
