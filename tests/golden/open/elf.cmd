# ELF files, 64-bit little-endian and 32-bit big-endian: the analysis
# status, the maps and the hex dump (units in the file's byte order
# unless "-e" says otherwise).
%mask-elapsed
%visible-lines 4
open tests/fixtures/x86/prog-x86_64
filemap
targetmap
hd 0
open tests/fixtures/mips/prog-be
targetmap
hd -x 4 -l 2 0
hd -x 4 -e l -l 1 0
