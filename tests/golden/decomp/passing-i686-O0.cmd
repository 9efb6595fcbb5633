# "zav" at level 9 on report() and scale() of the argument-passing fixture
# (i686-O0), to read against passing.c and passing-i686-O0.objdump: gcc
# copies the double and the long long parameters into their locals word by
# word; each is one 8-byte parameter and one 8-byte copy.
%mask-elapsed
open tests/fixtures/callargs/passing-i686-O0
%execute-hook
zav -O 9 report
zav -O 9 scale
