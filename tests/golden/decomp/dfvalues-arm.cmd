# "zav" at level 9 on values.c built for arm at -O0 and -O2: a variable read
# twice in one expression, a post-increment returning the old value,
# arithmetic and comparisons on negative constants, byte stores into a
# global byte array (tests/fixtures/dfvalues).
%mask-elapsed
%execute-hook
set-opt-level 9
open tests/fixtures/dfvalues/values-arm-O0
zav triple_add
zav post_increment
zav negative_arith
zav negative_compare
zav clear_sieve
open tests/fixtures/dfvalues/values-arm-O2
zav triple_add
zav post_increment
zav negative_arith
zav negative_compare
zav clear_sieve
