# A raw image has no sections until they are described: "open" stops at
# the hex dump, and every offset of a listing is unmapped. Described by
# hand as x86 code at 0x1000, it lists.
%mask-elapsed
%visible-lines 4
open tests/golden/open/raw.bin
dis 0
dis -l 3 -o 0x10
def-cpu x86
def-segment -o 0 -l 44 -a 0x1000 -t rx -code
dis -l 12 0x1000
