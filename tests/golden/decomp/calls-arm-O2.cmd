# "zav" at level 9 on make_pair of the argument-passing fixture (arm-O2),
# to read against passing.c and passing-arm-O2.objdump: it fills the buffer
# r0 brings and leaves r0 as it came, which a function filling a structure
# through a pointer parameter does alike (structret's fill_rect): the
# address stays a parameter.
%mask-elapsed
open tests/fixtures/callargs/passing-arm-O2
%execute-hook
zav -O 9 make_pair
