# A raw image has no sections until they are described: "open" stops at
# the hex dump, and every offset of a listing is unmapped.
%mask-elapsed
%visible-lines 4
open tests/golden/open/raw.bin
dis 0
dis -l 3 -o 0x10
