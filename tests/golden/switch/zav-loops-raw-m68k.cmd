# "zav" on the interpreter of interp.c in the raw m68k image (described by
# its project): the halfword table after "jmp %pc@(TABLE,%d1:w)" is read as a
# table, not decoded as code, and the loop holds a switch on the opcode,
# not on the jump address.
%hide-status
%mask-elapsed
load-project tests/fixtures/switchloop/raw-m68k.zpj
zav 0x1006c
