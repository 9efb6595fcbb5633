# "zav" on the interpreter of interp.c built for DJGPP (the i686 compiler's
# assembly linked by the DJGPP binutils): its table in .data is found
# ("jmp *0x1610(,%eax,4)") and the loop holds a switch on the opcode.
%hide-status
%mask-elapsed
open tests/fixtures/switchloop/djgpp-O2.exe
zav run
