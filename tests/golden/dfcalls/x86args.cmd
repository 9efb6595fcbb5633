# Call arguments on x86 (level 9). The stack protector's failure exit gets
# no argument, whatever registers the code before it left set; strcpy and
# strlen take the caller's own parameters passed on unchanged (x86-64 ELF
# by gcc), as they do in Mach-O's copy_name past clang's padding push and
# its tail call. main of the x86-64 -O2 build: sum_ints, which keeps its
# argument registers for va_arg, takes 7 arguments (the 7th pushed) in the
# first call and 3 in the second, though r9 is set for seven() before it.
# eight() takes argc in edi, which gcc sets once for seven() before it
# (seven leaves it alone): the value, not the register's name; the ints
# pushed as 8-byte words for eight() and ten() print as ints (7, not 7L).
# main of the Mach-O build: big_sum()'s 16-byte struct words stored with
# one movups pass their second word as a typed read of 8 bytes.
# main of the i686 -O2 build: report() takes the long long
# (long long)r * 1000000007 whose halves imul leaves in edx:eax as one
# argument.
%mask-elapsed
open tests/fixtures/callargs/protect-x86_64-O2
zav -O 9 call_seven
zav -O 9 name_len
open tests/fixtures/callargs/passing-macho-x86_64-O2
zav -O 9 _copy_name
zav -O 9 _main
open tests/fixtures/callargs/passing-x86_64-O2
zav -O 9 main
open tests/fixtures/callargs/passing-i686-O2
zav -O 9 main
