# Floating-point constants passed where the convention uses integer
# registers or stack words print as the callee takes them: mix's float
# parameter (0.5f, pushed or passed as 0x3f000000) and its double (2.5),
# scale's double (0.25).
# ARM soft-float: mix reads its float from the stack for __extendsfdf2.
# The double results (r0:r1) are one temporary each, which the next call
# takes as its one double argument: _t10 = scale(_t9); keep(_t10).
%mask-elapsed
set-opt-level 9
open tests/fixtures/values/floatargs-arm-O2
zav _start
