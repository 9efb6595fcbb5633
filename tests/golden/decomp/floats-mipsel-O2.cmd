# "zav" at level 9 on the floating-point fixture (tests/fixtures/float,
# floats.c; floats-mipsel-O2.objdump beside it): functions returning a double or a
# float in the floating-point result register, and run(), whose calls
# take those results.
%mask-elapsed
open tests/fixtures/float/floats-mipsel-O2
%execute-hook
zav -O 9 mean
zav -O 9 scale
zav -O 9 lerp
zav -O 9 run
