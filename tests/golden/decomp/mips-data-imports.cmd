# PIC MIPS code reading the C library's stdout, stderr and optind through
# global GOT entries the loader fills: each reads as the object it names,
# and the copies of the register parameters fold into their uses. An
# import stub calls through the GOT's reserved entry 0, the lazy resolver.
%mask-elapsed
open tests/fixtures/mips/data-be
zav -O 9 report
zav -O 9 main
zav -O 9 fputs
open tests/fixtures/mips/data-el
zav -O 9 report
