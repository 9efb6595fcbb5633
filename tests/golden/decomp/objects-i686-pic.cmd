# "zav" at level 9 on a position-independent i386 object (elfobj/objects.c,
# objects-i686-pic.o.objdump.txt): the data it reaches from the GOT's
# address (names through .data.rel.ro.local, the format string .LC0) and
# the external limit, loaded from its GOT slot, print as in the object
# built without position-independent code.
%mask-elapsed
%hide-status
open tests/fixtures/elfobj/objects-i686-pic.o
%execute-hook
zav -O 9 measure
zav -O 9 show
