# "zav" at level 9 on the x86 test program built for i686 (tests/fixtures/x86,
# prog.c): main loads, adds and stores doubles on the x87 stack and passes
# doubles to printf; mean keeps a sum on the stack through a loop and
# returns it; copy_big doubles a struct's double.
%mask-elapsed
%execute-hook
set-opt-level 9
open tests/fixtures/x86/prog-i686
zav main
zav 0x749
zav 0x81a
