# Level 9 on local arrays at -O0 (i686): the element's address is the
# frame pointer plus the scaled index less a constant, which the
# translator splits into temporaries; the array's start becomes its
# variable, declared as an array as long as the frame gap above it, and
# its elements print as elements of it (squares: int v[8], the store
# taking the read's element type; wide: the two 4-byte halves of the
# 8-byte elements, two slots a word apart, are one long long w[4] read and
# written by halves).
%mask-elapsed
open tests/fixtures/frames/arrays-i686-O0
zav -O 9 squares
zav -O 9 wide
