# "zav" at level 9 on the floating-point fixture (tests/fixtures/float,
# floats.c; floats-m68k-O2.objdump beside it): functions returning a double or a
# float in the floating-point result register, and run(), whose calls
# take those results. lerp(m, 2.0, 0.25) gets its three doubles as five
# words: the low word of 0.25 is stored into the slot scale's push left
# ("clr.l (sp)"), the others pushed, 2.0's low word by "clr.l -(sp)".
%mask-elapsed
open tests/fixtures/float/floats-m68k-O2
%execute-hook
zav -O 9 mean
zav -O 9 scale
zav -O 9 lerp
zav -O 9 run
