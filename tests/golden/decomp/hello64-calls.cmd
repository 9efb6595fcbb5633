# "zav" at level 9 on main of the MinGW x86-64 hello program (hello.c and
# hello64.exe.objdump.txt): the second printf passes only the format and
# strlen's result (r8 and r9 hold what strlen left); the padding loop of
# __pformat_int calls fputc and memset through their stubs with only the
# registers it set for them ("mul r9" before them read r9).
%mask-elapsed
open tests/fixtures/pe/hello64.exe
%execute-hook
zav -O 9 main
zav -O 9 __pformat_int.isra.0
