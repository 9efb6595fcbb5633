# "zav" at level 9 on a procedure that runs into data: blob (in .text) is a
# no-op followed by words that decode to no m68k instruction. The code walk
# ends the procedure at that run of invalid words: blob holds no assembly
# of the data. Read against tests/fixtures/invalidrun/blob.c and
# blob-m68k.objdump.
%mask-elapsed
open tests/fixtures/invalidrun/blob-m68k
%execute-hook
zav -O 9 blob
zav -O 9 main
