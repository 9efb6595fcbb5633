# "zav" on the mips fixture at levels 3 and 4: expression propagation and
# constant folding, then call parameters and if statements over the
# unstructured blocks, for helper and main.
%mask-elapsed
%execute-hook
open tests/fixtures/elf/prog-mips
zav -O 3 helper
zav -O 4 helper
zav -O 3 main
zav -O 4 main
