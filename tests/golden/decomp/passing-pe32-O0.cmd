# "zav" at level 9 on report() of the argument-passing fixture (MinGW
# pe32-O0), to read against passing.c and passing-pe32-O0.exe.objdump: the
# double and the long long parameters copied into their locals word by word
# are one 8-byte parameter and one 8-byte copy each.
%mask-elapsed
open tests/fixtures/callargs/passing-pe32-O0.exe
%execute-hook
zav -O 9 _report
