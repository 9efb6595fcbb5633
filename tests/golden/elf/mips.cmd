# 32-bit big-endian MIPS program: DT_MIPS_* tags and the GOT top after
# DT_PLTGOT, the symbol table, the .rel.dyn relocations.
open -n tests/fixtures/elf/prog-mips
elf-dump -y
elf-dump -t
elf-dump -r 5C4
