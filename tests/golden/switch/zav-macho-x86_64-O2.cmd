# "zav" on main, whose tail jump is the call "return dispatch(...)", and on
# dispatch (a procedure of its own: the symbol table's functions start
# procedures), where the switch of switch.c shows with an arm for each of
# the 15 targets of its table.
%hide-status
%mask-elapsed
open tests/fixtures/switch/macho-x86_64-O2
zav _main
zav _dispatch
