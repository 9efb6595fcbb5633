# "zav" on the dispatch switch (switch.c) of this build: the switch
# has an arm for each of the 15 targets of its table.
%hide-status
%mask-elapsed
open tests/fixtures/switch/pe-i386-O0.exe
zav _dispatch
