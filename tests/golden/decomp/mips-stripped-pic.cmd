# A stripped PIC MIPS program names no "_DYNAMIC": its header's PIC flag
# and its GOT make the loads at gp GOT slots all the same, so main calls
# the C library by name as in the program with symbols.
%mask-elapsed
open tests/fixtures/elf/prog-mips-stripped
zav -O 9 main
