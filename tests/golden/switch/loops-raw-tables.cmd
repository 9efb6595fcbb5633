# The jump tables of interp.c (tests/fixtures/switchloop) in the raw
# images of every processor, each described by its project (processor, one
# segment, main): the interpreter's 15 targets, the loop-free switch's 8,
# the subtracted base's 15, and the 11 distinct targets of the shared
# default's 15 entries (the missing cases all go to the loop's step).
# Big-endian images read their tables in their own byte order.
%hide-status
load-project tests/fixtures/switchloop/raw-i686.zpj
jumptbls
load-project tests/fixtures/switchloop/raw-x86_64.zpj
jumptbls
load-project tests/fixtures/switchloop/raw-arm.zpj
jumptbls
load-project tests/fixtures/switchloop/raw-mips.zpj
jumptbls
load-project tests/fixtures/switchloop/raw-mipsel.zpj
jumptbls
load-project tests/fixtures/switchloop/raw-ppc.zpj
jumptbls
load-project tests/fixtures/switchloop/raw-m68k.zpj
jumptbls
load-project tests/fixtures/switchloop/raw-sparc.zpj
jumptbls
