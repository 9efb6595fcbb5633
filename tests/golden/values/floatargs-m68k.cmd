# Floating-point constants passed where the convention uses integer
# registers or stack words print as the callee takes them: mix's float
# parameter (0.5f, pushed or passed as 0x3f000000) and its double (2.5),
# scale's double (0.25).
# m68k: mix reads its float with the 68881's fmoves.
%mask-elapsed
set-opt-level 9
open tests/fixtures/values/floatargs-m68k-O0
zav _start
