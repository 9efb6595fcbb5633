# "zav" at level 9 on the SPARC argument-passing fixture (passing.c,
# 32-bit, -O2): main's calls take the words it stores at [%sp + 92] on
# (eight, ten), a double in a register pair as one argument (scale, mix,
# report's long long from its printf "%lld"); is_odd and is_even hand on
# n alone to their sibling call (%o7, copied by "mov %o7,%g1", is the
# return address); report's printf with eight conversions takes %o1-%o5
# and three stack words. To read against passing.c and
# passing-sparc-O2.objdump.
%mask-elapsed
open tests/fixtures/callargs/passing-sparc-O2
%execute-hook
zav -O 9 main
zav -O 9 is_odd
zav -O 9 report
