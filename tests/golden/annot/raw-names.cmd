# A raw image of i386 code linked at 0x10000 (tests/fixtures/imports/raw.c,
# its bytes alone): one segment, whose start gets the label "_0x00010000",
# and the procedures "add-proc" names. A name given to a procedure that an
# earlier analysis made (main, called by _start) or that starts the segment
# (weighted) is the procedure's name, in the list and at its calls.
%mask-elapsed
%visible-lines 4
%hide-status
open tests/fixtures/imports/raw-i686.bin
def-cpu x86
def-segment -o 0 -l 104 -a 0x10000 -t rwx
add-proc 0x10046 _start
showprocs
add-proc 0x10033 main
add-proc 0x10000 weighted
showprocs
%visible-lines 12
zav 0x10046
