# "zav" on the interpreter of interp.c (tests/fixtures/switchloop), gcc -O2
# for x86-64: the table jump inside the loop ("cmpl $0xe,(%rcx,%rax,4);
# ja; mov (%rcx,%rax,4),%eax; jmp *TABLE(,%rax,8)") is a switch on the
# opcode code[i] with its 15 cases, inside the loop, not a tail call.
%hide-status
%mask-elapsed
open tests/fixtures/switchloop/x86_64-O2
zav run
