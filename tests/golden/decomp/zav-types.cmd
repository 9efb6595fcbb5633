# "zav" at levels 6 and 9 on the programs with DWARF debug information:
# the type analysis turns pointer arithmetic into member addresses and
# array elements, drops the casts of settled operands and folds *&x. The
# unoptimised programs keep their parameters and locals in the frame
# slots the debug information names.
%mask-elapsed
open tests/fixtures/dwarf/i686-d2.elf
%execute-hook
zav -O 6 walk
zav -O 6 pair_sum
zav -O 6 _start
zav -O 9 walk
zav -O 9 pair_sum
open tests/fixtures/dwarf/x86_64-d2.elf
zav -O 6 walk
zav -O 9 walk
zav -O 9 pair_sum
zav -O 9 _start
open tests/fixtures/dwarf/x86_64-types-O0.elf
zav -O 6 sum_points
zav -O 9 sum_points
zav -O 9 sum_array
zav -O 9 address_of_y
zav -O 9 make_point
open tests/fixtures/dwarf/i686-types-O0.elf
zav -O 6 sum_array
zav -O 9 sum_points
zav -O 9 sum_array
zav -O 9 address_of_y
zav -O 9 make_point
