# A byte register written in a loop onto a register a constant cleared
# before it (xor edx,edx; loop: xor dl,[eax]): one temporary, the byte put
# into the constant's rest, read whole at the return.
%mask-elapsed
open tests/fixtures/x86/parts-i686
zav -O 9 xorsum
