# "zav" at level 9 on MinGW's printf in the argument-passing fixture
# (pe32-O2), to read against passing-pe32-O2.exe.objdump: described by the
# declaration of printf, its header ends with "...".
%mask-elapsed
open tests/fixtures/callargs/passing-pe32-O2.exe
%execute-hook
zav -O 9 _printf
