# Level 9 on procedures whose saves of the return address and of the
# registers kept for the caller are not pushes at the entry; none may be
# left as a statement.
# scale (passing-ppc-O2): the position-independent prologue copies lr into
# r0, then "bcl" sets lr to fetch the procedure's own address; r0 is stored
# at 36(r1) and loaded back into lr ("mtlr r0") before the return.
# depth (passing-ppc-O2): the saves are in the branches that need them
# (shrink-wrapping): lr (through r0) and r29 after the first test, r31 only
# on the path that recurses; each path's return loads back what its path
# stored.
# run (switchloop mips-O2 and ppc-O2): "sw ra, 28(sp)" only on the path that
# enters the loop, which calls out(); on PowerPC r28 and r31 likewise.
# _start (conditions-mips-O0): a procedure that never returns stores ra,
# s8 and s0 and loads none of them back.
%mask-elapsed
open tests/fixtures/callargs/passing-ppc-O2
zav -O 9 scale
zav -O 9 depth
open tests/fixtures/switchloop/mips-O2
zav -O 9 run
open tests/fixtures/switchloop/ppc-O2
zav -O 9 run
open tests/fixtures/conditions/conditions-mips-O0
zav -O 9 _start
