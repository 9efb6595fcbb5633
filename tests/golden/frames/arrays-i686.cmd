# Level 9 on local arrays at -O0 (i686): the element's address is the
# frame pointer plus the scaled index less a constant, which the
# translator splits into temporaries; the array's start becomes its
# variable and its elements print as elements of it (squares: the store
# takes the read's element type; wide: two 4-byte halves of 8-byte
# elements stay byte offsets).
%mask-elapsed
open tests/fixtures/frames/arrays-i686-O0
zav -O 9 squares
zav -O 9 wide
