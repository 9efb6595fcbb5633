# Call arguments on x86 (level 9). The stack protector's failure exit gets
# no argument, whatever registers the code before it left set; strcpy and
# strlen take the caller's own parameters passed on unchanged (x86-64 ELF
# by gcc, Mach-O by clang); so do gcc's stpcpy of copy_name and, past
# clang's padding push and its tail call, Mach-O's copy_name. main of the
# x86-64 -O2 build: sum_ints, which keeps its argument registers for
# va_arg, takes 7 arguments (the 7th pushed) in the first call and 3 in
# the second, though r9 is set for seven() before it. main of the Win64
# -O0 build: the first sum_ints call takes its 5th to 7th arguments from
# 0x20, 0x28 and 0x30(%rsp). main of the i686 -O2 build: report() takes
# the long long (long long)r * 1000000007 whose halves imul leaves in
# edx:eax as one argument.
%mask-elapsed
open tests/fixtures/callargs/protect-x86_64-O2
zav -O 9 call_seven
zav -O 9 name_len
open tests/fixtures/callargs/protect-macho-x86_64-O2
zav -O 9 _call_seven
zav -O 9 _name_len
open tests/fixtures/callargs/passing-macho-x86_64-O2
zav -O 9 _copy_name
open tests/fixtures/callargs/passing-x86_64-O2
zav -O 9 copy_name
zav -O 9 main
open tests/fixtures/callargs/passing-pe64-O0.exe
zav -O 9 main
open tests/fixtures/callargs/passing-i686-O2
zav -O 9 main
