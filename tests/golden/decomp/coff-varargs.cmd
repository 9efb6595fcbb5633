# "zav" at level 9 on MinGW's COFF objects of 32-bit x86 (imports.c,
# coff-i686-O*.obj.objdump.txt): the procedures that hand their further
# arguments on to __mingw_vsnprintf store the va_list, the address of the
# first further argument, into the last argument slot with a mov: the call
# takes it as its fourth argument (the store is no register save); the
# inline snprintf of MinGW's stdio.h keeps its "...".
%mask-elapsed
%hide-status
open tests/fixtures/imports/coff-i686-O2.obj
%execute-hook
zav -O 9 _snprintf.constprop.0
open tests/fixtures/imports/coff-i686-O0.obj
zav -O 9 _snprintf
