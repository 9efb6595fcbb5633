# "zav" at level 9 on the PowerPC program with debug information: the
# frame opened by stwu r1 and the get-PC idiom (bcl 20,31 then mflr) give
# plain assignments, lha is translated, and each procedure returns r3.
%mask-elapsed
open tests/fixtures/dwarf/ppc-d2.elf
%execute-hook
zav -O 9 walk
zav -O 9 pair_sum
zav -O 9 _start
