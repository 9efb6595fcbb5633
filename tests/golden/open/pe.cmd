# A MinGW PE: the analysis status, the target map, the file map, the
# first page of the hex dump and the page commands.
%mask-elapsed
%visible-lines 4
open tests/fixtures/pe/hello32.exe
filemap
targetmap
hd 0
hd -x 4 -l 2 -a 0x401000
hd -a 0x10
