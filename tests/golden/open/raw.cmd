# A file no reader knows is a raw image: "open" shows its hex dump from
# offset 0 and stops. The file map of a raw image is empty.
%mask-elapsed
%visible-lines 4
open tests/golden/open/raw.bin
filemap
targetmap
hd -x 2 -w 8 8
hd -x 8 -w 4 -l 2 0
hd -l 1 -q 0x20
close
hd 0
filemap
