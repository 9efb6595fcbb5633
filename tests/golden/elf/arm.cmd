# 32-bit ARM program: the headers, the dynamic section (no GOT top outside
# MIPS) and the .rel.plt relocations.
open -n tests/fixtures/elf/prog-arm
elf-dump -h
elf-dump -y
elf-dump -r 344
