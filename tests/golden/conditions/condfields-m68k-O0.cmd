# The condition-field fixture on m68k at -O0, the functions of doubles at
# level 9: parameters and locals the FPU reads with fmove.d and fadd.d
# from memory, a result moved from two data registers into fp0 through
# the stack ("movel %d1,%sp@-; movel %d0,%sp@-; fmoved %sp@+,%fp0"), and
# the (int) conversion gcc makes of fintrz.x and fmove.l.
%mask-elapsed
set-opt-level 9
open tests/fixtures/condfields/condfields-m68k-O0
zav round_half_away
zav sum_positive
zav halvings
zav count_down
