# The conditions fixture on mips at -O0 and -O2, each function at level 9:
# a loop that exits on an "and" result, unsigned range checks, a
# floating-point comparison and a call of a function that never returns.
# popcount opens .text, where the symbol _ftext names it: by its address.
%mask-elapsed
set-opt-level 9
open tests/fixtures/conditions/conditions-mips-O0
zav 0x400110
zav in_range
zav is_digit
zav fcompare
zav checked_get
open tests/fixtures/conditions/conditions-mips-O2
zav 0x400110
zav in_range
zav is_digit
zav fcompare
zav checked_get
