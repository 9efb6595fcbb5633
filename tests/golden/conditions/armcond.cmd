# The conditional-instruction fixture on arm at -O2, each function at
# level 9: a compare under a condition (cmpgt), loads, stores and block
# transfers under conditions, subhi twice after one compare (adler's
# modulus step), the carry of 64-bit arithmetic (adc, rsc, sbc), clz and
# ldrd/strd.
%mask-elapsed
set-opt-level 9
open tests/fixtures/armcond/armcond-O2
zav classify_triangle
zav reduce_mod
zav pick
zav clamp_store
zav first_byte
zav add64
zav neg64
zav sub64
zav leading_zeros
zav copy_pair
zav copy_three
zav adler
