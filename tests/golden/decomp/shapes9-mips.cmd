# The control-flow shapes at level 9 on MIPS, unoptimised and at -O2.
# Every loop of the source prints as a loop statement without a goto (the
# -O2 middle_exit, its exit test copied into both arms, breaks from each
# and runs their shared tail after the if); the switch tests the table
# index (the temporary scaled for the table), its arms end in break or in
# the copied return. At -O2 the "or" of or_chain stays apart (the address
# load of its store is copied into the second test's block), and the
# second test runs its own copy of the store and the return.
%mask-elapsed
set-opt-level 9
open tests/fixtures/elf/shapes-mips-O0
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
open tests/fixtures/elf/shapes-mips-O2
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
