# "zav" on the m68k fixture at levels 0 and 1: the linked header, the
# procedure text, the navigation commands and the facts in
# "list:ProcInfo"; then the header comments and frame report, the block
# dumps, and the plain markers of the execute hook.
%mask-elapsed
open tests/fixtures/elf/prog-m68k
zav -O 0 helper
zav -O 1 helper
zav -O 1 main
set-opt-level 9
zav -vpf main
zav -vb helper
%execute-hook
zav helper
zav _init
zav 0x8000045C
