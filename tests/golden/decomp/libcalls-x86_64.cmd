# "zav" at level 9 on the library-calls fixture (tests/fixtures/libcalls,
# libcalls.c; libcalls-x86_64-O2.objdump beside it): calls of library
# functions declared in the support prototypes leave their results in the
# result register (a pointer fills the whole of it) and change what the
# convention says: grab returns malloc's pointer and takes its size as its
# one parameter, copy passes strlen's count and grab's pointer on to
# memcpy, main reads through copy's result. No procedure takes the result
# register as a parameter.
%mask-elapsed
open tests/fixtures/libcalls/libcalls-x86_64-O2
%execute-hook
zav -O 9 grab
zav -O 9 copy
zav -O 9 main
