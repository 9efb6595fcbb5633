# "zav" at level 9 on position-independent objects (elfobj/objects.c,
# objects-*-pic.o.objdump.txt): the data i386 reaches from the GOT's
# address (names through .data.rel.ro.local, the format string .LC0) and
# the external limit, whose address i386 and x86-64 load from its GOT
# slot, print as in the objects built without position-independent code.
# MIPS: gp from _gp_disp, the callees and addresses from the GOT the
# relocations make (names by a GOT page plus its low half).
%mask-elapsed
%hide-status
open tests/fixtures/elfobj/objects-i686-pic.o
%execute-hook
zav -O 9 measure
zav -O 9 show
open tests/fixtures/elfobj/objects-x86_64-pic.o
zav -O 9 measure
open tests/fixtures/elfobj/objects-mipsel-pic.o
zav -O 9 show
