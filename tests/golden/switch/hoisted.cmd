# The option switch of hoisted.c: main loads the table's address into a
# register once, at its entry, and the dispatch block at the loop's head,
# far from it, reads the entries through that register. The table has the
# 11 targets of the cases 'c' to 'm', and main's switch an arm for each.
# The i686 build reaches its table from the GOT pointer in ebx.
%hide-status
%mask-elapsed
open tests/fixtures/switch/hoisted-x86_64-pie-O2
jumptbls
zav main
open tests/fixtures/switch/hoisted-i686-pie-O2
jumptbls
