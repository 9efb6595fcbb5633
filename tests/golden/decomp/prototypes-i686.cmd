# "zav" at level 9 with the build's prototypes on 32-bit x86 (hello.c,
# hello32.exe.objdump.txt; elf/prog.c; x86/prog.c): the realigned _main of
# MinGW prints no stack arithmetic and its printf calls take every
# argument; the stub _strlen takes the prototype of strlen; the padding
# pushes before strcpy and strncpy are no arguments; sum_args(3, argc, 2,
# 3), which takes the address of its arguments past n, gets all four.
%mask-elapsed
%hide-status
open tests/fixtures/pe/hello32.exe
%execute-hook
zav -O 9 _main
zav -O 9 _strlen
zav -O 9 _printf
open tests/fixtures/elf/prog-i686
zav -O 9 main
open tests/fixtures/x86/prog-i686
zav -O 9 main
