# Logical shifts right of signed values on ARM at -O0: the byte and bool
# masks the compiler adds after "lsr #31" and "lsr #4" go, since the shift
# already leaves 0 or 1 (or four bits); the midpoint's lsr keeps its
# unsigned cast.
%mask-elapsed
set-opt-level 9
open tests/fixtures/values/shifts-arm-O0
zav is_negative
zav top_bit
zav high_nibble
zav midpoint
