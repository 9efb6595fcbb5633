# The condition-field fixture on ppc at -O2, each function at level 9: two
# points' corners chosen by compares kept in cr7 and cr0 at once, a Caesar
# shift whose letter tests use two fields and whose % 26 multiplies by the
# high word (mulhw), division by constants (mulhw, mulhwu), the leading
# zeros (cntlzw), and floating-point tests made with cror (x >= 0 as not
# below and not unordered; !(x <= 0) as above or unordered).
%mask-elapsed
set-opt-level 9
open tests/fixtures/condfields/condfields-ppc-O2
zav make_rect
zav caesar
zav div_by_seven
zav udiv_by_ten
zav leading_zeros
zav round_half_away
zav count_down
