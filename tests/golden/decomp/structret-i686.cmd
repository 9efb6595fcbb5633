# "zav" at level 9 on functions returning structures, built for i686 by GCC
# at -O2 and -O0 (tests/fixtures/structret): the callee takes the address of
# the result as a hidden first stack argument and removes only that address
# on return (ret $4); the caller removes the other arguments. sum_triples and
# big_middle read their locals through the stack pointer after such calls.
%mask-elapsed
open tests/fixtures/structret/structret-i686-O2
zav -O 9 make_triple
zav -O 9 sum_triples
zav -O 9 big_middle
open tests/fixtures/structret/structret-i686-O0
zav -O 9 scale_big
zav -O 9 sum_triples
zav -O 9 big_middle
