# The bitops fixture on i686 (-O2): bt before cmovae, the byte swap, the
# rotates (clear_bit's rol of -2), shld and shrd by cl in the 64-bit
# shifts, and rep stos and rep movs as memset and memcpy calls.
%mask-elapsed
set-opt-level 9
open tests/fixtures/bitops/bitops-i686-O2
zav classify
zav clear_bit
zav swap32
zav rotl
zav rotr7
zav shl64
zav shr64
zav clear_big
zav copy_big
