# "zav" at level 5 structures the blocks: main of the x86 fixture with its
# two conditional expressions, the same with "-vb" (the structured list
# before the final simplification, with the block dumps), and the jump-table
# switch of the switch fixture.
%mask-elapsed
open tests/fixtures/elf/prog-i686
zav -O 5 main
zav -O 5 -vb main
open tests/fixtures/elf/switch-i686
zav -O 5 classify
