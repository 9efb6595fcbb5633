# The control-flow shapes at level 9 on ARM, unoptimised and at -O2 (where
# short branches become conditional instructions). Every loop of the
# source prints as a loop statement without a goto; the switch tests the
# table index, its arms end in break; its conditional table jump (ldrls pc)
# keeps the range check as "if (...) goto" before it, so the default arm
# follows the switch and ends in its own copy of the return. Only the loop
# entered in two places keeps its gotos.
%mask-elapsed
set-opt-level 9
open tests/fixtures/elf/shapes-arm-O0
zav or_chain
zav diamond
zav triangle
zav while_loop
zav do_while
zav do_until
zav with_break
zav cases
zav irreducible
zav middle_exit
open tests/fixtures/elf/shapes-arm-O2
zav or_chain
zav diamond
zav triangle
zav while_loop
zav do_while
zav do_until
zav with_break
zav cases
zav irreducible
zav middle_exit
