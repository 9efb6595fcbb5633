# The control-flow shapes at level 9 on i686, unoptimised and at -O2.
# Every loop of the source prints as a loop statement without a goto (the
# -O2 middle_exit, its exit test copied into both arms, breaks from each
# and runs their shared tail after the if); a do-while whose body one test
# skips ends that path with "continue"; the switch tests the table index,
# its arms end in break (or in the copied return). Only the loop entered
# in two places keeps its gotos.
%mask-elapsed
set-opt-level 9
open tests/fixtures/elf/shapes-i686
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
open tests/fixtures/elf/shapes-i686-O2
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
