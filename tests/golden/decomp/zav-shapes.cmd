# "zav" at level 5 on one control-flow shape per function, from a program
# built without optimisation: a diamond becomes an if-else, a triangle an
# if, loops tested at their head or left from their middle become while(1)
# with a break (the test follows assignments that level 5 keeps), a loop
# tested at its end a do-while, the same left when its test holds a while(1)
# with continue (its "continue" is a second back edge), the switch through a
# jump table with each case's block inside it, a loop entered in two places
# (gotos), and a loop left from a block between its head and its latch. The
# two tests of "a == 1 || b == 2" stay apart: the second test's block holds
# more than its if statement (the assignments of the flags and of a
# temporary stay at level 5).
%mask-elapsed
open tests/fixtures/elf/shapes-i686
zav -O 5 or_chain
zav -O 5 diamond
zav -O 5 triangle
zav -O 5 while_loop
zav -O 5 do_while
zav -O 5 do_until
zav -O 5 with_break
zav -O 5 cases
zav -O 5 irreducible
zav -O 5 middle_exit
