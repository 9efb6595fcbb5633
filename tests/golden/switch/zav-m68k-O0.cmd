# "zav" on the dispatch switch (switch.c) of this build: the switch
# has an arm for each of the 15 targets of its table.
%hide-status
%mask-elapsed
open tests/fixtures/switch/m68k-O0
zav dispatch
