# "zav" at level 9 with the build's prototypes on Win64 (callargs/passing.c,
# passing-pe64-O2.exe.objdump): MinGW's printers that a prototype declares
# read their register parameters by the prototype's names, not as __rcx,
# __rdx, __r8 (str, format, ap of __mingw_vsprintf and __mingw_vfprintf;
# format of printf, which hands it to __mingw_vfprintf with stdout); a
# copy kept in a saved register across a call (rbx, rsi, rdi) is a
# temporary holding the parameter, and the call after it reads that copy.
%mask-elapsed
%hide-status
open tests/fixtures/callargs/passing-pe64-O2.exe
%execute-hook
zav -O 9 __mingw_vsprintf
zav -O 9 __mingw_vfprintf
zav -O 9 printf
