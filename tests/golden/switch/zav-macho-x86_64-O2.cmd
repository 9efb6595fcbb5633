# "zav" on main, which jumps to dispatch (a tail call, and the symbol
# table names no procedure there), so the switch of switch.c shows in it,
# with an arm for each of the 15 targets of its table.
%hide-status
%mask-elapsed
open tests/fixtures/switch/macho-x86_64-O2
zav _main
