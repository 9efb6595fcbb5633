# The conditions fixture on ppc at -O0 and -O2, each function at level 9:
# a loop that exits on an "and" result, unsigned range checks, a
# floating-point comparison and a call of a function that never returns.
%mask-elapsed
set-opt-level 9
open tests/fixtures/conditions/conditions-ppc-O0
zav popcount
zav in_range
zav is_digit
zav fcompare
zav checked_get
open tests/fixtures/conditions/conditions-ppc-O2
zav popcount
zav in_range
zav is_digit
zav fcompare
zav checked_get
