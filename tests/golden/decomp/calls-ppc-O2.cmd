# "zav" at level 9 on make_pair of the argument-passing fixture (ppc-O2),
# to read against passing.c and passing-ppc-O2.objdump: it fills the buffer
# r3 brings and leaves r3 as it came, which a function filling a structure
# through a pointer parameter does alike (structret's fill_rect): the
# address stays a parameter.
%mask-elapsed
open tests/fixtures/callargs/passing-ppc-O2
%execute-hook
zav -O 9 make_pair
