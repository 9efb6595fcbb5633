# The condition-field fixture on m68k at -O2, each function at level 9: the
# FPU's condition codes set by the move, arithmetic and compare before
# each fbcc (a double loaded and tested at once, a loop on a product, a
# NaN test of a sum), and a store through a table slot addressed with a
# full extension word (bd,d0.l*4).
%mask-elapsed
set-opt-level 9
open tests/fixtures/condfields/condfields-m68k-O2
zav round_half_away
zav sum_positive
zav average_x100
zav halvings
zav count_down
zav put_slot
