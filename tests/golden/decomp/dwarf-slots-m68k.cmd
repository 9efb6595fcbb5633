# "zav" at level 9 on m68k code of slots.c built at -O0 with DWARF 2: each
# parameter takes its own argument register and keeps its name in the
# body, each named local is declared on the slot the code stores it to
# (tests/fixtures/dwarf/slots-m68k-d2.slots).
%mask-elapsed
open tests/fixtures/dwarf/slots-m68k-d2.elf
%execute-hook
zav -O 9 hanoi
zav -O 9 bubble_sort
zav -O 9 set_employee
