# "zav" at level 9 on the imports fixture (imports.c, *.objdump.txt):
# - log_line reads `static int verbose`: COFF objects through a relocation
#   against the section symbol .data + 0, where the symbol table puts
#   _verbose (storage class 3); the Mach-O program through a RIP-relative
#   load of the address of its local symbol _verbose: each prints the name.
# - count_spaces calls isspace through a register loaded from the import
#   slot __imp_isspace: right before the call (-O0), or once before the
#   loop (gcc -O2 hoists the load into esi or rdi): each call is a call of
#   isspace with its argument ((unsigned char)*s), stored at (%esp) or
#   passed in ecx.
# - clang -O2 sets up log_line's frame only on the path that calls exit,
#   which never returns ("push %rbp; mov %rsp,%rbp; mov $2,%edi; call
#   _exit"): no push before exit(2).
%mask-elapsed
%hide-status
open tests/fixtures/imports/coff-i686-O0.obj
%execute-hook
zav -O 9 _log_line
zav -O 9 _count_spaces
open tests/fixtures/imports/coff-i686-O2.obj
zav -O 9 _count_spaces
open tests/fixtures/imports/coff-x86_64-O0.obj
zav -O 9 log_line
open tests/fixtures/imports/coff-x86_64-O2.obj
zav -O 9 count_spaces
open tests/fixtures/imports/macho-x86_64-O0
zav -O 9 _log_line
open tests/fixtures/imports/macho-x86_64-O2
zav -O 9 _log_line
