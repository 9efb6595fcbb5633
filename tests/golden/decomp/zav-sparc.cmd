# "zav" on the sparc fixture at levels 0 and 1: the linked header, the
# procedure text, the navigation commands and the facts in
# "list:ProcInfo"; then the header comments and frame report, the block
# dumps, and the plain markers of the execute hook. Last, a 64-bit SPARC
# program, which nothing here decodes: its procedures are refused.
%mask-elapsed
open tests/fixtures/elf/static-sparc
zav -O 0 sum.constprop.0
zav -O 1 sum.constprop.0
zav -O 1 main
set-opt-level 9
zav -vpf main
zav -vb sum.constprop.0
%execute-hook
zav sum.constprop.0
open tests/fixtures/elf/prog-sparc64
zav helper
dis helper
