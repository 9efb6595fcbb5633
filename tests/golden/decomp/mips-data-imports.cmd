# PIC MIPS code reading the C library's stdout, stderr and optind through
# global GOT entries the loader fills: each reads as the object it names,
# and the copies of the register parameters fold into their uses.
%mask-elapsed
open tests/fixtures/mips/data-be
zav -O 9 report
zav -O 9 main
open tests/fixtures/mips/data-el
zav -O 9 report
