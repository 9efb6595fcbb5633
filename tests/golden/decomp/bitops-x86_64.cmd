# The bitops fixture on x86_64 (-O2, a static PIE): bit tests read as the
# carry (classify's bt before cmovb; bts, btr, btc), the byte swap, the
# rotates, the 128-bit shift's shrd by cl, rep stos and rep movs as
# memset and memcpy statements, and the entry's "addr32 call"s as calls.
%mask-elapsed
set-opt-level 9
open tests/fixtures/bitops/bitops-x86_64-O2
zav classify
zav set_bit
zav clear_bit
zav flip_bit
zav swap32
zav rotl
zav rotr7
zav shr128
zav clear_big
zav fill_big
zav copy_big
zav _start
